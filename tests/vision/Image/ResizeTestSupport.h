// Test buffers for the raw-pointer kernels: rectangles inside heap blocks laid
// out so that the last row ends exactly at the end of the allocation (an
// over-read is then caught by the sanitizer build), plus seeded random fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include "support/TestSeed.h"

namespace ZELKVisionTest {

// The seed of a test run: ZELK_TEST_SEED when set, else a fresh one; printed
// so that a failing run can be repeated.
inline std::uint32_t testSeed(const char* what) {
  const std::uint32_t seed = ZELKTest::testSeed();
  std::cout << "[ seed     ] " << what << ": ZELK_TEST_SEED=" << seed << std::endl;
  return seed;
}

// width x height elements whose rows lie `pitch` elements apart, starting
// `lead` elements into the block; the block ends with the last row.
template <typename T>
struct PlacedBuffer {
  int width = 0;
  int height = 0;
  std::ptrdiff_t pitch = 0;
  std::size_t lead = 0;
  std::size_t count = 0;
  std::unique_ptr<T[]> block;

  PlacedBuffer(int w, int h, int extraPitch, std::size_t leadElements)
      : width(w), height(h), pitch(w + extraPitch), lead(leadElements) {
    count = lead + (h > 0 ? static_cast<std::size_t>(h - 1) * static_cast<std::size_t>(pitch) + w : 0);
    block.reset(new T[count > 0 ? count : 1]);
  }
  T* data() { return block.get() + lead; }
  const T* data() const { return block.get() + lead; }
  T* row(int y) { return data() + static_cast<std::ptrdiff_t>(y) * pitch; }
  const T* row(int y) const { return data() + static_cast<std::ptrdiff_t>(y) * pitch; }
  T& at(int x, int y) { return row(y)[x]; }
  const T& at(int x, int y) const { return row(y)[x]; }
  bool sameBytes(const PlacedBuffer& o) const {
    return count == o.count && std::memcmp(block.get(), o.block.get(), count * sizeof(T)) == 0;
  }
  // First differing element as "(x, y)" relative to data(), or "none".
  std::string firstDifference(const PlacedBuffer& o) const {
    for (std::size_t i = 0; i < count && i < o.count; ++i) {
      if (std::memcmp(&block[i], &o.block[i], sizeof(T)) != 0) {
        const std::ptrdiff_t rel = static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(lead);
        const std::ptrdiff_t y = rel >= 0 ? rel / pitch : -1;
        const std::ptrdiff_t x = rel >= 0 ? rel % pitch : rel;
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
    return "none";
  }
};

template <typename T>
PlacedBuffer<T> copyOf(const PlacedBuffer<T>& b) {
  PlacedBuffer<T> c(b.width, b.height, static_cast<int>(b.pitch - b.width), b.lead);
  std::memcpy(c.block.get(), b.block.get(), b.count * sizeof(T));
  return c;
}

inline void fillRandom(PlacedBuffer<std::uint8_t>& b, std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t i = 0; i < b.count; ++i) b.block[i] = static_cast<std::uint8_t>(byte(rng));
}

}  // namespace ZELKVisionTest
