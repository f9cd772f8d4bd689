// Scalar FAST-9 scan: the per-pixel definition of the AVX2 scanner's output.
#include "Feature/FastScanner.h"

#include <cstddef>
#include <new>

namespace ZELKVision {
namespace scalar {
namespace {

// Walks a grey image pixel by pixel, tests sixteen circle pixels against the centre and appends
// what passes to the caller's list, which is not cleared first. One entry point lists each corner
// with a zero score; the other scores corners into a temporary byte map and then keeps only local
// peaks. Both share the circle offsets, the corner test and the scan bounds, so changing the test
// alters both results.
constexpr std::size_t kReservedCorners = 8500;

// True when the 16-bit circle mask holds 9 cyclically consecutive set bits.
bool hasArcOfNine(std::uint32_t mask) {
  // Repeating the ring above itself lets an arc cross bit 15: bits 12 to 15 and 0 to 4 become bits
  // 12 to 20, and bit 12 survives the eight ANDs.
  const std::uint32_t ring = mask | (mask << 16);
  std::uint32_t run = ring;
  for (int i = 1; i < 9; ++i) run &= ring >> i;
  return (run & 0xFFFFu) != 0;
}

bool isCorner(const std::uint8_t* centre, const std::int32_t* offsets, int threshold) {
  const int c = centre[0];
  std::uint32_t brighter = 0;
  std::uint32_t darker = 0;
  for (int k = 0; k < 16; ++k) {
    const int v = centre[offsets[k]];
    // The sum is an int, so a centre of 250 with threshold 20 gives a limit of 270 that no byte
    // exceeds, instead of wrapping.
    if (v > c + threshold) brighter |= 1u << k;
    if (v < c - threshold) darker |= 1u << k;
  }
  return hasArcOfNine(brighter) || hasArcOfNine(darker);
}

void reserveRoom(std::vector<Corner>& list) {
  if (list.capacity() < kReservedCorners) list.reserve(kReservedCorners);
}

}  // namespace

void detectCorners(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                   std::vector<Corner>& list, std::uint8_t threshold) {
  reserveRoom(list);
  if (pixels == nullptr || width < 7 || height < 7) return;
  std::int32_t offsets[16];
  makeCircleOffsets(rowBytes, offsets);
  // Three pixels stay free on every side for the circle; a width or height of 7 leaves just
  // coordinate 3.
  for (std::int32_t y = 3; y <= height - 4; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * rowBytes;
    for (std::int32_t x = 3; x <= width - 4; ++x) {
      if (isCorner(row + x, offsets, threshold)) list.emplace_back(x, y, 0);
    }
  }
}

void detectMaxima(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                  std::vector<Corner>& list, std::uint8_t threshold) {
  reserveRoom(list);
  if (pixels == nullptr || width < 7 || height < 7) return;
  std::int32_t offsets[16];
  makeCircleOffsets(rowBytes, offsets);

  // One response byte per pixel, 0 for non-corners and unscanned pixels.
  std::vector<std::uint8_t> response;
  try {
    response.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  const auto at = [&](std::int32_t x, std::int32_t y) -> std::uint8_t& {
    return response[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  };
  for (std::int32_t y = 3; y <= height - 4; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * rowBytes;
    for (std::int32_t x = 3; x <= width - 4; ++x) {
      if (isCorner(row + x, offsets, threshold)) {
        at(x, y) = static_cast<std::uint8_t>(cornerResponse(row + x, offsets));
      }
    }
  }
  // Needs the finished map, because each test also reads the row below.
  for (std::int32_t y = 3; y <= height - 4; ++y) {
    for (std::int32_t x = 3; x <= width - 4; ++x) {
      const std::uint8_t s = at(x, y);
      // A corner whose stored response is 0 cannot be told from a non-corner and is dropped.
      if (s == 0) continue;
      bool isMaximum = true;
      for (std::int32_t dy = -1; dy <= 1 && isMaximum; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
          // The comparison is strict, so two adjacent corners with equal responses suppress each
          // other.
          if ((dx != 0 || dy != 0) && !(s > at(x + dx, y + dy))) {
            isMaximum = false;
            break;
          }
        }
      }
      if (isMaximum) list.emplace_back(x, y, static_cast<std::int32_t>(s));
    }
  }
}

}  // namespace scalar
}  // namespace ZELKVision
