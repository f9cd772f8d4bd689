// Homography estimation: the DLT solvers against known homographies, the
// residual evaluation, refinement and the sample tests.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Dense>

#include "Geometry/HomographyEstimator.h"
#include "support/TestSeed.h"

namespace ZELKVision {
namespace {

using Points = std::vector<Eigen::Vector2d>;
using Estimator = HomographyEstimator<double>;

// Lifts the point to (x, y, 1), multiplies and divides by the third coordinate. That coordinate
// must not be zero: no check is made here, and a zero would give infinities or NaN.
Eigen::Vector2d apply(const Eigen::Matrix3d& H, const Eigen::Vector2d& p) {
  const Eigen::Vector3d q = H * Eigen::Vector3d(p.x(), p.y(), 1.0);
  return Eigen::Vector2d(q.x() / q.z(), q.y() / q.z());
}

// Keeps the order of the input, so entry i of the result is the partner of src[i], as
// PointCorrespondences pairs them by index.
Points mapAll(const Eigen::Matrix3d& H, const Points& src) {
  Points out;
  for (const auto& p : src) out.push_back(apply(H, p));
  return out;
}

// Largest difference after both are scaled to H(2,2) = 1.
double distance(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
  // A homography is fixed only up to a common factor, so a plain difference of two equal maps
  // could be large. Both (2, 2) entries must be non-zero.
  return ((a / a(2, 2)) - (b / b(2, 2))).cwiseAbs().maxCoeff();
}

// The non-zero third row makes the map truly projective. For coordinates from 0 to 640 its divisor
// 1 + 1e-4 x - 2e-4 y stays between 0.872 and 1.064, so apply never divides by zero on the test
// points.
const Eigen::Matrix3d kProjective = (Eigen::Matrix3d() << 1.2, 0.1, 15.0, -0.05, 0.9, 7.0, 1e-4, -2e-4, 1.0).finished();
// Corners in order around the square, with no three on one line. The orientation test relies on
// both properties.
const Points kSquare = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};

TEST(Homography, TranslatedSquareGivesATranslation) {
  const Points dst = {{10, 20}, {110, 20}, {110, 120}, {10, 120}};
  Eigen::Matrix3d H;
  // The destination comes first and the source second. Swapped arguments would still succeed but
  // give the inverse translation (-10, -20), which the comparison below would catch.
  ASSERT_TRUE(EstimateHomography(dst, kSquare, H));
  const Eigen::Matrix3d expected = (Eigen::Matrix3d() << 1, 0, 10, 0, 1, 20, 0, 0, 1).finished();
  EXPECT_LT(distance(H, expected), 1e-12);
}

// Runs both methods with and without normalisation, on four points and on more. The data is free
// of noise, so each solver has to return the same map up to rounding.
TEST(Homography, EverySolverRecoversAProjectiveMap) {
  std::mt19937 rng(ZELKTest::testSeed());
  std::uniform_real_distribution<double> coordinate(0.0, 640.0);
  struct Case {
    const char* name;
    bool normalize;
    // Solver choice handed to the estimator: 0 in the rows named homogeneous, 1 in those named QR
    // or least squares.
    std::int32_t method;
    int points;
  };
  const Case cases[] = {
      {"four points, homogeneous", true, 0, 4}, {"four points, QR", true, 1, 4},
      {"many points, homogeneous", true, 0, 12}, {"many points, least squares", true, 1, 12},
      {"four points, unnormalised", false, 0, 4}, {"many points, unnormalised LS", false, 1, 30},
  };
  // One generator serves all cases, so adding or reordering rows changes the points that later
  // rows receive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointCorrespondences<double> data;
    for (int i = 0; i < c.points; ++i) data.mSource.emplace_back(coordinate(rng), coordinate(rng));
    // Derived from the stored source points, so the pairs are exact whatever coordinates were
    // drawn.
    data.mDestination = mapAll(kProjective, data.mSource);
    Estimator estimator(c.normalize, c.method, 1.0);
    Eigen::Matrix3d H;
    // An empty index list stands for all correspondences, not for a sample of size zero.
    ASSERT_TRUE(estimator.estimate(H, data, {}));
    EXPECT_LT(distance(H, kProjective), 1e-7);
    // Exact comparison: the estimator keeps the very matrix it hands out, including its scale, not
    // just an equivalent one.
    EXPECT_EQ(estimator.mH, H);
    // Complements the coefficient check with an error in pixels, as the perspective entries are so
    // small that their effect is hard to judge from the matrix.
    for (std::size_t i = 0; i < data.mSource.size(); ++i) {
      EXPECT_LT((apply(H, data.mSource[i]) - data.mDestination[i]).norm(), 1e-6);
    }
  }
}

