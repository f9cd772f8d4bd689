// ConvolutionFilter<N>: the separable N-tap filter behind GaussianBlur, with its
// double and 16.16 fixed-point paths, and ConvolutionWorkImages, the pair of
// intermediates a caller may lend so that successive blurs reuse one buffer.
#pragma once

#include <cstdint>

#include "Image/Image.h"

namespace ZELKVision {

// Kept by a caller (the image pyramid) across blurs; each path touches only its
// own image, creating it at the source's size on first use.
struct ConvolutionWorkImages {
  DoubleImage mDoubleImage;
  IntImage mIntImage;
};

// One layout per tap count N = 3, 5, 7; r = (N - 1) / 2.  Index j of a kernel
// weighs the sample at offset j - r.
//
// Double path: horizontal pass into a double intermediate at columns
// r ... W - r - 1 of every row, vertical pass into rows and columns
// r ... size - r - 1 of the destination, each pixel the ordered sum over the
// taps truncated toward zero (its low byte stored).  The destination's frame of
// width r is not written.
// Fixed-point path: see ConvolutionKernels.h; the column pass writes rows
// r ... H - r - 1 across the full width.
template <int N>
class ConvolutionFilter {
 public:
  static_assert(N == 3 || N == 5 || N == 7, "3, 5 or 7 taps");
  static constexpr int kTaps = N;
  static constexpr int kRadius = (N - 1) / 2;

  bool mUseFixedPoint = false;
  double mHorizontalKernel[N] = {};
  double mVerticalKernel[N] = {};
  std::int32_t mHorizontalKernelFixed[N] = {};
  std::int32_t mVerticalKernelFixed[N] = {};
  IntImage mIntermediateFixed;
  DoubleImage mIntermediate;
  GrayImage mOutput;

  // Filters src into dst, giving dst the source's size first when it differs.
  // workImages, when not null, lends the intermediate of the chosen path.  An
  // empty source changes nothing.
  void apply(const GrayImage& src, GrayImage& dst, ConvolutionWorkImages* workImages);

  // The two fixed-point passes over the whole image; apply() calls them, rows
  // first, once the intermediate and mOutput have the source's size.
  void convolveRowsFixed(const GrayImage& src);
  void convolveColumnsFixed();

 private:
  void applyDouble(const GrayImage& src, bool interleave);
};

extern template class ConvolutionFilter<3>;
extern template class ConvolutionFilter<5>;
extern template class ConvolutionFilter<7>;

}  // namespace ZELKVision
