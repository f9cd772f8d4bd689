// Plain per-pixel versions of the resize kernels: the reference the AVX2
// kernels are compared against, written as directly as the pixel rules read.
#include "Image/ResizeKernels.h"

#include <algorithm>
#include <cmath>

// The reference stays plain scalar code: left to itself the compiler would
// vectorise some loops, and the twin would no longer show what the hand-written
// kernels gain.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize")
#endif

namespace ZELKVision {
namespace scalar {

void downscaleHalf(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                   int dstWidth, int dstHeight) {
  for (int y = 0; y < dstHeight; ++y) {
    const std::uint8_t* s0 = src + static_cast<std::ptrdiff_t>(2 * y) * srcPitch;
    const std::uint8_t* s1 = s0 + srcPitch;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    for (int x = 0; x < dstWidth; ++x) {
      const int sum = s0[2 * x] + s0[2 * x + 1] + s1[2 * x] + s1[2 * x + 1];
      d[x] = static_cast<std::uint8_t>(sum / 4);
    }
  }
}

namespace {

// The two sample indices of output index i (weight 1, weight 2), clamped to the
// last source index.
inline void twoThirdsTaps(int i, int last, int& first, int& second) {
  const int k = i / 2;
  if ((i & 1) == 0) {
    first = 3 * k;
    second = 3 * k + 2;
  } else {
    first = 3 * k + 2;
    second = 3 * k + 3;
  }
  first = std::min(first, last);
  second = std::min(second, last);
}

}  // namespace

void downscaleTwoThirds(const std::uint8_t* src, std::ptrdiff_t srcPitch, int srcWidth, int srcHeight,
                        std::uint8_t* dst, std::ptrdiff_t dstPitch, int dstWidth, int dstHeight) {
  for (int y = 0; y < dstHeight; ++y) {
    int r1 = 0;
    int r2 = 0;
    twoThirdsTaps(y, srcHeight - 1, r1, r2);
    const std::uint8_t* row1 = src + static_cast<std::ptrdiff_t>(r1) * srcPitch;
    const std::uint8_t* row2 = src + static_cast<std::ptrdiff_t>(r2) * srcPitch;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    for (int x = 0; x < dstWidth; ++x) {
      int c1 = 0;
      int c2 = 0;
      twoThirdsTaps(x, srcWidth - 1, c1, c2);
      const int sum = row1[c1] + 2 * row1[c2] + 2 * row2[c1] + 4 * row2[c2];
      d[x] = static_cast<std::uint8_t>((sum * 3641 + 16384) >> 15);
    }
  }
}

void resizeBilinear(const std::uint8_t* src, std::ptrdiff_t srcPitch, int srcWidth, int srcHeight, std::uint8_t* dst,
                    std::ptrdiff_t dstPitch, int dstWidth, int dstHeight) {
  const double sx = static_cast<double>(srcWidth) / static_cast<double>(dstWidth);
  const double sy = static_cast<double>(srcHeight) / static_cast<double>(dstHeight);
  const int lastX = srcWidth - 1;
  const int lastY = srcHeight - 1;
  double fy = 0.0;
  for (int y = 0; y < dstHeight; ++y) {
    const int y0 = static_cast<int>(std::floor(fy));
    const double ay = fy - y0;
    const int ya = std::min(y0, lastY);
    const int yb = std::min(y0 + 1, lastY);
    const std::uint8_t* rowA = src + static_cast<std::ptrdiff_t>(ya) * srcPitch;
    const std::uint8_t* rowB = src + static_cast<std::ptrdiff_t>(yb) * srcPitch;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    double fx = 0.0;
    for (int x = 0; x < dstWidth; ++x) {
      const int x0 = static_cast<int>(std::floor(fx));
      const double ax = fx - x0;
      fx += sx;
      const int xa = std::min(x0, lastX);
      const int xb = std::min(x0 + 1, lastX);
      const double top = (static_cast<double>(rowA[xb]) - static_cast<double>(rowA[xa])) * ax + rowA[xa];
      const double bottom = (static_cast<double>(rowB[xb]) - static_cast<double>(rowB[xa])) * ax + rowB[xa];
      d[x] = static_cast<std::uint8_t>(static_cast<int>((bottom - top) * ay + top));
    }
    fy += sy;
  }
}

}  // namespace scalar
}  // namespace ZELKVision
