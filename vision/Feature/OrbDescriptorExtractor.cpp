// OrbDescriptorExtractor: disc table, rotated patterns, orientation and the
// two ways of steering the pattern.
#include "Feature/OrbDescriptorExtractor.h"

#include <cmath>
#include <cstddef>

#include "Common/Log.h"
#include "Feature/OrbKernels.h"
#include "Feature/OrbPattern.h"

namespace ZELKVision {
namespace {

// Prepares the disc half-widths and, on request, the rotated point table, then turns an image
// point into an angle and 256 comparison bits. Both descriptor paths test the border, derive the
// angle from the disc moments and pass rotated points to the same comparison kernel. They differ
// in rotating by the exact angle on each call or looking the points up by whole degree. This
// address helper checks no bounds, so it must be reached only after a border or disc test.
const std::uint8_t* pixelAt(const GrayImage& image, const Point2i& point) {
  return reinterpret_cast<const std::uint8_t*>(image.mData) +
         static_cast<std::ptrdiff_t>(point.y) * static_cast<std::ptrdiff_t>(image.mStride) + point.x;
}

}  // namespace

OrbDescriptorExtractor::OrbDescriptorExtractor(bool precomputeRotations) { buildRotatedPatterns(precomputeRotations); }

// Empty map used when no table is held, so that find and end return iterators of the same
// container and can be compared.
const RotatedPatternTable::Map RotatedPatternTable::kNone;

namespace {

// The 360 rotated copies of the pattern, built once per process.
std::shared_ptr<const RotatedPatternTable::Map> sharedRotatedPatterns() {
  // A function-local static is initialised once, even when several threads arrive together; later
  // calls return the same table.
  static const std::shared_ptr<const RotatedPatternTable::Map> table = [] {
    auto map = std::make_shared<RotatedPatternTable::Map>();
    map->reserve(360);
    for (std::int32_t degrees = 0; degrees < 360; ++degrees) {
      const float angle = static_cast<float>(degrees) * 3.1415927f / 180.0f;
      const float c = std::cos(angle);
      const float s = std::sin(angle);
      std::vector<Point2i>& points = (*map)[degrees];
      points.reserve(kOrbPatternPoints);
      for (std::size_t i = 0; i < kOrbPatternPoints; ++i) {
        const float x = kOrbBitPattern31[2 * i];
        const float y = kOrbBitPattern31[2 * i + 1];
        // Products in float, 0.5 added in double, then cut toward zero.
        const float rx = x * c - y * s;
        const float ry = x * s + y * c;
        // The cut toward zero treats signs differently: 2.7 becomes 3, but -2.7 becomes -2.
        // Another rounding would move points and change descriptor bits.
        points.emplace_back(static_cast<std::int32_t>(static_cast<double>(rx) + 0.5),
                            static_cast<std::int32_t>(static_cast<double>(ry) + 0.5));
      }
    }
    return std::shared_ptr<const RotatedPatternTable::Map>(std::move(map));
  }();
  return table;
}

}  // namespace

void OrbDescriptorExtractor::buildRotatedPatterns(bool precomputeRotations) {
  constexpr std::int32_t halfPatch = orb::kHalfPatchSize;
  const float diagonal = static_cast<float>(halfPatch) * std::sqrt(2.0f) / 2.0f;
  // For radius 15 the diagonal is about 10.6, so both limits are 11: the circle formula fills rows
  // 0 to 11, and the mirror step then writes rows 15 down to 11.
  const std::int32_t vmax = static_cast<std::int32_t>(std::floor(diagonal + 1.0f));
  const std::int32_t vmin = static_cast<std::int32_t>(std::ceil(diagonal));

  umax.fill(0);
  for (std::int32_t v = 0; v <= vmax; ++v) {
    umax[v] = static_cast<std::int32_t>(std::lround(std::sqrt(static_cast<double>(halfPatch * halfPatch - v * v))));
  }
  // Mirror the upper octant so that the disc is symmetric in u and v.
  for (std::int32_t v = halfPatch, k = 0; v >= vmin; --v) {
    while (k + 1 < static_cast<std::int32_t>(umax.size()) && umax[k] == umax[k + 1]) ++k;
    // Here k is the last row of a run of equal widths. Rows 0 to 3 hold 15, so umax[15] becomes 3;
    // rows 4 to 6 hold 14, so umax[14] becomes 6.
    umax[v] = k;
    ++k;
  }

  // Drops only this extractor's reference, so a call with the flag off leaves it without a table
  // while other holders keep theirs.
  rotatedPatterns.clear();
  if (precomputeRotations) rotatedPatterns.share(sharedRotatedPatterns());
}

float OrbDescriptorExtractor::computeOrientation(const GrayImage& image, const Point2i& point) const {
  const std::int32_t r = orb::kHalfPatchSize;
  if (image.isEmpty() || !image.isInside(point, Point2i(r, r))) return 0.0f;
  std::int32_t m10 = 0;
  std::int32_t m01 = 0;
  orb::ssse3::orientationMoments(pixelAt(image, point), static_cast<std::ptrdiff_t>(image.mRowBytes), umax.data(), m10,
                                 m01);
  return orb::fastAtan2(static_cast<float>(m01), static_cast<float>(m10));
}

bool OrbDescriptorExtractor::outsideBorder(const GrayImage& image, const Point2i& point) const {
  return image.isEmpty() || !image.isInside(point, Point2i(kBorder, kBorder));
}

bool OrbDescriptorExtractor::computeDescriptor(const GrayImage& image, const Point2i& point,
                                               OrbDescriptor& out) const {
  // Must precede any pixel access; the 18-pixel margin also covers the 15 pixels that the
  // orientation needs.
  if (outsideBorder(image, point)) return false;
  const float angle = computeOrientation(image, point);
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  Point2i rotated[kOrbPatternPoints];
  for (std::size_t i = 0; i < kOrbPatternPoints; ++i) {
    const float x = kOrbBitPattern31[2 * i];
    const float y = kOrbBitPattern31[2 * i + 1];
    rotated[i] = Point2i(static_cast<std::int32_t>(x * c - y * s + 0.5f), static_cast<std::int32_t>(x * s + y * c + 0.5f));
  }
  orb::comparePairs(pixelAt(image, point), static_cast<std::ptrdiff_t>(image.mStride), rotated, out.data());
  return true;
}

std::int32_t OrbDescriptorExtractor::degreesOfAngle(float angle) {
  // The negated test also admits NaN, which stays NaN and ends at key 0 below. An angle of -1
  // becomes about 5.283, or 302.7 degrees, giving key 302.
  if (!(angle >= 0.0f)) angle += 6.2831855f;
  const float degrees = angle * 180.0f / 3.1415927f;
  // The orientation never leaves (-pi, pi]; anything else goes to key 0.
  if (!(degrees >= 0.0f && degrees < 360.0f)) return 0;
  return static_cast<std::int32_t>(degrees);
}

bool OrbDescriptorExtractor::computeDescriptorPrecomputed(const GrayImage& image, const Point2i& point,
                                                          OrbDescriptor& out) const {
  if (rotatedPatterns.empty()) return false;
  if (outsideBorder(image, point)) return false;
  const std::int32_t key = degreesOfAngle(computeOrientation(image, point));
  const auto entry = rotatedPatterns.find(key);
  // The comparison kernel takes no point count, so a short entry has to be refused before the
  // call.
  if (entry == rotatedPatterns.end() || entry->second.size() < kOrbPatternPoints) {
    // Only a table changed from outside can lack an angle; refuse instead of
    // throwing out of the descriptor loop.
    ZELK_LOG_VISION("invalid unordered_map<K, T> key");
    return false;
  }
  orb::comparePairs(pixelAt(image, point), static_cast<std::ptrdiff_t>(image.mStride), entry->second.data(), out.data());
  return true;
}

}  // namespace ZELKVision
