/*
 * Fits a plane homography to point pairs and scores it. The estimate method gathers the chosen
 * pairs, optionally normalises both sides, lets solveDLT pick a linear solver, and undoes the
 * normalisation on the result. The evaluate method projects source points through a model and
 * collects the inliers, which refine feeds back into estimate before scoring the new model over
 * all pairs. Each estimate with normalisation on overwrites the stored centroids, scales and
 * matrices, so one object holds the state of its latest run only.
 */
#include "Geometry/HomographyEstimator.h"

#include <cmath>

#include <Eigen/Dense>
#include <Eigen/SVD>

#include "Common/Log.h"

namespace ZELKVision {

namespace {

template <typename T>
using Point2 = Eigen::Matrix<T, 2, 1>;

// The two rows of one correspondence (x, y) -> (u, v), 9 columns.
template <typename T, typename Matrix>
void fillRows(Matrix& A, Eigen::Index row, const Point2<T>& s, const Point2<T>& d, Eigen::Index columns) {
  // Each row is the projection equation multiplied by its denominator, which makes it linear in
  // the entries of H. For (2, 3) -> (5, 7) the first row is 2 3 1 0 0 0 -10 -15 -5. With columns =
  // 8 the last entry is left out, and the caller puts u and v on the right-hand side instead.
  const T x = s.x(), y = s.y(), u = d.x(), v = d.y();
  const T first[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, -u};
  const T second[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, -v};
  for (Eigen::Index c = 0; c < columns; ++c) {
    A(row, c) = first[c];
    A(row + 1, c) = second[c];
  }
}

template <typename T>
void fromRowMajor9(const Eigen::Matrix<T, Eigen::Dynamic, 1>& h, Eigen::Matrix<T, 3, 3>& H) {
  H << h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7), h(8);
}

template <typename T>
void fromRowMajor8(const Eigen::Matrix<T, Eigen::Dynamic, 1>& h, Eigen::Matrix<T, 3, 3>& H) {
  H << h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7), T(1);
}

// Smallest right singular vector of the homogeneous system.
template <typename T>
bool solveHomogeneous(const std::vector<Point2<T>>& src, const std::vector<Point2<T>>& dst,
                      Eigen::Matrix<T, 3, 3>& H) {
  const Eigen::Index n = static_cast<Eigen::Index>(src.size());
  Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> A(2 * n, 9);
  for (Eigen::Index i = 0; i < n; ++i) fillRows<T>(A, 2 * i, src[i], dst[i], 9);
  // Full V is required: four pairs give an 8 x 9 matrix, whose thin V would have only 8 columns
  // and lack the null vector.
  Eigen::JacobiSVD<Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>> svd(A, Eigen::ComputeFullV);
  // Eigen sorts singular values in decreasing order, so column 8 belongs to the smallest. It has
  // unit length and an arbitrary sign, hence H(2,2) is generally not 1.
  const Eigen::Matrix<T, Eigen::Dynamic, 1> h = svd.matrixV().col(8);
  fromRowMajor9<T>(h, H);
  return true;
}

// Sign of twice the signed triangle area: 1 for (0,0), (1,0), (0,1), -1 when two of them are
// swapped, 0 for points on a line.
template <typename T>
int orientation(const Point2<T>& a, const Point2<T>& b, const Point2<T>& c) {
  Eigen::Matrix<T, 3, 3> m;
  m << a.x(), a.y(), 1, b.x(), b.y(), 1, c.x(), c.y(), 1;
  const T det = m.determinant();
  return (det > 0) - (det < 0);
}

}  // namespace

