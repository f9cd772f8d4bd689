// FAST-9 circle tables, corner response and corner score.
#include "Feature/FastCornerDetector.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "Feature/FastScanner.h"

namespace ZELKVision {

void makeCircleOffsets(std::int32_t rowBytes, std::int32_t offsets[16]) {
  const std::int32_t p = rowBytes;
  // (dx, dy) of the radius-3 Bresenham circle, starting straight below the
  // centre and running through right, above and left.
  static constexpr std::int32_t kDx[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
  static constexpr std::int32_t kDy[16] = {3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1, 0, 1, 2, 3};
  for (int k = 0; k < 16; ++k) offsets[k] = kDy[k] * p + kDx[k];
}

void makeExtendedCircleOffsets(std::int32_t rowBytes, std::int32_t offsets[24]) {
  makeCircleOffsets(rowBytes, offsets);
  for (int k = 16; k < 24; ++k) offsets[k] = offsets[k - 16];
}

std::int32_t cornerResponse(const std::uint8_t* centre, const std::int32_t* offsets) {
  const int c = centre[0];
  int d[16];
  for (int k = 0; k < 16; ++k) d[k] = static_cast<int>(centre[offsets[k]]) - c;
  int response = std::numeric_limits<int>::min();
  for (int k = 0; k < 16; ++k) {
    int lo = d[k];
    int hi = d[k];
    for (int j = 1; j < 9; ++j) {
      const int v = d[(k + j) & 15];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    // lo = smallest excess over the centre, -hi = smallest shortfall below it.
    response = std::max(response, std::max(lo, -hi));
  }
  return response;
}

// Evaluates M directly over the 16 arcs rather than raising a barrier through
// a decision tree: the same value, max(t, M - 1), in a fixed number of steps.
std::int32_t cornerScore(const std::uint8_t* centre, const std::int32_t* offsets, std::uint32_t threshold) {
  const std::int64_t m = avx2::cornerResponse(centre, offsets);
  return static_cast<std::int32_t>(std::max<std::int64_t>(threshold, m - 1));
}

void cornerScores(const GrayImage& image, std::vector<Corner>& corners, std::uint32_t threshold) {
  if (corners.empty()) return;
  std::int32_t offsets[16];
  makeCircleOffsets(static_cast<std::int32_t>(image.mRowBytes), offsets);
  const auto* base = reinterpret_cast<const std::uint8_t*>(image.mData);
  // Scored 16 at a time, one pixel a vector lane.
  const std::uint8_t* centres[16];
  Corner* owners[16];
  std::int32_t responses[16];
  std::int32_t pending = 0;
  const auto flush = [&] {
    avx2::cornerResponses(centres, pending, offsets, responses);
    for (std::int32_t j = 0; j < pending; ++j) {
      owners[j]->score = static_cast<std::int32_t>(
          std::max<std::int64_t>(threshold, static_cast<std::int64_t>(responses[j]) - 1));
    }
    pending = 0;
  };
  for (Corner& corner : corners) {
    // A position whose circle leaves the image (or an image without pixels)
    // is scored as no corner instead of being read out of bounds.
    if (base == nullptr || corner.x < 3 || corner.y < 3 || corner.x > image.mWidth - 4 ||
        corner.y > image.mHeight - 4) {
      corner.score = static_cast<std::int32_t>(threshold);
      continue;
    }
    centres[pending] =
        base + static_cast<std::ptrdiff_t>(corner.y) * static_cast<std::ptrdiff_t>(image.mRowBytes) + corner.x;
    owners[pending] = &corner;
    if (++pending == 16) flush();
  }
  if (pending > 0) flush();
}

}  // namespace ZELKVision
