// ORB kernels on raw 8-bit pixels: the intensity-centroid moments over the
// radius-15 disc (scalar and SSSE3 twins), the float atan2 approximation that
// turns them into the patch angle, and the 256 steered-BRIEF comparisons.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image/Point2i.h"

namespace ZELKVision {
namespace orb {

constexpr std::int32_t kHalfPatchSize = 15;

// Moments of the disc around `centre`, with I(u, v) the byte at
// centre + v * rowBytes + u (rows grow downward) and umax[v] the half-width of
// the disc on row v (v = 0 to 15):
//   m10 = sum_u u I(u, 0) + sum_{v=1..15} sum_{|u| <= umax[v]} u (I(u, v) + I(u, -v))
//   m01 =                  sum_{v=1..15} sum_{|u| <= umax[v]} v (I(u, v) - I(u, -v))
// Row 0 always spans u = -15 to 15.  Exact integer sums; the kernel reads
// columns -15 to 15 of rows -15 to 15 only, so the centre must lie 15 pixels
// inside its image.  umax[v] must lie in 0 to 15.
namespace scalar {
void orientationMoments(const std::uint8_t* centre, std::ptrdiff_t rowBytes, const std::int32_t* umax,
                        std::int32_t& m10, std::int32_t& m01);
}  // namespace scalar

// The same sums with 16-pixel SSSE3 loads (columns -15..0 and 0..15 of each
// row), masked to the disc row by row, in 16-bit lanes widened to 32 bits.
namespace ssse3 {
void orientationMoments(const std::uint8_t* centre, std::ptrdiff_t rowBytes, const std::int32_t* umax,
                        std::int32_t& m10, std::int32_t& m01);
}  // namespace ssse3

// The float approximation of atan2(y, x) used for the patch angle: with
// a = min(|x|, |y|) / max(|x|, |y|) and q = a * a,
//   r = ((0.15931422 - 0.046496473 q) q - 0.32762277) q a + a,
// then r = 1.5707964 - r when |y| > |x|, r = 3.1415927 - r when x < 0 and
// r = -r when y < 0, all in single precision.  (0, 0) gives 0.  The result
// lies in [-pi, pi]; y = 0 with x < 0 gives +3.1415927.
float fastAtan2(float y, float x);

// Pixel comparisons of steered BRIEF: bit j of out[i] is 1 exactly when the
// byte at centre + p.y * stride + p.x of point 2k is below that of point
// 2k + 1, k = 8i + j, for the 512 points.  out must have 32 bytes; every point
// must address a pixel of the image.
void comparePairs(const std::uint8_t* centre, std::ptrdiff_t stride, const Point2i* points, std::uint8_t* out);

}  // namespace orb
}  // namespace ZELKVision