TEST(Homography, NormalisationFrameIsStored) {
  PointCorrespondences<double> data;
  data.mSource = kSquare;
  data.mDestination = mapAll(kProjective, kSquare);
  Estimator estimator(true, 0, 1.0);
  Eigen::Matrix3d H;
  // The frame fields compared below are filled in by this call, so it must come first.
  ASSERT_TRUE(estimator.estimate(H, data, {}));
  // The square's centroid is (50, 50) and every corner lies 50 sqrt(2) away.
  EXPECT_DOUBLE_EQ(estimator.mSourceCentroid.x(), 50.0);
  EXPECT_DOUBLE_EQ(estimator.mSourceCentroid.y(), 50.0);
  // Target mean distance sqrt(2) divided by the actual mean distance 50 sqrt(2), which is 0.02.
  EXPECT_DOUBLE_EQ(estimator.mSourceScale, std::sqrt(2.0) / (50.0 * std::sqrt(2.0)));
  // The translation is applied after the scaling, so it is -0.02 * 50 = -1: x = 0 goes to -1 and x
  // = 100 goes to 1.
  EXPECT_DOUBLE_EQ(estimator.mSourceNormalization(0, 2), -estimator.mSourceScale * 50.0);
  // H is not rescaled after the denormalisation.
  EXPECT_NE(H(2, 2), 1.0);
}

TEST(Homography, TooFewOrUnequalCorrespondencesAreRefused) {
  Estimator estimator(true, 0, 1.0);
  // A recognisable filling that shows whether a refused call has written to its output.
  Eigen::Matrix3d H = Eigen::Matrix3d::Constant(7.0);
  PointCorrespondences<double> data;
  data.mSource = {{0, 0}, {1, 0}, {0, 1}};
  data.mDestination = data.mSource;
  EXPECT_FALSE(estimator.estimate(H, data, {}));
  // Only the source grows here, so there are enough source points and the unequal lengths alone
  // must cause the refusal.
  data.mSource.push_back({1, 1});
  EXPECT_FALSE(estimator.estimate(H, data, {}));  // 4 against 3
  EXPECT_EQ(H, Eigen::Matrix3d::Constant(7.0));
  // From here on both lists hold four points, so the next two refusals can only come from the
  // index list.
  data.mDestination.push_back({1, 1});
  EXPECT_FALSE(estimator.estimate(H, data, {0, 1, 2}));  // an index list of three
  EXPECT_FALSE(estimator.estimate(H, data, {0, 1, 2, 9}));  // an index beyond the lists
  // Any order of the indices will do. It also shows that the refusals before it left the estimator
  // usable.
  EXPECT_TRUE(estimator.estimate(H, data, {3, 2, 1, 0}));
}

TEST(Homography, QRSolverRefusesARankDeficientSystem) {
  // All four source points on one line: the 8 x 8 system loses rank.
  const Points src = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  // These follow (2t, t), so diag(2, 1, 1) maps every pair exactly. The system thus has solutions,
  // but not a single one, and the solver must report that instead of returning an arbitrary fit.
  const Points dst = {{0, 0}, {2, 1}, {4, 2}, {6, 3}};
  Eigen::Matrix3d H;
  EXPECT_FALSE(Estimator::solveDLTFourPoints(src, dst, H));
}

