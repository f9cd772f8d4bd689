// Plain per-pixel versions of the convolution passes: the reference the AVX2
// passes are compared against.
#include "Image/ConvolutionKernels.h"

// The reference stays plain scalar code: left to itself the compiler would
// vectorise some loops, and the twin would no longer show what the hand-written
// kernels gain.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize")
#endif

namespace ZELKVision {
namespace scalar {

namespace {

bool supportedTaps(int taps) { return taps == 3 || taps == 5 || taps == 7; }

// Wrapping 32-bit arithmetic: the vector lanes wrap, and so must the reference.
inline std::int32_t wrapMulAdd(std::int32_t acc, std::int32_t a, std::int32_t b) {
  // Signed overflow would be undefined behaviour, so the product and sum are formed as unsigned
  // values modulo 2^32 and converted back: 2147483647 + 1 * 1 gives -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(acc) +
                                   static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace

void convolveRowsFixed(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::int32_t* dst, std::ptrdiff_t dstPitch,
                       int width, int rows, const std::int32_t* kernel, int taps) {
  if (!supportedTaps(taps)) return;
  const int r = (taps - 1) / 2;
  int zeroBegin = 0;
  int zeroEnd = 0;
  // The range depends only on width and taps, so one computation serves all rows. With width 35
  // and 5 taps, one block puts c at 30, and the range is [33, 34): column 33 becomes 0 while
  // column 34 keeps its old value.
  fixedRowZeroRange(width, taps, zeroBegin, zeroEnd);
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
    std::int32_t* t = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    for (int x = r; x < width - r; ++x) {
      std::int32_t sum = 0;
      for (int j = 0; j < taps; ++j) sum = wrapMulAdd(sum, kernel[j], s[x - r + j]);
      // The shift rounds down. Weights 16384, 32768, 16384 over pixels 10, 20, 31 sum to 1327104,
      // which is 20.25 in 16.16 and is stored as 20.
      t[x] = sum >> 16;
    }
    // The range never begins below width - r, so no computed column is overwritten here.
    for (int x = zeroBegin; x < zeroEnd; ++x) t[x] = 0;
  }
}

void convolveColumnsFixed(const std::int32_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst,
                          std::ptrdiff_t dstPitch, int width, int rows, const std::int32_t* kernel, int taps) {
  if (!supportedTaps(taps)) return;
  for (int y = 0; y < rows; ++y) {
    const std::int32_t* t = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    for (int x = 0; x < width; ++x) {
      std::int32_t sum = 0;
      // t is the top row of the window, not its centre, so src must hold 2r more rows than are
      // produced.
      for (int j = 0; j < taps; ++j) sum = wrapMulAdd(sum, kernel[j], t[static_cast<std::ptrdiff_t>(j) * srcPitch + x]);
      // 32768 is one half in 16.16, so 20.5 becomes 21 after the shift. Going through wrapMulAdd
      // lets this addition wrap like the others.
      sum = wrapMulAdd(sum, 32768, 1);
      d[x] = static_cast<std::uint8_t>(sum >> 16);
    }
  }
}

void convolveRowsDouble(const std::uint8_t* src, std::ptrdiff_t srcPitch, double* dst, std::ptrdiff_t dstPitch,
                        int width, int rows, const double* kernel, int taps) {
  if (!supportedTaps(taps)) return;
  const int r = (taps - 1) / 2;
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
    double* t = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    for (int x = r; x < width - r; ++x) {
      double sum = 0.0;
      // Keep the tap order and the separate product: another grouping can change the last bit of
      // the sum, and with it a byte truncated near a whole number.
      for (int j = 0; j < taps; ++j) sum += static_cast<double>(s[x - r + j]) * kernel[j];
      t[x] = sum;
    }
  }
}

void convolveColumnsDouble(const double* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                           int width, int rows, const double* kernel, int taps) {
  if (!supportedTaps(taps)) return;
  const int r = (taps - 1) / 2;
  for (int y = 0; y < rows; ++y) {
    const double* t = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    for (int x = r; x < width - r; ++x) {
      double sum = 0.0;
      for (int j = 0; j < taps; ++j) sum += t[static_cast<std::ptrdiff_t>(j) * srcPitch + x] * kernel[j];
      // Going through int32 keeps the low byte defined for sums outside 0 to 255: 300.7 becomes
      // 300 and is stored as 44.
      d[x] = static_cast<std::uint8_t>(truncateToInt32(sum));
    }
  }
}

void convolveDouble(const std::uint8_t* src, std::ptrdiff_t srcPitch, double* inter, std::ptrdiff_t interPitch,
                    std::uint8_t* dst, std::ptrdiff_t dstPitch, int width, int height, const double* horizontalKernel,
                    const double* verticalKernel, int taps) {
  if (!supportedTaps(taps)) return;
  const int r = (taps - 1) / 2;
  // The intermediate is complete before the first destination write, so dst may be src itself.
  convolveRowsDouble(src, srcPitch, inter, interPitch, width, height, horizontalKernel, taps);
  if (height > 2 * r) {
    // The intermediate is passed from row 0 but the destination from row r, which centres the
    // window. With height 10 and 5 taps, six rows are written, 2 to 7.
    convolveColumnsDouble(inter, interPitch, dst + static_cast<std::ptrdiff_t>(r) * dstPitch, dstPitch, width,
                          height - 2 * r, verticalKernel, taps);
  }
}

}  // namespace scalar
}  // namespace ZELKVision
