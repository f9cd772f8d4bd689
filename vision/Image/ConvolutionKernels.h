// Raw-pointer passes of the separable Gaussian filter for 3, 5 or 7 taps: the
// 16.16 fixed-point row and column passes and the double-precision ones, each
// as a plain scalar version and an AVX2 version that give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZELKVision {

// N = taps (3, 5 or 7; any other count does nothing), r = (N - 1) / 2, k[j]
// weighs the sample at offset j - r.  Pitches count elements of the pointed-to
// type.  `rows` is the number of rows to produce; a column pass reads, for its
// output row i, the input rows i ... i + 2r counted from `src` (so pass the
// intermediate row y - r for output row y).  Nothing outside the rectangles
// named here is read or written.
//
// convolveRowsFixed: for each row and r <= x < W - r,
//   T(x) = (k[0] s(x - r) + ... + k[N-1] s(x + r)) >> 16 (arithmetic shift, so
//   the horizontal result is truncated downward).  The block structure of the
//   row pass is part of its result: with s = 32 - 2r output columns per block
//   and blocks taken while more than 32 + r source columns remain, the 2r
//   entries from the column c = r + blocks * s on, clipped to the row, end as 0
//   unless they are computed columns (x < W - r).  Other columns x < r and
//   x >= W - r keep what they held.
//
// convolveColumnsFixed: for every column 0 <= x < W (the full width),
//   d(x) = low 8 bits of ((k[0] T(x, i) + ... + k[N-1] T(x, i + 2r) + 32768) >> 16),
//   rounded to nearest with halves upward and not saturated.
//
// All fixed-point products and sums wrap as 32-bit two's-complement values
// (they never do for 8-bit pixels and weights summing to at most 65536).
//
// convolveRowsDouble: for each row and r <= x < W - r,
//   T(x) = ((0.0 + s(x - r) k[0]) + s(x - r + 1) k[1]) + ... , each product
//   rounded before it is added, in this order.  Other columns are not written.
//
// convolveColumnsDouble: for r <= x < W - r, S is the same ordered sum over the
//   input rows i ... i + 2r and d(x) = low 8 bits of S truncated toward zero to
//   int32 (a value outside the int32 range, or NaN, gives INT32_MIN as the x86
//   conversion does, so its low byte 0).  Columns x < r and x >= W - r are not
//   written.
//
// convolveDouble: both double passes of one blur over a whole image of
//   `height` rows: the horizontal pass into `inter` (every row), then the
//   vertical pass from it into destination rows r ... height - r - 1, each
//   exactly as the two passes above define them.  The AVX2 version runs them
//   band by band; the source rows of a band are read before any destination
//   row at or below them is written, so dst may be src itself (same pitch), but
//   not otherwise overlap it.  It may allocate scratch; where that fails it
//   runs the plain passes band by band instead.
namespace scalar {
void convolveRowsFixed(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::int32_t* dst, std::ptrdiff_t dstPitch,
                       int width, int rows, const std::int32_t* kernel, int taps);
void convolveColumnsFixed(const std::int32_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst,
                          std::ptrdiff_t dstPitch, int width, int rows, const std::int32_t* kernel, int taps);
void convolveRowsDouble(const std::uint8_t* src, std::ptrdiff_t srcPitch, double* dst, std::ptrdiff_t dstPitch,
                        int width, int rows, const double* kernel, int taps);
void convolveColumnsDouble(const double* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                           int width, int rows, const double* kernel, int taps);
void convolveDouble(const std::uint8_t* src, std::ptrdiff_t srcPitch, double* inter, std::ptrdiff_t interPitch,
                    std::uint8_t* dst, std::ptrdiff_t dstPitch, int width, int height, const double* horizontalKernel,
                    const double* verticalKernel, int taps);
}  // namespace scalar

namespace avx2 {
void convolveRowsFixed(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::int32_t* dst, std::ptrdiff_t dstPitch,
                       int width, int rows, const std::int32_t* kernel, int taps);
void convolveColumnsFixed(const std::int32_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst,
                          std::ptrdiff_t dstPitch, int width, int rows, const std::int32_t* kernel, int taps);
void convolveRowsDouble(const std::uint8_t* src, std::ptrdiff_t srcPitch, double* dst, std::ptrdiff_t dstPitch,
                        int width, int rows, const double* kernel, int taps);
void convolveColumnsDouble(const double* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                           int width, int rows, const double* kernel, int taps);
void convolveDouble(const std::uint8_t* src, std::ptrdiff_t srcPitch, double* inter, std::ptrdiff_t interPitch,
                    std::uint8_t* dst, std::ptrdiff_t dstPitch, int width, int height, const double* horizontalKernel,
                    const double* verticalKernel, int taps);
}  // namespace avx2

// Where the fixed-point row pass leaves zeros after its vector blocks: the
// half-open column range [begin, end) of entries that end as 0 (empty when
// begin >= end).  Shared by both versions so that they agree by construction.
inline void fixedRowZeroRange(int width, int taps, int& begin, int& end) {
  const int r = (taps - 1) / 2;
  const int step = 32 - 2 * r;
  const int blocks = width > 32 + r ? (width - 33 - r) / step + 1 : 0;
  const int c = r + blocks * step;
  begin = c > width - r ? c : width - r;
  end = c + 2 * r < width ? c + 2 * r : width;
}

// Truncation of a double toward zero to int32 with the x86 rule for values
// that do not fit (INT32_MIN), so that scalar code never meets undefined
// behaviour and matches the vector conversion.
inline std::int32_t truncateToInt32(double v) {
  if (v > -2147483649.0 && v < 2147483648.0) return static_cast<std::int32_t>(v);
  return INT32_MIN;
}

}  // namespace ZELKVision