namespace {

// NormalizePoints with its centroid and scale handed back too.
template <typename T>
bool normalizeWithFrame(const std::vector<Point2<T>>& points, T targetMeanDistance, Point2<T>& centroid, T& scale,
                        Eigen::Matrix<T, 3, 3>& normalization, std::vector<Point2<T>>& normalized) {
  if (points.empty()) return false;
  centroid = Point2<T>::Zero();
  for (const Point2<T>& p : points) centroid += p;
  centroid /= static_cast<T>(points.size());
  T distance = 0;
  // Needs the finished centroid, hence a second pass. Points (0,0) and (2,0) have centroid (1,0)
  // and mean distance 1, so a target of sqrt(2) gives scale 1.414 and x values of -1.414 and
  // 1.414.
  for (const Point2<T>& p : points) distance += (p - centroid).norm();
  distance /= static_cast<T>(points.size());
  scale = targetMeanDistance / distance;
  for (const Point2<T>& p : points) normalized.push_back((p - centroid) * scale);
  normalization << scale, 0, -scale * centroid.x(), 0, scale, -scale * centroid.y(), 0, 0, 1;
  return true;
}

}  // namespace

template <typename T>
bool NormalizePoints(const std::vector<Eigen::Matrix<T, 2, 1>>& points, T targetMeanDistance,
                     Eigen::Matrix<T, 3, 3>& normalization, std::vector<Eigen::Matrix<T, 2, 1>>& normalized) {
  Point2<T> centroid;
  T scale;
  return normalizeWithFrame<T>(points, targetMeanDistance, centroid, scale, normalization, normalized);
}

template <typename T>
bool HasCollinearPoints(const std::vector<Eigen::Matrix<T, 2, 1>>& points) {
  const std::uint8_t count = static_cast<std::uint8_t>(points.size());
  if (count < 3) return false;
  const T epsilon = static_cast<T>(1.1920929e-7);
  const Point2<T>& pivot = points[count - 1];
  // The pair loops visit each pair of points before the pivot once. A point that coincides with
  // the pivot gives a zero offset and a zero cross product, so duplicates of it count as collinear
  // too.
  for (std::uint32_t i = 1; i + 1 < count; ++i) {
    const Point2<T> a = points[i] - pivot;
    for (std::uint32_t k = 0; k < i; ++k) {
      const Point2<T> b = points[k] - pivot;
      const T cross = b.x() * a.y() - b.y() * a.x();
      const T bound = epsilon * (std::abs(a.x()) + std::abs(a.y()) + std::abs(b.x()) + std::abs(b.y()));
      if (std::abs(cross) <= bound) return true;
    }
  }
  return false;
}

template <typename T>
HomographyEstimator<T>::HomographyEstimator(bool normalize, std::int32_t method, T inlierThreshold)
    : mNormalize(normalize), mMethod(method), mInlierThreshold(inlierThreshold) {}

template <typename T>
bool HomographyEstimator<T>::estimate(Matrix3& model, const Data& data, const Indices& indices) {
  Points src;
  Points dst;
  if (indices.empty()) {
    src = data.mSource;
    dst = data.mDestination;
  } else {
    // An index beyond either list makes the sample unusable.
    for (const std::size_t i : indices) {
      if (i >= data.mSource.size() || i >= data.mDestination.size()) return false;
      src.push_back(data.mSource[i]);
      dst.push_back(data.mDestination[i]);
    }
  }
  // The solvers rely on this check: they index both lists by the source count, and eight unknowns
  // need four pairs of two equations.
  if (src.size() != dst.size() || src.size() < 4) {
    ZELK_LOG_VISION(
        "Wrong (the size of src and dst should be identical) or insufficient data elements. src {} and dst {} are "
        "more than {}",
        src.size(), dst.size(), 4);
    return false;
  }

  Matrix3 H;
  if (mNormalize) {
    Points srcNormalized;
    Points dstNormalized;
    const T target = std::sqrt(static_cast<T>(2));
    normalizeWithFrame<T>(src, target, mSourceCentroid, mSourceScale, mSourceNormalization, srcNormalized);
    normalizeWithFrame<T>(dst, target, mDestinationCentroid, mDestinationScale, mDestinationNormalization,
                          dstNormalized);
    Matrix3 Hn;
    if (!solveDLT(srcNormalized, dstNormalized, Hn)) return false;
    // Hn maps normalised source to normalised destination, so the product reads right to left:
    // normalise the source, apply Hn, return to destination units. The overall scale is left as it
    // comes out, which evaluate cancels by dividing by p.z().
    H = mDestinationNormalization.inverse() * Hn * mSourceNormalization;
  } else if (!solveDLT(src, dst, H)) {
    return false;
  }
  // Reached only on success; a failed estimate leaves both mH and the caller's model as they were.
  mH = H;
  model = H;
  return true;
}

