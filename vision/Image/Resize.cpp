// The Image-level resize paths over the raw kernels of ResizeKernels.h.
#include "Image/Resize.h"

#include <cstdint>

#include "Image/ResizeKernels.h"

namespace ZELKVision {

namespace {

bool usable(const GrayImage& src, const GrayImage& dst) { return !src.isEmpty() && !dst.isEmpty(); }

bool matchesPercent(const GrayImage& src, const GrayImage& dst, std::int32_t percent) {
  // The 64-bit product cannot overflow for a 32-bit side. Division truncates: 50 percent of 101x75
  // is 50x37, and 66 percent of 300 is 198, not 200.
  const std::int64_t w = (static_cast<std::int64_t>(src.mWidth) * percent) / 100;
  const std::int64_t h = (static_cast<std::int64_t>(src.mHeight) * percent) / 100;
  return dst.mWidth == w && dst.mHeight == h;
}

}  // namespace

bool ResizeBilinear(const GrayImage& src, GrayImage& dst) {
  if (!usable(src, dst)) return false;
  try {
    avx2::resizeBilinear(src.values(), src.mStride, src.mWidth, src.mHeight, dst.values(), dst.mStride, dst.mWidth,
                         dst.mHeight);
  } catch (...) {
    return false;  // the column tables could not be allocated
  }
  return true;
}

bool DownscaleHalf(const GrayImage& src, GrayImage& dst) {
  if (!usable(src, dst)) return false;
  // Every 2x2 block read must exist in the source.
  if (static_cast<std::int64_t>(dst.mWidth) * 2 > src.mWidth ||
      static_cast<std::int64_t>(dst.mHeight) * 2 > src.mHeight) {
    return false;
  }
  avx2::downscaleHalf(src.values(), src.mStride, dst.values(), dst.mStride, dst.mWidth, dst.mHeight);
  return true;
}

bool DownscaleTwoThirds(const GrayImage& src, GrayImage& dst) {
  // The kernel clamps samples past the edge to the last row or column, so the two sizes are not
  // compared here.
  if (!usable(src, dst) || src.mHeight < 3) return false;
  avx2::downscaleTwoThirds(src.values(), src.mStride, src.mWidth, src.mHeight, dst.values(), dst.mStride, dst.mWidth,
                           dst.mHeight);
  return true;
}

bool DownscaleThreeQuarters(const GrayImage& src, GrayImage& dst) { return ResizeBilinear(src, dst); }

bool ResizeImage(const GrayImage& src, GrayImage& dst) {
  // Small sizes can match several percentages: 2x2 to 1x1 fits all three, and the first test wins.
  // A pyramid ratio of 0.5 lands here, since trunc(side * 0.5) equals side * 50 / 100.
  if (matchesPercent(src, dst, 50)) return DownscaleHalf(src, dst);
  if (matchesPercent(src, dst, 66)) return DownscaleTwoThirds(src, dst);
  if (matchesPercent(src, dst, 75)) return DownscaleThreeQuarters(src, dst);
  return ResizeBilinear(src, dst);
}

}  // namespace ZELKVision
