// Size: the size argument of the vision library, width then height, both
// unsigned 32-bit (sides and pixel counts are kept below 2^31 by Image).
#pragma once

#include <cstdint>

namespace ZELKVision {

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  constexpr Size() = default;
  constexpr Size(std::uint32_t w, std::uint32_t h) : width(w), height(h) {}

  constexpr bool operator==(const Size& o) const { return width == o.width && height == o.height; }
  constexpr bool operator!=(const Size& o) const { return !(*this == o); }
};

static_assert(sizeof(Size) == 2 * sizeof(std::uint32_t), "Size is two packed uint32 values");

}  // namespace ZELKVision
