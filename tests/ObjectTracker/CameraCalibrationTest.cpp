// CameraCalibration: setters, copies and the inverse of the lens distortion,
// checked against a forward distortion model written here.
#include "ObjectTracker/Trainer/Image/CameraCalibration.h"

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

namespace {

using ZELKSDK::CameraCalibration;
using ZELKSDK::DistortionCoefficients;

// Compares a camera calibration and its lens inversion with values worked out by hand in the
// tests. someCamera fills the fields of a 640 by 480 camera, coeffs packs lens terms in the order
// k1, k2, p1, p2, k3, and distort maps an ideal normalised point to the distorted one that
// undistortPoint has to invert. The first tests check which fields the setter and the two copy
// calls change. The later ones drive undistortPoint directly with a start, a step limit and a
// tolerance, and then use it as the yardstick for undistortPixel with and without a lookup map.
DistortionCoefficients coeffs(double k1, double k2, double p1, double p2, double k3) {
  DistortionCoefficients d;
  d << k1, k2, p1, p2, k3;
  return d;
}

// The lens model: radial 1 + k1 r2 + k2 r4 + k3 r6, tangential with the cross
// terms p1 x y and p2 x y of factor 1.
Eigen::Vector2d distort(const Eigen::Vector2d& u, const DistortionCoefficients& d) {
  const double x = u.x(), y = u.y();
  const double r2 = x * x + y * y;
  // The third radial coefficient sits at index 4, behind the two tangential ones, so the indices
  // jump from 1 to 4 here. For u = (0.5, 0) and k1 = -4 alone, r2 is 0.25 and the factor is 1 - 1
  // = 0, the case the singular test uses.
  const double radial = 1.0 + d(0) * r2 + d(1) * std::pow(r2, 2) + d(4) * std::pow(r2, 3);
  return {x * radial + d(3) * (r2 + 2.0 * x * x) + d(2) * x * y,
          y * radial + d(2) * (r2 + 2.0 * y * y) + d(3) * x * y};
}

// The focal length, its inverse and the matrix hold the same numbers three times, and nothing here
// keeps them in step. A test that changes one field must also change the others that the call
// under test reads. No distortion is set, so the camera keeps what its constructor gave it.
CameraCalibration someCamera() {
  CameraCalibration c;
  c.mResolution = Eigen::Vector2i(640, 480);
  c.mFocalLength = Eigen::Vector2d(321.21015433728, 320.029337062024);
  c.mInverseFocalLength = Eigen::Vector2d(1.0 / 321.21015433728, 1.0 / 320.029337062024);
  c.mPrincipalPoint = Eigen::Vector2d(320.0, 240.0);
  c.mIntrinsics << 321.21015433728, 0, 320, 0, 320.029337062024, 240, 0, 0, 1;
  return c;
}

TEST(CameraCalibrationTest, SetDistortionStoresCoefficientsAndInverseTermsOnly) {
  CameraCalibration c = someCamera();
  const CameraCalibration before = c;
  const double values[5] = {0.1, 0.01, 0.002, -0.003, 0.0004};
  c.setDistortion(values);
  EXPECT_EQ(c.mDistortion, coeffs(0.1, 0.01, 0.002, -0.003, 0.0004));
  // The expected inverse terms are -k1 and 3 k1^2 - k2, here -0.1 and 0.03 - 0.01 = 0.02. The
  // third stays exactly 0 even though k3 is 0.0004.
  EXPECT_NEAR(c.mInverseRadialTerms(0), -0.1, 1e-16);
  EXPECT_NEAR(c.mInverseRadialTerms(1), 3 * 0.1 * 0.1 - 0.01, 1e-16);
  EXPECT_EQ(c.mInverseRadialTerms(2), 0.0);
  EXPECT_EQ(c.mResolution, before.mResolution);
  EXPECT_EQ(c.mFocalLength, before.mFocalLength);
  EXPECT_EQ(c.mInverseFocalLength, before.mInverseFocalLength);
  EXPECT_EQ(c.mPrincipalPoint, before.mPrincipalPoint);
  EXPECT_EQ(c.mIntrinsics, before.mIntrinsics);
}

TEST(CameraCalibrationTest, CopyIntrinsicsKeepsTheDestinationsDistortionAndMap) {
  CameraCalibration destination;
  destination.setDistortion(coeffs(-0.2, 0.05, 0.001, 0.002, 0.01));
  destination.mUseUndistortionMap = true;
  destination.mUndistortionMap.assign(4, Eigen::Vector2d(7, 8));
  CameraCalibration source = someCamera();
  // These coefficients differ from the destination's in all five places, so one copied by mistake
  // would show. The second inverse term would also change, from 3 * 0.04 - 0.05 = 0.07 to 0.27 -
  // 0.3 = -0.03.
  source.setDistortion(coeffs(0.3, 0.3, 0.3, 0.3, 0.3));

  destination.copyIntrinsics(source);
  EXPECT_EQ(destination.mResolution, source.mResolution);
  EXPECT_EQ(destination.mFocalLength, source.mFocalLength);
  EXPECT_EQ(destination.mInverseFocalLength, source.mInverseFocalLength);
  EXPECT_EQ(destination.mPrincipalPoint, source.mPrincipalPoint);
  EXPECT_EQ(destination.mIntrinsics, source.mIntrinsics);
  EXPECT_EQ(destination.mDistortion, coeffs(-0.2, 0.05, 0.001, 0.002, 0.01));
  EXPECT_NEAR(destination.mInverseRadialTerms(1), 3 * 0.04 - 0.05, 1e-16);
  EXPECT_TRUE(destination.mUseUndistortionMap);
  EXPECT_EQ(destination.mUndistortionMap.size(), 4u);
}

TEST(CameraCalibrationTest, LoadCameraCalibrationTakesIntrinsicsAndDistortionButNotTheMap) {
  CameraCalibration source = someCamera();
  // The field is assigned directly, without setDistortion, so the inverse terms do not follow it
  // and can be given stale values on the next line.
  source.mDistortion = coeffs(0.1, 0.01, 0.0, 0.0, 0.0);
  source.mInverseRadialTerms = Eigen::Vector3d(9, 9, 9);  // stale: must be recomputed
  source.mUseUndistortionMap = true;
  // One entry for each of the 640 * 480 pixels makes this a map of full size, and the flag is on
  // as well, yet neither may reach the trainer.
  source.mUndistortionMap.assign(640 * 480, Eigen::Vector2d::Zero());

  CameraCalibration trainer;
  trainer.loadCameraCalibration(source);
  EXPECT_EQ(trainer.mResolution, source.mResolution);
  EXPECT_EQ(trainer.mFocalLength, source.mFocalLength);
  EXPECT_EQ(trainer.mInverseFocalLength, source.mInverseFocalLength);
  EXPECT_EQ(trainer.mPrincipalPoint, source.mPrincipalPoint);
  EXPECT_EQ(trainer.mIntrinsics, source.mIntrinsics);
  EXPECT_EQ(trainer.mDistortion, source.mDistortion);
  EXPECT_NEAR(trainer.mInverseRadialTerms(0), -0.1, 1e-15);
  EXPECT_NEAR(trainer.mInverseRadialTerms(1), 0.02, 1e-15);
  EXPECT_EQ(trainer.mInverseRadialTerms(2), 0.0);
  EXPECT_FALSE(trainer.mUseUndistortionMap);
  EXPECT_TRUE(trainer.mUndistortionMap.empty());
}

// With zero coefficients the lens maps a point onto itself, so the normalised pixel already solves
// the equation. This relies on a new CameraCalibration starting without distortion. The pixel
// (-40, 900) lies outside the image and must not be clamped to it.
TEST(CameraCalibrationTest, ZeroDistortionGivesTheNormalisedPixelExactly) {
  CameraCalibration c = someCamera();
  for (const Eigen::Vector2d& pixel : {Eigen::Vector2d(0, 0), Eigen::Vector2d(639, 479), Eigen::Vector2d(123.25, 77.5),
                                      Eigen::Vector2d(-40, 900)}) {
    const Eigen::Vector2d n = c.undistortPixel(pixel);
    // The comparison is exact, so the expected value multiplies by the reciprocal, just as
    // someCamera stores it. Dividing by the focal length can round differently in the last bit.
    EXPECT_EQ(n.x(), (pixel.x() - 320.0) * (1.0 / 321.21015433728));
    EXPECT_EQ(n.y(), (pixel.y() - 240.0) * (1.0 / 320.029337062024));
  }
}

TEST(CameraCalibrationTest, NoStepsReturnsTheStartUnchanged) {
  const DistortionCoefficients d = coeffs(-0.3, 0.1, 0.01, -0.02, 0.05);
  const Eigen::Vector2d distorted(0.31, -0.27);
  const Eigen::Vector2d start(0.5, 0.125);
  // With a limit of 0 steps the start comes back as it is. A null start means that the distorted
  // point itself is the first estimate.
  EXPECT_EQ(CameraCalibration::undistortPoint(distorted, d, &start, 0, 1e-8), start);
  EXPECT_EQ(CameraCalibration::undistortPoint(distorted, d, nullptr, 0, 1e-8), distorted);
}

TEST(CameraCalibrationTest, AConvergedStartIsReturnedBeforeAnyStep) {
  const DistortionCoefficients d = coeffs(-0.3, 0.1, 0.01, -0.02, 0.05);
  const Eigen::Vector2d truth(0.2, -0.35);
  const Eigen::Vector2d distorted = distort(truth, d);
  const Eigen::Vector2d result = CameraCalibration::undistortPoint(distorted, d, &truth, 8, 1e-8);
  // The start reproduces the distorted point up to rounding, far below the tolerance of 1e-8.
  // Exact equality shows that the residual is tested before a step is taken, since even a tiny
  // step could alter the last bits.
  EXPECT_EQ(result, truth);
}

TEST(CameraCalibrationTest, OneStepIsTheWrittenNewtonStep) {
  // One step from the distorted point with the fixed Jacobian approximation.
  const DistortionCoefficients d = coeffs(-0.25, 0.08, 0.004, -0.006, 0.02);
  const Eigen::Vector2d distorted(0.42, -0.31);
  const double x = distorted.x(), y = distorted.y();
  const double r2 = x * x + y * y;
  const double radial = 1 + d(0) * r2 + d(1) * r2 * r2 + d(4) * r2 * r2 * r2;
  // The distorted point is both the target and the first estimate, so the residual is the point
  // minus its own distortion.
  const Eigen::Vector2d e = distorted - distort(distorted, d);
  // Twice the derivative of the radial factor by r2. Multiplied by x or y it gives the slope of
  // that factor along the axis, since r2 changes by 2x or 2y.
  const double dd = 2 * d(0) + 4 * d(1) * r2 + 6 * d(4) * r2 * r2;
  const double j11 = radial + dd * x * x + 2 * d(2) * y + 6 * d(3) * x;
  const double j12 = dd * x * y + 2 * d(2) * x + 2 * d(3) * y;
  const double j22 = radial + dd * y * y + 2 * d(2) * x + 6 * d(3) * y;
  // One off-diagonal value j12 serves both places, so the 2 by 2 system is solved in closed form
  // with j12 squared in the determinant.
  const double det = j11 * j22 - j12 * j12;
  const Eigen::Vector2d expected(x + (j22 * e.x() - j12 * e.y()) / det, y + (j11 * e.y() - j12 * e.x()) / det);
  const Eigen::Vector2d result = CameraCalibration::undistortPoint(distorted, d, nullptr, 1, 1e-8);
  EXPECT_NEAR(result.x(), expected.x(), 1e-14);
  EXPECT_NEAR(result.y(), expected.y(), 1e-14);
  // And it did move: one step is not a converged answer here.
  EXPECT_GT((result - distorted).norm(), 1e-3);
}

// One lens for the round trip. The name becomes the suffix of the test name, so it must be unique
// and made of letters, digits or underscores. The extent is measured before distortion: at 0.6 a
// grid corner has r2 = 0.72, where the barrel lens still has a radial factor of about 0.83.
struct LensCase {
  const char* name;
  DistortionCoefficients d;
  double extent;  // normalised points in [-extent, extent]^2
};

class UndistortRoundTripTest : public ::testing::TestWithParam<LensCase> {};

TEST_P(UndistortRoundTripTest, UndistortingADistortedPointGivesItBack) {
  const LensCase& lens = GetParam();
  int worst = 0;
  double worstError = 0.0;
  for (int iy = 0; iy <= 10; ++iy) {
    for (int ix = 0; ix <= 10; ++ix) {
      // The 11 steps run from -1 to 1 in units of 0.2 times the extent, so the grid holds both the
      // corners and the lens centre at index 5.
      const Eigen::Vector2d truth(lens.extent * (ix / 5.0 - 1.0), lens.extent * (iy / 5.0 - 1.0));
      const Eigen::Vector2d distorted = distort(truth, lens.d);
      const Eigen::Vector2d u = CameraCalibration::undistortPoint(distorted, lens.d, nullptr, 8, 1e-8);
      const double error = (u - truth).norm();
      if (error > worstError) {
        worstError = error;
        // Row and column packed into one number for the message: 27 means iy = 2 and ix = 5.
        worst = iy * 11 + ix;
      }
      // A result of the iteration is a point the forward model maps onto the input.
      EXPECT_LT((distort(u, lens.d) - distorted).norm(), 1e-8) << lens.name << " at " << truth.transpose();
    }
  }
  // The residual check in the loop would also accept another point that the lens maps onto the
  // same place. This one demands the starting point itself, with a wider limit because a small
  // residual can stand for a larger error where the lens compresses.
  EXPECT_LT(worstError, 1e-7) << lens.name << " worst grid point " << worst;
}

INSTANTIATE_TEST_SUITE_P(
    Lenses, UndistortRoundTripTest,
    ::testing::Values(LensCase{"barrel", coeffs(-0.28, 0.07, 0.0, 0.0, 0.0), 0.6},
                      LensCase{"pincushion", coeffs(0.15, 0.02, 0.0, 0.0, 0.0), 0.6},
                      LensCase{"tangential", coeffs(-0.2, 0.05, 0.002, -0.0015, 0.01), 0.6},
                      LensCase{"webcam", coeffs(0.0912, -0.201, -0.0012, 0.0023, 0.118), 0.7}),
    [](const ::testing::TestParamInfo<LensCase>& info) { return std::string(info.param.name); });

TEST(CameraCalibrationTest, UndistortPixelRoundTripThroughTheCamera) {
  CameraCalibration c = someCamera();
  c.setDistortion(coeffs(-0.2, 0.05, 0.002, -0.0015, 0.01));
  const Eigen::Vector2d truth(0.31, -0.22);
  const Eigen::Vector2d d = distort(truth, c.mDistortion);
  // Projects the distorted point to a pixel with the focal length and principal point, which
  // undistortPixel has to undo before it inverts the lens.
  const Eigen::Vector2d pixel(d.x() * c.mFocalLength.x() + 320.0, d.y() * c.mFocalLength.y() + 240.0);
  const Eigen::Vector2d u = c.undistortPixel(pixel);
  EXPECT_NEAR(u.x(), truth.x(), 1e-7);
  EXPECT_NEAR(u.y(), truth.y(), 1e-7);
}

TEST(CameraCalibrationTest, LookupMapGivesTheStartAndOneStepInsideOnly) {
  CameraCalibration c = someCamera();
  c.mResolution = Eigen::Vector2i(4, 3);
  c.mPrincipalPoint = Eigen::Vector2d(2, 1.5);
  c.setDistortion(coeffs(-0.3, 0.1, 0.01, -0.02, 0.05));
  c.mUseUndistortionMap = true;
  // Each of the 4 * 3 = 12 entries is different, so reading a wrong one gives a different start.
  // Entry 6 is (0.06, -0.12).
  for (int i = 0; i < 12; ++i) c.mUndistortionMap.emplace_back(0.01 * i, -0.02 * i);

  auto normalised = [&c](const Eigen::Vector2d& p) {
    return Eigen::Vector2d((p.x() - c.mPrincipalPoint.x()) * c.mInverseFocalLength.x(),
                           (p.y() - c.mPrincipalPoint.y()) * c.mInverseFocalLength.y());
  };
  // Pixel (2.7, 1.2) -> entry floor(1.2) * 4 + floor(2.7) = 6.
  const Eigen::Vector2d inside(2.7, 1.2);
  const Eigen::Vector2d entry = c.mUndistortionMap[6];
  EXPECT_EQ(c.undistortPixel(inside),
            CameraCalibration::undistortPoint(normalised(inside), c.mDistortion, &entry, 1, 1e-8));
  // Outside the map's resolution the full iteration runs instead of a read past the map.
  for (const Eigen::Vector2d& outside : {Eigen::Vector2d(4.0, 0.0), Eigen::Vector2d(-0.5, 1.0),
                                        Eigen::Vector2d(1.0, 3.0), Eigen::Vector2d(NAN, 1.0)}) {
    // The values 4.0 and 3.0 are the first beyond the last column and row. Cutting -0.5 towards
    // zero would wrongly give column 0, and NaN makes every ordered comparison false, so a check
    // for being outside could let it through.
    const Eigen::Vector2d expected = CameraCalibration::undistortPoint(normalised(outside), c.mDistortion, nullptr, 8, 1e-8);
    const Eigen::Vector2d got = c.undistortPixel(outside);
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(got(i) == expected(i) || (std::isnan(got(i)) && std::isnan(expected(i)))) << outside.transpose();
    }
  }
  // A map of the wrong size is not trusted either.
  c.mUndistortionMap.resize(5);
  // Five entries no longer match the 12 pixels, and entry 6 for this pixel would lie past the end,
  // so the answer must come from the eight-step iteration.
  EXPECT_EQ(c.undistortPixel(inside),
            CameraCalibration::undistortPoint(normalised(inside), c.mDistortion, nullptr, 8, 1e-8));
}

TEST(CameraCalibrationTest, SingularJacobianKeepsTheEstimate) {
  // At (0.5, 0) with k1 = -4 the radial factor is exactly 0, so J11 = J22 = 0.
  const DistortionCoefficients d = coeffs(-4.0, 0.0, 0.0, 0.0, 0.0);
  const Eigen::Vector2d start(0.5, 0.0);
  // In the Newton step written out above, j12 and j22 are both 0 at this start, so the determinant
  // is 0 and dividing by it would give NaN. The residual is 0.25, so the call cannot stop early as
  // converged. The start is passed explicitly because the distorted point 0.25 has a radial factor
  // of 0.75 and would not be singular.
  const Eigen::Vector2d result = CameraCalibration::undistortPoint(Eigen::Vector2d(0.25, 0.0), d, &start, 8, 1e-8);
  EXPECT_TRUE(result.allFinite());
  EXPECT_EQ(result, start);
}

}  // namespace
