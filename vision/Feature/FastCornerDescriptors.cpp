// FastCornerDetector::computeDescriptors: one ORB descriptor per pyramid level
// for every keypoint (parallel loop), then the removal of keypoints without.
#include "Feature/FastCornerDetector.h"

#include <omp.h>

#include <algorithm>
#include <cstddef>

#include "Feature/OrbDescriptorExtractor.h"
#include "Image/ImagePyramid.h"

namespace ZELKVision {
namespace {

bool levelPoint(double scale, const Eigen::Vector2d& levelZero, Point2i& out) {
  const double x = scale * levelZero.x();
  const double y = scale * levelZero.y();
  if (!(x > -2147483649.0 && x < 2147483648.0 && y > -2147483649.0 && y < 2147483648.0)) return false;
  out = Point2i(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
  return true;
}

}  // namespace

void FastCornerDetector::computeDescriptors(const ImagePyramid& pyramid) {
  const OrbDescriptorExtractor* extractor = mOrbExtractor.get();
  const std::size_t levels = std::min(pyramid.mLevels.size(), pyramid.mScales.size());
  const std::int64_t count = static_cast<std::int64_t>(mKeyPoints.size());

  if (mConfig.numThreads >= 1) omp_set_num_threads(mConfig.numThreads);
  // Static schedule: one contiguous block of keypoints per thread; each
  // iteration writes only its own keypoint, so the result does not depend on
  // the thread count.
#pragma omp parallel for schedule(static)
  for (std::int64_t i = 0; i < count; ++i) {
    KeyPoint& kp = mKeyPoints[static_cast<std::size_t>(i)];
    if (kp.level < 0) continue;
    try {
      const bool precomputed = extractor != nullptr && !extractor->rotatedPatterns.empty();
      for (std::int32_t l = 0; l <= kp.level; ++l) {
        const std::size_t at = static_cast<std::size_t>(l);
        const double scale = l == 0 ? 1.0 : (at < levels ? pyramid.mScales[at] : 0.0);
        OrbDescriptor descriptor;
        Point2i point;
        bool ok = extractor != nullptr && at < levels && levelPoint(scale, kp.levelZeroPosition, point);
        if (ok) {
          const GrayImage& image = pyramid.mLevels[at];
          ok = precomputed ? extractor->computeDescriptorPrecomputed(image, point, descriptor)
                           : extractor->computeDescriptor(image, point, descriptor);
        }
        if (!ok) {
          kp.level = static_cast<std::int8_t>(l);
          break;
        }
        kp.descriptors.push_back(descriptor);
      }
    } catch (...) {
      // Out of memory for a descriptor: the keypoint is dropped below.
      kp.descriptors.clear();
    }
  }

  mKeyPoints.erase(std::remove_if(mKeyPoints.begin(), mKeyPoints.end(),
                                  [](const KeyPoint& kp) { return kp.descriptors.empty(); }),
                   mKeyPoints.end());
}

}  // namespace ZELKVision
