// Building the pyramid's levels and scale lists.
#include "Image/ImagePyramid.h"

#include "Common/Log.h"
#include "Common/Profiler.h"
#include "Image/GaussianBlur.h"
#include "Image/Resize.h"

namespace ZELKVision {

namespace {

// trunc(side * ratio); a product outside the int32 range (an absurd ratio)
// counts as too small rather than being converted undefinedly.
std::int32_t scaledSide(std::int32_t side, double ratio) {
  const double v = static_cast<double>(side) * ratio;
  // The negated range also catches NaN, which gives 0. The open bounds admit values such as
  // 2147483647.9, which still truncates into range.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return static_cast<std::int32_t>(v);
}

}  // namespace

bool BuildImagePyramid(const GrayImage& src, std::vector<GrayImage>& levels, std::uint8_t numLevels, double ratio) {
  ZELK_PROFILE_BLOCK("BuildImagePyramid");
  if (src.isEmpty()) return false;
  try {
    levels.reserve(levels.size() + numLevels);
    // Level 0 goes in even when numLevels is 0.
    levels.push_back(src);
    for (int level = 1; level < numLevels; ++level) {
      const GrayImage& last = levels.back();
      const std::int32_t nw = scaledSide(last.mWidth, ratio);
      const std::int32_t nh = scaledSide(last.mHeight, ratio);
      // With ratio 0.5, a 640x480 picture shrinks to 10x7 at level 6; level 7 would be 5x3, so the
      // call returns false and levels 0 to 6 stay in the list.
      if (nw < 5 || nh < 5) {
        ZELK_LOG_VISION("Size is too small");
        return false;
      }
      GrayImage next;
      // ResizeImage picks its path from the destination's size and never sets it, so next must be
      // sized first.
      if (!next.create(Size(static_cast<std::uint32_t>(nw), static_cast<std::uint32_t>(nh)))) return false;
      if (!ResizeImage(last, next)) return false;
      levels.push_back(std::move(next));
    }
  } catch (...) {
    return false;  // the level list could not grow
  }
  return true;
}

bool ImagePyramid::build(const GrayImage& image, bool blur, std::uint8_t kernelSize, double sigma,
                         bool useFixedPoint) {
  mLevels.clear();
  mScales.clear();
  mInvScales.clear();
  try {
    mScales.push_back(1.0);
    mInvScales.push_back(1.0);
    // Ratio 0.5 gives scales 1, 0.5, 0.25 and inverses 1, 2, 4. They are nominal: truncation can
    // shrink a side further, as 15 becomes 7. A build that stops early leaves more scales than
    // levels.
    for (int i = 1; i < mNumLevels; ++i) {
      mScales.push_back(mResizeRatio * mScales.back());
      mInvScales.push_back(mInvScales.back() / mResizeRatio);
    }
  } catch (...) {
    return false;
  }
  if (!blur) return BuildImagePyramid(image, mLevels, mNumLevels, mResizeRatio);
  GrayImage blurred;
  GaussianBlur(image, blurred, kernelSize, sigma, useFixedPoint, &mWorkImages);
  return BuildImagePyramid(blurred, mLevels, mNumLevels, mResizeRatio);
}

}  // namespace ZELKVision