TEST(Homography, EvaluationCountsStrictInliers) {
  PointCorrespondences<double> data;
  data.mSource = kSquare;
  data.mDestination = kSquare;
  data.mDestination[1] += Eigen::Vector2d(3.0, 4.0);  // 5 pixels off
  data.mDestination[2] += Eigen::Vector2d(0.0, 1.0);  // exactly 1 pixel off: not below the threshold
  data.mDestination[3] += Eigen::Vector2d(0.5, 0.0);  // 0.5 pixels off
  Estimator estimator(true, 0, 1.0);
  // With the identity as model, each residual is simply the offset added to the destination above.
  const ModelEvaluation<double> e = estimator.evaluate(data, Eigen::Matrix3d::Identity(), {});
  ASSERT_EQ(e.residuals.size(), 4u);
  EXPECT_EQ(e.inliers, (std::vector<std::size_t>{0, 3}));
  // The sign is destination minus mapped source: 103 - 100 = 3.
  EXPECT_DOUBLE_EQ(e.residuals[1].dx, 3.0);
  EXPECT_DOUBLE_EQ(e.residuals[1].squaredError, 25.0);
  EXPECT_FALSE(e.residuals[2].inlier);
  EXPECT_TRUE(e.residuals[3].inlier);
  // The mean error is the root of the mean squared error over the inliers alone: sqrt(0.125),
  // about 0.354. The 5 pixel outlier does not enter.
  EXPECT_NEAR(e.meanError, std::sqrt((0.0 + 0.25) / 2.0), 1e-15);

  // Only the indexed correspondences are evaluated; the rest keep defaults.
  const ModelEvaluation<double> some = estimator.evaluate(data, Eigen::Matrix3d::Identity(), {3});
  // Inliers are reported by their index in the data, not by their position in the index list, so
  // this is 3 and not 0.
  EXPECT_EQ(some.inliers, (std::vector<std::size_t>{3}));
  EXPECT_EQ(some.residuals[0].squaredError, std::numeric_limits<double>::max());

  // Shifts every point by 500 in x, which leaves each error near 500 pixels and no inlier. The
  // mean must then be 0 and not the result of dividing by zero.
  const Eigen::Matrix3d far = (Eigen::Matrix3d() << 1, 0, 500, 0, 1, 0, 0, 0, 1).finished();
  const ModelEvaluation<double> none = estimator.evaluate(data, far, {});
  EXPECT_TRUE(none.inliers.empty());
  EXPECT_EQ(none.meanError, 0.0);
}

TEST(Homography, RefineUsesTheInliersOnly) {
  std::mt19937 rng(ZELKTest::testSeed());
  std::uniform_real_distribution<double> coordinate(0.0, 640.0);
  PointCorrespondences<double> data;
  for (int i = 0; i < 20; ++i) data.mSource.emplace_back(coordinate(rng), coordinate(rng));
  data.mDestination = mapAll(kProjective, data.mSource);
  // Two outliers, 50 and 65 pixels away from their true places, far above the threshold of 2.
  data.mDestination[4] += Eigen::Vector2d(40, -30);
  data.mDestination[11] += Eigen::Vector2d(-25, 60);
  Estimator estimator(true, 0, 2.0);
  // A rough start that still finds the good correspondences within 2 pixels.
  Eigen::Matrix3d start = kProjective;
  // Moves each mapped x by 0.5 over the divisor, between about 0.47 and 0.57 pixels, so the 18
  // good pairs stay inliers.
  start(0, 2) += 0.5;
  ModelEvaluation<double> e = estimator.evaluate(data, start, {});
  ASSERT_EQ(e.inliers.size(), 18u);
  // Refits from the inliers in e and then updates e for the new matrix: the mean error starts near
  // 0.5 and has to be below 1e-6 afterwards.
  const Eigen::Matrix3d refined = estimator.refine(e, data, start);
  EXPECT_LT(distance(refined, kProjective), 1e-7);
  EXPECT_EQ(e.inliers.size(), 18u);
  EXPECT_LT(e.meanError, 1e-6);

  ModelEvaluation<double> empty;
  // Without inliers there is nothing to fit, so the start matrix comes back unchanged.
  EXPECT_EQ(estimator.refine(empty, data, start), start);
}

