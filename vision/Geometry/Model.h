// Model: the interface of an estimation model that a robust estimator can
// drive (estimate from a sample, evaluate residuals, refine on inliers, test a
// sample), and the records of point correspondences and their residuals.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include <Eigen/Core>

namespace ZELKVision {

// Entry i of mSource and mDestination form one correspondence.
template <typename T>
struct PointCorrespondences {
  std::vector<Eigen::Matrix<T, 2, 1>> mSource;
  std::vector<Eigen::Matrix<T, 2, 1>> mDestination;
};

// Destination minus the projected source.
template <typename T>
struct Residual {
  T dx = 0;
  T dy = 0;
  T squaredError = std::numeric_limits<T>::max();
  bool inlier = false;
};

template <typename T>
struct ModelEvaluation {
  std::vector<Residual<T>> residuals;  // one per correspondence
  T meanError = 0;                     // sqrt(mean squared error of the inliers), 0 without inliers
  std::vector<std::size_t> inliers;    // indices of the inliers, in evaluation order
};

// DataT the correspondence record, ValueT the scalar type, kSampleSize the
// minimal sample, ModelT the model (a 3 x 3 matrix for homographies).
template <typename DataT, typename ValueT, std::size_t kSampleSize, typename ModelT>
class Model {
 public:
  static constexpr std::size_t kMinimalSample = kSampleSize;
  using Indices = std::vector<std::size_t>;

  // Estimates from the indexed correspondences (all of them when the list is
  // empty); false when they do not determine a model.
  virtual bool estimate(ModelT& model, const DataT& data, const Indices& indices) = 0;
  virtual ModelEvaluation<ValueT> evaluate(const DataT& data, const ModelT& model, const Indices& indices) const = 0;
  // Re-estimates on the evaluation's inliers; on success the evaluation is
  // replaced by that of the new model over all correspondences.
  virtual ModelT refine(ModelEvaluation<ValueT>& evaluation, const DataT& data, const ModelT& model) = 0;
  virtual bool isGoodSample(const DataT& data, const Indices& sample) const = 0;

  virtual ~Model() = default;
};

}  // namespace ZELKVision
