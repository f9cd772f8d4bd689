// HomographyEstimator: the 3 x 3 homography H with dst ~ H * src, by the
// direct linear transform with Hartley normalisation (Hartley and Zisserman,
// Multiple View Geometry, 2nd ed., algorithm 4.2), behind the Model interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "Geometry/Model.h"

namespace ZELKVision {

// Normalises points to their centroid c and a mean distance of
// targetMeanDistance: s = target / mean distance, q = (p - c) * s, appended to
// normalized; normalization = [s 0 -s*cx; 0 s -s*cy; 0 0 1].  False for an
// empty set.  Coincident points give an infinite scale (no check).
template <typename T>
bool NormalizePoints(const std::vector<Eigen::Matrix<T, 2, 1>>& points, T targetMeanDistance,
                     Eigen::Matrix<T, 3, 3>& normalization, std::vector<Eigen::Matrix<T, 2, 1>>& normalized);

// True when the last point lies on a line through two other points, within
// the single-precision epsilon scaled by the offsets; only triples holding the
// last point are tested.  At most 255 points: the count is taken as 8 bits.
template <typename T>
bool HasCollinearPoints(const std::vector<Eigen::Matrix<T, 2, 1>>& points);

template <typename T>
class HomographyEstimator
    : public Model<PointCorrespondences<T>, T, 4, Eigen::Matrix<T, 3, 3>> {
 public:
  using Matrix3 = Eigen::Matrix<T, 3, 3>;
  using Point = Eigen::Matrix<T, 2, 1>;
  using Points = std::vector<Point>;
  using Data = PointCorrespondences<T>;
  using Indices = std::vector<std::size_t>;

  // method 1 selects the inhomogeneous solvers (H(2,2) = 1), anything else
  // the homogeneous ones.
  HomographyEstimator(bool normalize, std::int32_t method, T inlierThreshold);

  bool estimate(Matrix3& model, const Data& data, const Indices& indices) override;
  ModelEvaluation<T> evaluate(const Data& data, const Matrix3& model, const Indices& indices) const override;
  Matrix3 refine(ModelEvaluation<T>& evaluation, const Data& data, const Matrix3& model) override;
  bool isGoodSample(const Data& data, const Indices& sample) const override;

  bool solveDLT(const Points& src, const Points& dst, Matrix3& H) const;
  static bool solveDLTFourPoints(const Points& src, const Points& dst, Matrix3& H);
  static bool solveDLTLeastSquares(const Points& src, const Points& dst, Matrix3& H);
  static bool solveDLTHomogeneous(const Points& src, const Points& dst, Matrix3& H);

  Matrix3 mH = Matrix3::Identity();
  bool mNormalize = true;
  std::int32_t mMethod = 0;
  T mInlierThreshold = 1;
  Point mSourceCentroid = Point::Zero();
  T mSourceScale = 1;
  Matrix3 mSourceNormalization = Matrix3::Identity();
  Point mDestinationCentroid = Point::Zero();
  T mDestinationScale = 1;
  Matrix3 mDestinationNormalization = Matrix3::Identity();
};

extern template class HomographyEstimator<double>;

// H mapping the source points onto the destination points (note the order of
// the arguments): normalised DLT, homogeneous solvers, threshold 1 pixel.
bool EstimateHomography(const std::vector<Eigen::Vector2d>& destination, const std::vector<Eigen::Vector2d>& source,
                        Eigen::Matrix3d& H);

}  // namespace ZELKVision
