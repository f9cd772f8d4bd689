// Scalar ORB kernels: the definition of the disc moments, the atan2
// approximation and the pair comparisons.
#include "Feature/OrbKernels.h"

#include <cmath>

namespace ZELKVision {
namespace orb {
namespace scalar {

// Does the scalar arithmetic behind the patch angle and the descriptor bits. Moments are summed as
// integers, pairing the rows at equal distance below and above the centre so that one pass yields
// both sums. The arctangent turns two such sums into an angle, and the comparisons read pixels at
// points already rotated by the caller. No bounds are checked here, so the centre must lie far
// enough inside the image.
void orientationMoments(const std::uint8_t* centre, std::ptrdiff_t rowBytes, const std::int32_t* umax,
                        std::int32_t& m10, std::int32_t& m01) {
  std::int32_t sumX = 0;
  std::int32_t sumY = 0;
  for (std::int32_t u = -kHalfPatchSize; u <= kHalfPatchSize; ++u) sumX += u * centre[u];
  for (std::int32_t v = 1; v <= kHalfPatchSize; ++v) {
    const std::uint8_t* below = centre + v * rowBytes;
    const std::uint8_t* above = centre - v * rowBytes;
    std::int32_t rowDifference = 0;
    const std::int32_t d = umax[v];
    for (std::int32_t u = -d; u <= d; ++u) {
      const std::int32_t b = below[u];
      const std::int32_t a = above[u];
      sumX += u * (b + a);
      rowDifference += b - a;
    }
    sumY += v * rowDifference;
  }
  m10 = sumX;
  m01 = sumY;
}

}  // namespace scalar

float fastAtan2(float y, float x) {
  // Without this exit, 0 / 0 would make the result NaN.
  if (x == 0.0f && y == 0.0f) return 0.0f;
  const float ax = std::fabs(x);
  const float ay = std::fabs(y);
  const float a = ax < ay ? ax / ay : ay / ax;
  const float q = a * a;
  float r = ((0.15931422f - 0.046496473f * q) * q - 0.32762277f) * q * a + a;
  // The swap must come before the x reflection: y = 2, x = -1 gives 0.4637, then 1.1071, then
  // 2.0345.
  if (ay > ax) r = 1.5707964f - r;
  if (x < 0.0f) r = 3.1415927f - r;
  if (y < 0.0f) r = -r;
  return r;
}

void comparePairs(const std::uint8_t* centre, std::ptrdiff_t stride, const Point2i* points, std::uint8_t* out) {
  for (int i = 0; i < 32; ++i) {
    unsigned bits = 0;
    for (int j = 0; j < 8; ++j) {
      const Point2i& p = points[2 * (8 * i + j)];
      const Point2i& q = points[2 * (8 * i + j) + 1];
      const std::uint8_t first = centre[p.y * stride + p.x];
      const std::uint8_t second = centre[q.y * stride + q.x];
      // Equal pixels give 0. For i = 1 and j = 2 the pair is points 20 and 21.
      bits |= static_cast<unsigned>(first < second) << j;
    }
    out[i] = static_cast<std::uint8_t>(bits);
  }
}

}  // namespace orb
}  // namespace ZELKVision