template <typename T>
ModelEvaluation<T> HomographyEstimator<T>::evaluate(const Data& data, const Matrix3& model,
                                                    const Indices& indices) const {
  const T t2 = mInlierThreshold * mInlierThreshold;
  ModelEvaluation<T> evaluation;
  // Sized for all source points even when a subset is scored, because residuals are stored by data
  // index. Entries not visited keep the maximum error and inlier = false.
  evaluation.residuals.resize(data.mSource.size());
  evaluation.meanError = 0;
  T sum = 0;
  const std::size_t count = indices.empty() ? data.mSource.size() : indices.size();
  for (std::size_t n = 0; n < count; ++n) {
    const std::size_t i = indices.empty() ? n : indices[n];
    if (i >= data.mSource.size() || i >= data.mDestination.size()) continue;
    const Eigen::Matrix<T, 3, 1> p = model * Eigen::Matrix<T, 3, 1>(data.mSource[i].x(), data.mSource[i].y(), 1);
    const Point projected(p.x() / p.z(), p.y() / p.z());
    Residual<T>& r = evaluation.residuals[i];
    r.dx = data.mDestination[i].x() - projected.x();
    r.dy = data.mDestination[i].y() - projected.y();
    r.squaredError = r.dx * r.dx + r.dy * r.dy;
    // The comparison is strict and on squares, so with threshold 1 an error of exactly 1 is an
    // outlier. A NaN error also fails it.
    if (r.squaredError < t2) {
      r.inlier = true;
      evaluation.inliers.push_back(i);
      sum += r.squaredError;
    }
  }
  if (!evaluation.inliers.empty()) evaluation.meanError = std::sqrt(sum / static_cast<T>(evaluation.inliers.size()));
  return evaluation;
}

template <typename T>
typename HomographyEstimator<T>::Matrix3 HomographyEstimator<T>::refine(ModelEvaluation<T>& evaluation,
                                                                         const Data& data, const Matrix3& model) {
  Matrix3 refined;
  // An empty inlier list would mean "all correspondences" to estimate.
  if (evaluation.inliers.empty() || !estimate(refined, data, evaluation.inliers)) return model;
  // Runs after estimate has finished reading evaluation.inliers, since the assignment replaces
  // that list. With fewer than four inliers estimate fails, and the old model and evaluation
  // stand.
  evaluation = evaluate(data, refined, Indices());
  return refined;
}

template <typename T>
bool HomographyEstimator<T>::isGoodSample(const Data& data, const Indices& sample) const {
  Points src;
  Points dst;
  for (const std::size_t i : sample) {
    if (i >= data.mSource.size() || i >= data.mDestination.size()) return false;
    src.push_back(data.mSource[i]);
    dst.push_back(data.mDestination[i]);
  }
  if (HasCollinearPoints<T>(dst) || HasCollinearPoints<T>(src)) return false;
  if (sample.size() != 4) return true;
  static constexpr int kTriples[4][3] = {{0, 1, 2}, {1, 2, 3}, {0, 2, 3}, {0, 1, 3}};
  int agreeing = 0;
  for (const auto& t : kTriples) {
    if (orientation<T>(src[t[0]], src[t[1]], src[t[2]]) == orientation<T>(dst[t[0]], dst[t[1]], dst[t[2]])) {
      ++agreeing;
    }
  }
  // A homography whose denominator has one sign over the sample keeps the orientation of all
  // triples or, as a mirror, flips all of them. A mixture means mismatched pairs: a unit square
  // with destinations 2 and 3 swapped agrees in two triples of four and is rejected.
  return agreeing == 4 || agreeing == 0;
}