TEST(Homography, CollinearityTestsTriplesWithTheLastPoint) {
  struct Case {
    Points points;
    bool collinear;
  };
  // Only triples that contain the last point count, so a caller who needs all triples covered has
  // to test each prefix of the list. For (0,0), (4,1) and (8,2) the cross product is 4 * 2 - 1 * 8
  // = 0.
  const Case cases[] = {
      {{{0, 0}}, false},
      {{{0, 0}, {5, 5}}, false},
      {{{0, 0}, {10, 10}, {5, 5}}, true},                 // last point between the others
      {{{0, 0}, {1, 0}, {2, 0}, {7, 9}}, false},          // collinear triple without the last point
      {{{0, 0}, {4, 1}, {9, 3}, {2, 2}}, false},
      {{{0, 0}, {4, 1}, {9, 3}, {8, 2}}, true},           // last on the line through (0,0) and (4,1)
      {{{0, 0}, {1e-9, 3}, {0, 6}}, true},                // within the scaled epsilon
  };
  for (const Case& c : cases) EXPECT_EQ(HasCollinearPoints(c.points), c.collinear) << c.points.size();
}

TEST(Homography, GoodSamplesKeepOrAllFlipTheirOrientation) {
  Estimator estimator(true, 0, 1.0);
  PointCorrespondences<double> data;
  data.mSource = kSquare;
  // The map has a positive determinant and positive divisors on the square, so no triple changes
  // its orientation.
  data.mDestination = mapAll(kProjective, kSquare);
  EXPECT_TRUE(estimator.isGoodSample(data, {0, 1, 2, 3}));
  // A mirror flips all four orientations: still a good sample.
  data.mDestination = {{0, 0}, {-100, 0}, {-100, 100}, {0, 100}};
  EXPECT_TRUE(estimator.isGoodSample(data, {0, 1, 2, 3}));
  // A bow-tie (two corners swapped) flips some triples only.
  data.mDestination = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
  // Triples (0, 1, 2) and (0, 1, 3) keep their sign, while (0, 2, 3) and (1, 2, 3) change it.
  EXPECT_FALSE(estimator.isGoodSample(data, {0, 1, 2, 3}));
  // A collinear sample is refused first.
  data.mDestination = {{0, 0}, {1, 1}, {3, 7}, {2, 2}};
  // The source is still the square, so the line through (0,0), (1,1) and (2,2) has to be found
  // among the destinations.
  EXPECT_FALSE(estimator.isGoodSample(data, {0, 1, 2, 3}));
}

TEST(Homography, NormalizePointsMovesToTheCentroidAtTheTargetDistance) {
  const Points points = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
  Eigen::Matrix3d T;
  Points out = {{9, 9}};  // appended to, not replaced
  // The centroid is (2, 2) and the corners already lie sqrt(2) away, so the scale is 1 and the
  // transform only shifts by -2.
  ASSERT_TRUE(NormalizePoints(points, std::sqrt(2.0), T, out));
  ASSERT_EQ(out.size(), 5u);
  double mean = 0;
  // Starts at 1 to leave out the point that was in the list before the call.
  for (std::size_t i = 1; i < out.size(); ++i) mean += out[i].norm();
  EXPECT_NEAR(mean / 4.0, std::sqrt(2.0), 1e-15);
  EXPECT_EQ(out[1], Eigen::Vector2d(-1, -1));
  EXPECT_EQ(T(0, 0), 1.0);
  EXPECT_EQ(T(0, 2), -2.0);
  Points none;
  // An empty list has no centroid, so it is refused.
  EXPECT_FALSE(NormalizePoints(Points{}, 1.0, T, none));
}

}  // namespace
}  // namespace ZELKVision
