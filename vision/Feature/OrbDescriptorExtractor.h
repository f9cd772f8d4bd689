// OrbDescriptorExtractor: oriented FAST / rotated BRIEF descriptors (Rublee et
// al., ICCV 2011) of 256 bits at a point of an 8-bit grey image, the angle from
// the intensity centroid of the radius-15 disc, the pattern rotated on the fly
// or taken from 360 copies pre-rotated in whole degrees.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Feature/OrbDescriptor.h"
#include "Image/Image.h"
#include "Image/Point2i.h"

namespace ZELKVision {

// Degrees -> the 512 pattern points rotated by that angle.  The table depends
// on nothing but the pattern, so every extractor shares the one built on first
// use (read only, and safe to share between the descriptor threads); an
// extractor without rotations holds none.
class RotatedPatternTable {
 public:
  using Map = std::unordered_map<std::int32_t, std::vector<Point2i>>;

  bool empty() const { return !mMap || mMap->empty(); }
  std::size_t size() const { return mMap ? mMap->size() : 0; }
  Map::const_iterator find(std::int32_t degrees) const { return mMap ? mMap->find(degrees) : kNone.end(); }
  Map::const_iterator end() const { return mMap ? mMap->end() : kNone.end(); }
  const std::vector<Point2i>& at(std::int32_t degrees) const { return mMap ? mMap->at(degrees) : kNone.at(degrees); }

  void clear() { mMap.reset(); }
  void share(std::shared_ptr<const Map> map) { mMap = std::move(map); }

 private:
  static const Map kNone;
  std::shared_ptr<const Map> mMap;
};

class OrbDescriptorExtractor {
 public:
  // Points closer than this to an edge get no descriptor: the rotated pattern
  // reaches 18 pixels from the centre.
  static constexpr std::int32_t kBorder = 18;

  // Builds the tables at once; with precomputeRotations false the map stays
  // empty and every descriptor rotates the pattern by the exact angle.
  explicit OrbDescriptorExtractor(bool precomputeRotations);

  // Fills umax and, when the flag is set, the 360 rotated patterns (keys 0 to
  // 359, 512 points each; an earlier table is replaced).
  void buildRotatedPatterns(bool precomputeRotations);

  // Patch angle in radians, in (-pi, pi], by the intensity centroid over the
  // disc (integer moments, float atan2 approximation).  The point must lie at
  // least 15 pixels inside the image on every side; elsewhere, and on an
  // empty image, the result is 0 and no pixel is read.
  float computeOrientation(const GrayImage& image, const Point2i& point) const;

  // The descriptor with the pattern rotated by the exact angle.  False, with
  // out untouched, when the point lies within 18 pixels of an edge.
  bool computeDescriptor(const GrayImage& image, const Point2i& point, OrbDescriptor& out) const;

  // The descriptor with the pattern pre-rotated by the angle in whole degrees
  // (truncated, [0, 360)).  False when there is no table, or with the border
  // test of computeDescriptor.
  bool computeDescriptorPrecomputed(const GrayImage& image, const Point2i& point, OrbDescriptor& out) const;

  // The table key of an angle in radians: 2 pi (6.2831855) added when the
  // angle is not >= 0, then trunc(angle * 180 / pi) in float, 360 and above
  // becoming 0.
  static std::int32_t degreesOfAngle(float angle);

  // Half-width of the disc on row v = 0 to 15.
  std::array<std::int32_t, 16> umax{};
  // Degrees -> the 512 pattern points rotated by that angle.
  RotatedPatternTable rotatedPatterns;

 private:
  bool outsideBorder(const GrayImage& image, const Point2i& point) const;
};

}  // namespace ZELKVision
