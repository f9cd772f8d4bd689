// The two paths of the separable filter over Images; the arithmetic lives in
// the raw-pointer passes of ConvolutionKernels.h.
#include "Image/ConvolutionFilter.h"

#include "Common/Log.h"
#include "Image/ConvolutionKernels.h"

namespace ZELKVision {

namespace {

template <typename A, typename B>
bool sameSize(const Image<A>& a, const Image<B>& b) {
  return a.mWidth == b.mWidth && a.mHeight == b.mHeight;
}

}  // namespace

template <int N>
void ConvolutionFilter<N>::apply(const GrayImage& src, GrayImage& dst, ConvolutionWorkImages* workImages) {
  if (src.isEmpty()) {
    ZELK_LOG_VISION("Convolution filter: Input image is empty.");
    return;
  }
  if (!sameSize(dst, src)) {
    // Resizing a vector that the source also uses could move the source's
    // pixels under it; such a destination gets a buffer of its own instead.
    if (dst.sharesBufferWith(src)) dst.release();
    if (!dst.resize(src.size())) return;
  }
  mOutput = dst;
  // Rows may be interleaved unless the destination overlaps the source at a
  // different place (then every source row must be read before any write).
  const bool interleave = !dst.sharesBufferWith(src) || (dst.mData == src.mData && dst.mStride == src.mStride);

  if (mUseFixedPoint) {
    IntImage& intermediate = workImages != nullptr ? workImages->mIntImage : mIntermediateFixed;
    if (!intermediate.resize(src.size())) return;
    if (&intermediate != &mIntermediateFixed) mIntermediateFixed = intermediate;
    convolveRowsFixed(src);
    convolveColumnsFixed();
  } else {
    DoubleImage& intermediate = workImages != nullptr ? workImages->mDoubleImage : mIntermediate;
    if (!intermediate.resize(src.size())) return;
    if (&intermediate != &mIntermediate) mIntermediate = intermediate;
    applyDouble(src, interleave);
  }
}

template <int N>
void ConvolutionFilter<N>::applyDouble(const GrayImage& src, bool interleave) {
  if (!sameSize(mIntermediate, src) || !sameSize(mOutput, src)) return;
  const int width = src.mWidth;
  const int height = src.mHeight;
  const std::uint8_t* s = src.values();
  const std::ptrdiff_t sp = src.mStride;
  double* t = mIntermediate.values();
  const std::ptrdiff_t tp = mIntermediate.mStride;
  std::uint8_t* d = mOutput.values();
  const std::ptrdiff_t dp = mOutput.mStride;
  constexpr int r = kRadius;

  if (!interleave) {
    avx2::convolveRowsDouble(s, sp, t, tp, width, height, mHorizontalKernel, N);
    if (height > 2 * r) {
      avx2::convolveColumnsDouble(t, tp, d + r * dp, dp, width, height - 2 * r, mVerticalKernel, N);
    }
    return;
  }
  avx2::convolveDouble(s, sp, t, tp, d, dp, width, height, mHorizontalKernel, mVerticalKernel, N);
}

template <int N>
void ConvolutionFilter<N>::convolveRowsFixed(const GrayImage& src) {
  if (src.isEmpty() || !sameSize(mIntermediateFixed, src)) return;
  avx2::convolveRowsFixed(src.values(), src.mStride, mIntermediateFixed.values(), mIntermediateFixed.mStride,
                          src.mWidth, src.mHeight, mHorizontalKernelFixed, N);
}

template <int N>
void ConvolutionFilter<N>::convolveColumnsFixed() {
  if (mOutput.isEmpty() || !sameSize(mIntermediateFixed, mOutput)) return;
  constexpr int r = kRadius;
  const int height = mOutput.mHeight;
  if (height <= 2 * r) return;
  const std::ptrdiff_t dp = mOutput.mStride;
  avx2::convolveColumnsFixed(mIntermediateFixed.values(), mIntermediateFixed.mStride, mOutput.values() + r * dp, dp,
                             mOutput.mWidth, height - 2 * r, mVerticalKernelFixed, N);
}

template class ConvolutionFilter<3>;
template class ConvolutionFilter<5>;
template class ConvolutionFilter<7>;

}  // namespace ZELKVision
