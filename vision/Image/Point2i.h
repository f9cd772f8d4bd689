// Point2i: an integer 2-D point (x, y as signed 32-bit values), the point type
// of the drawing routines, of Image::isInside and of the ORB pattern tables.
#pragma once

#include <cstdint>

namespace ZELKVision {

struct Point2i {
  std::int32_t x = 0;
  std::int32_t y = 0;

  constexpr Point2i() = default;
  constexpr Point2i(std::int32_t px, std::int32_t py) : x(px), y(py) {}

  constexpr bool operator==(const Point2i& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const Point2i& o) const { return !(*this == o); }
  constexpr Point2i operator+(const Point2i& o) const {
    return Point2i(static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(o.x)),
                   static_cast<std::int32_t>(static_cast<std::uint32_t>(y) + static_cast<std::uint32_t>(o.y)));
  }
};

static_assert(sizeof(Point2i) == 2 * sizeof(std::int32_t), "Point2i is two packed int32 values");

}  // namespace ZELKVision
