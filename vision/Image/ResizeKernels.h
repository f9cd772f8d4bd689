// Raw-pointer kernels of the grey resizers: the 1/2 and 2/3 box downscales and
// the bilinear resampler, each as a plain scalar version and an AVX2 version.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZELKVision {

// Every kernel reads a grey source of srcWidth x srcHeight pixels whose rows lie
// srcPitch bytes apart and writes dstWidth x dstHeight pixels whose rows lie
// dstPitch bytes apart.  Nothing outside either rectangle is read or written, so
// both may be views into larger buffers.  All sizes must be at least 1.  The
// scalar and the AVX2 version of a kernel give the same bytes.
//
// downscaleHalf: requires 2 * dstWidth <= srcWidth and 2 * dstHeight <= srcHeight.
//   d(x, y) = (s(2x, 2y) + s(2x+1, 2y) + s(2x, 2y+1) + s(2x+1, 2y+1)) / 4,
//   truncated; a last odd source column or row is not used.
//
// downscaleTwoThirds: every three source columns (rows) map to two outputs;
//   output 2k takes samples 3k (weight 1) and 3k+2 (weight 2), output 2k+1
//   takes 3k+2 (weight 1) and 3k+3 (weight 2).  With (c1, c2) and (r1, r2) so
//   chosen, S = s(c1,r1) + 2 s(c2,r1) + 2 s(c1,r2) + 4 s(c2,r2) and
//   d = (S * 3641 + 16384) >> 15, which is S / 9 rounded to nearest for every
//   S <= 2295.  A sample index beyond the last column or row (sides 3m + 2 up
//   to 50 need index W or H for their last output) reads the edge pixel.
//
// resizeBilinear: sx = W / w, sy = H / h as doubles; the sample positions are
//   running sums fx += sx, fy += sy starting at 0 (no half-pixel shift), with
//   x0 = floor(fx), ax = fx - x0 and likewise for rows.  In doubles:
//   top = (s(x0+1,y0) - s(x0,y0)) * ax + s(x0,y0), bottom alike on row y0+1,
//   d = trunc((bottom - top) * ay + top).  A neighbour beyond the last column
//   or row reads the edge pixel.
namespace scalar {
void downscaleHalf(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                   int dstWidth, int dstHeight);
void downscaleTwoThirds(const std::uint8_t* src, std::ptrdiff_t srcPitch, int srcWidth, int srcHeight,
                        std::uint8_t* dst, std::ptrdiff_t dstPitch, int dstWidth, int dstHeight);
void resizeBilinear(const std::uint8_t* src, std::ptrdiff_t srcPitch, int srcWidth, int srcHeight, std::uint8_t* dst,
                    std::ptrdiff_t dstPitch, int dstWidth, int dstHeight);
}  // namespace scalar

namespace avx2 {
void downscaleHalf(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                   int dstWidth, int dstHeight);
void downscaleTwoThirds(const std::uint8_t* src, std::ptrdiff_t srcPitch, int srcWidth, int srcHeight,
                        std::uint8_t* dst, std::ptrdiff_t dstPitch, int dstWidth, int dstHeight);
// Builds the column table and the per-row horizontal results once per call, so
// it allocates; may throw std::bad_alloc.  Works in single precision where a
// bound shows the truncated result cannot differ, in double elsewhere.
void resizeBilinear(const std::uint8_t* src, std::ptrdiff_t srcPitch, int srcWidth, int srcHeight, std::uint8_t* dst,
                    std::ptrdiff_t dstPitch, int dstWidth, int dstHeight);
}  // namespace avx2

}  // namespace ZELKVision