template <typename T>
bool HomographyEstimator<T>::solveDLT(const Points& src, const Points& dst, Matrix3& H) const {
  if (src.size() == 4) return mMethod == 1 ? solveDLTFourPoints(src, dst, H) : solveHomogeneous<T>(src, dst, H);
  return mMethod == 1 ? solveDLTLeastSquares(src, dst, H) : solveDLTHomogeneous(src, dst, H);
}

template <typename T>
bool HomographyEstimator<T>::solveDLTFourPoints(const Points& src, const Points& dst, Matrix3& H) {
  Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> A(8, 8);
  Eigen::Matrix<T, Eigen::Dynamic, 1> b(8);
  for (Eigen::Index i = 0; i < 4; ++i) {
    fillRows<T>(A, 2 * i, src[i], dst[i], 8);
    b(2 * i) = dst[i].x();
    b(2 * i + 1) = dst[i].y();
  }
  const Eigen::ColPivHouseholderQR<Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>> qr(A);
  // A rank below 8 means the four pairs do not fix a unique solution, as with repeated points.
  if (qr.rank() != 8) return false;
  const Eigen::Matrix<T, Eigen::Dynamic, 1> h = qr.solve(b);
  // Fixing the last entry at 1 excludes homographies with H(2,2) = 0, those sending the source
  // origin to infinity; after normalisation that origin is the source centroid.
  fromRowMajor8<T>(h, H);
  return true;
}

template <typename T>
bool HomographyEstimator<T>::solveDLTLeastSquares(const Points& src, const Points& dst, Matrix3& H) {
  const Eigen::Index n = static_cast<Eigen::Index>(src.size());
  Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> A(2 * n, 8);
  Eigen::Matrix<T, Eigen::Dynamic, 1> b(2 * n);
  for (Eigen::Index i = 0; i < n; ++i) {
    fillRows<T>(A, 2 * i, src[i], dst[i], 8);
    b(2 * i) = dst[i].x();
    b(2 * i + 1) = dst[i].y();
  }
  // More equations than unknowns: solve returns the least-squares answer and needs both thin
  // factors. It minimises the error of the linear equations, not the pixel distance that evaluate
  // measures.
  Eigen::JacobiSVD<Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>> svd(A, Eigen::ComputeThinU | Eigen::ComputeThinV);
  const Eigen::Matrix<T, Eigen::Dynamic, 1> h = svd.solve(b);
  fromRowMajor8<T>(h, H);
  return true;
}

template <typename T>
bool HomographyEstimator<T>::solveDLTHomogeneous(const Points& src, const Points& dst, Matrix3& H) {
  return solveHomogeneous<T>(src, dst, H);
}

// The template bodies live in this source file, so other sources can link only against the double
// versions instantiated here; another scalar type needs its own lines.
template class HomographyEstimator<double>;
template bool NormalizePoints<double>(const std::vector<Eigen::Vector2d>&, double, Eigen::Matrix3d&,
                                      std::vector<Eigen::Vector2d>&);
template bool HasCollinearPoints<double>(const std::vector<Eigen::Vector2d>&);

bool EstimateHomography(const std::vector<Eigen::Vector2d>& destination, const std::vector<Eigen::Vector2d>& source,
                        Eigen::Matrix3d& H) {
  PointCorrespondences<double> data;
  data.mSource = source;
  data.mDestination = destination;
  HomographyEstimator<double> estimator(true, 0, 1.0);
  // The empty list selects all pairs. Lists of different lengths or under four pairs return false
  // with H untouched, and the inlier threshold plays no part because nothing is evaluated.
  return estimator.estimate(H, data, {});
}

}  // namespace ZELKVision
