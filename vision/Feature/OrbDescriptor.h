// OrbDescriptor: one 256-bit steered-BRIEF descriptor of 32 bytes; bit j
// (value 1 << j) of byte i holds the intensity comparison of pattern pair 8i + j.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ZELKVision {

struct OrbDescriptor {
  static constexpr std::size_t kBytes = 32;

  std::array<std::uint8_t, kBytes> bytes{};

  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }
  static constexpr std::size_t size() { return kBytes; }

  std::uint8_t& operator[](std::size_t i) { return bytes[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return bytes[i]; }

  bool operator==(const OrbDescriptor& o) const { return bytes == o.bytes; }
  bool operator!=(const OrbDescriptor& o) const { return !(*this == o); }
};

static_assert(sizeof(OrbDescriptor) == 32, "an ORB descriptor is exactly 32 bytes");

}  // namespace ZELKVision
