// AVX2 FAST-9 scan, 32 pixels per step.  Same lists as the scalar twin.
#include "Feature/FastScanner.h"

#include <immintrin.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace ZELKVision {
namespace avx2 {
namespace {

constexpr std::size_t kReservedCorners = 8500;
constexpr std::size_t kScratchAlignment = 4096;
// Remainder block: 7 rows of 54 bytes hold the last (at most 31 + 6) columns
// of the 7 rows around the current one, so that full 32-byte loads never run
// past the end of an image row.
constexpr std::int32_t kRemainderPitch = 54;
constexpr std::size_t kRemainderBytes = 7 * kRemainderPitch;

inline __m256i load32(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Per-lane bounds of one block, with the top bit flipped so that signed byte
// comparisons act as unsigned ones.  The saturated bounds give the exact
// answers: c + t > 255 admits no brighter pixel, c - t < 0 no darker one.
struct Bounds {
  __m256i bright;  // (c + t saturated) ^ 0x80
  __m256i dark;    // (c - t saturated) ^ 0x80
  __m256i flip;
};

inline Bounds makeBounds(const std::uint8_t* centre, __m256i threshold) {
  Bounds b;
  b.flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i c = load32(centre);
  b.bright = _mm256_xor_si256(_mm256_adds_epu8(c, threshold), b.flip);
  b.dark = _mm256_xor_si256(_mm256_subs_epu8(c, threshold), b.flip);
  return b;
}

// Lanes where two compass pixels that neighbour each other on the circle
// (0-4, 4-8, 8-12, 12-0) are both brighter or both darker.  Every arc of 9
// holds such a pair, so no corner is dropped here.
inline std::uint32_t candidateMask(const std::uint8_t* centre, const std::int32_t* offsets, const Bounds& b) {
  const __m256i x0 = _mm256_xor_si256(load32(centre + offsets[0]), b.flip);
  const __m256i x4 = _mm256_xor_si256(load32(centre + offsets[4]), b.flip);
  const __m256i x8 = _mm256_xor_si256(load32(centre + offsets[8]), b.flip);
  const __m256i x12 = _mm256_xor_si256(load32(centre + offsets[12]), b.flip);
  // (p0 | p8) & (p4 | p12) is exactly the union of the four neighbour pairs.
  const __m256i bright = _mm256_and_si256(
      _mm256_or_si256(_mm256_cmpgt_epi8(x0, b.bright), _mm256_cmpgt_epi8(x8, b.bright)),
      _mm256_or_si256(_mm256_cmpgt_epi8(x4, b.bright), _mm256_cmpgt_epi8(x12, b.bright)));
  const __m256i dark = _mm256_and_si256(
      _mm256_or_si256(_mm256_cmpgt_epi8(b.dark, x0), _mm256_cmpgt_epi8(b.dark, x8)),
      _mm256_or_si256(_mm256_cmpgt_epi8(b.dark, x4), _mm256_cmpgt_epi8(b.dark, x12)));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(bright, dark)));
}

// The segment test on 32 lanes: longest run of brighter and of darker pixels
// along the extended circle (24 entries); a run of more than 8 is a corner.
inline std::uint32_t cornerMask(const std::uint8_t* centre, const std::int32_t* extOffsets, const Bounds& b) {
  __m256i runBright = _mm256_setzero_si256();
  __m256i runDark = _mm256_setzero_si256();
  __m256i longestBright = _mm256_setzero_si256();
  __m256i longestDark = _mm256_setzero_si256();
  for (int k = 0; k < 24; ++k) {
    const __m256i x = _mm256_xor_si256(load32(centre + extOffsets[k]), b.flip);
    const __m256i isBright = _mm256_cmpgt_epi8(x, b.bright);
    const __m256i isDark = _mm256_cmpgt_epi8(b.dark, x);
    // Subtracting the all-ones mask adds 1 where the pixel passes; the AND
    // sets the run back to 0 where it fails.
    runBright = _mm256_and_si256(_mm256_sub_epi8(runBright, isBright), isBright);
    runDark = _mm256_and_si256(_mm256_sub_epi8(runDark, isDark), isDark);
    longestBright = _mm256_max_epu8(longestBright, runBright);
    longestDark = _mm256_max_epu8(longestDark, runDark);
  }
  const __m256i longest = _mm256_max_epu8(longestBright, longestDark);
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(longest, _mm256_set1_epi8(8))));
}

// Corner response M from the differences c - x of the 16 circle pixels in
// 16-bit lanes: with d0..7 in one register and d8..15 in the other, the nine
// byte-aligned windows of each pair give, lane by lane, the nine differences
// of arcs 0..7 and of arcs 8..15, so min and max over the nine cover every arc
// at once.  The horizontal maximum goes through minpos on 32767 - value.
template <int J>
inline void accumulateWindow(__m128i d0, __m128i d1, __m128i& lo0, __m128i& hi0, __m128i& lo1, __m128i& hi1) {
  const __m128i a = _mm_alignr_epi8(d1, d0, 2 * J);  // d[J .. J + 7]
  const __m128i b = _mm_alignr_epi8(d0, d1, 2 * J);  // d[8 + J .. 15 + J] (mod 16)
  lo0 = _mm_min_epi16(lo0, a);
  hi0 = _mm_max_epi16(hi0, a);
  lo1 = _mm_min_epi16(lo1, b);
  hi1 = _mm_max_epi16(hi1, b);
}

inline std::uint8_t response(const std::uint8_t* centre, const std::int32_t* offsets) {
  alignas(16) std::uint8_t ring[16];
  for (int k = 0; k < 16; ++k) ring[k] = centre[offsets[k]];
  const __m128i pixels = _mm_load_si128(reinterpret_cast<const __m128i*>(ring));
  const __m128i c = _mm_set1_epi16(static_cast<short>(centre[0]));
  const __m128i d0 = _mm_sub_epi16(c, _mm_cvtepu8_epi16(pixels));
  const __m128i d1 = _mm_sub_epi16(c, _mm_cvtepu8_epi16(_mm_srli_si128(pixels, 8)));
  __m128i lo0 = d0, hi0 = d0, lo1 = d1, hi1 = d1;
  accumulateWindow<1>(d0, d1, lo0, hi0, lo1, hi1);
  accumulateWindow<2>(d0, d1, lo0, hi0, lo1, hi1);
  accumulateWindow<3>(d0, d1, lo0, hi0, lo1, hi1);
  accumulateWindow<4>(d0, d1, lo0, hi0, lo1, hi1);
  accumulateWindow<5>(d0, d1, lo0, hi0, lo1, hi1);
  accumulateWindow<6>(d0, d1, lo0, hi0, lo1, hi1);
  accumulateWindow<7>(d0, d1, lo0, hi0, lo1, hi1);
  // The ninth window of arcs 0..7 is d8..15 itself, and of arcs 8..15 d0..7.
  lo0 = _mm_min_epi16(lo0, d1);
  hi0 = _mm_max_epi16(hi0, d1);
  lo1 = _mm_min_epi16(lo1, d0);
  hi1 = _mm_max_epi16(hi1, d0);
  const __m128i zero = _mm_setzero_si128();
  const __m128i arc0 = _mm_max_epi16(lo0, _mm_sub_epi16(zero, hi0));
  const __m128i arc1 = _mm_max_epi16(lo1, _mm_sub_epi16(zero, hi1));
  const __m128i flipped = _mm_sub_epi16(_mm_set1_epi16(32767), _mm_max_epi16(arc0, arc1));
  const int smallest = _mm_cvtsi128_si32(_mm_minpos_epu16(flipped)) & 0xFFFF;
  // Only called for corners, whose M lies in 1 .. 255.
  return static_cast<std::uint8_t>(32767 - smallest);
}

// Scans row y and calls emit(x, centre, offsets) for every corner in
// ascending columns; centre/offsets locate the pixel either in the image or
// in the remainder copy, so the response can be taken from either.
template <typename Emit>
inline void scanRow(const std::uint8_t* pixels, std::int32_t width, std::int32_t rowBytes, std::int32_t y,
                    const std::int32_t* extOffsets, const std::int32_t* remOffsets, std::uint8_t* remainder,
                    __m256i threshold, Emit&& emit) {
  const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * rowBytes;
  std::int32_t x = 3;
  // The block's last circle pixel, at column x + 34, must lie in the row.
  while (x < width - 34) {
    const std::uint8_t* centre = row + x;
    const Bounds b = makeBounds(centre, threshold);
    const std::uint32_t candidates = candidateMask(centre, extOffsets, b);
    if (candidates == 0) {
      x += 32;
      continue;
    }
    if ((candidates & 0xFFFFu) == 0) {
      // The upper half is tested again as the lower half of the next block.
      x += 16;
      continue;
    }
    std::uint32_t corners = cornerMask(centre, extOffsets, b);
    while (corners != 0) {
      const std::int32_t lane = static_cast<std::int32_t>(_tzcnt_u32(corners));
      emit(x + lane, centre + lane, extOffsets);
      corners = _blsr_u32(corners);
    }
    x += 32;
  }

  const std::int32_t remaining = width - 3 - x;
  if (remaining <= 0) return;
  const std::size_t copyBytes = static_cast<std::size_t>(remaining) + 6;
  for (std::int32_t r = 0; r < 7; ++r) {
    const std::uint8_t* src = pixels + static_cast<std::ptrdiff_t>(y - 3 + r) * rowBytes + (x - 3);
    std::memcpy(remainder + r * kRemainderPitch, src, copyBytes);
  }
  const std::uint8_t* centre = remainder + 3 * kRemainderPitch + 3;
  const std::uint32_t laneMask = _bzhi_u32(0xFFFFFFFFu, static_cast<unsigned>(remaining));
  const Bounds b = makeBounds(centre, threshold);
  if ((candidateMask(centre, remOffsets, b) & laneMask) == 0) return;
  std::uint32_t corners = cornerMask(centre, remOffsets, b) & laneMask;
  while (corners != 0) {
    const std::int32_t lane = static_cast<std::int32_t>(_tzcnt_u32(corners));
    emit(x + lane, centre + lane, remOffsets);
    corners = _blsr_u32(corners);
  }
}

struct AlignedFree {
  void operator()(std::uint8_t* p) const { ::operator delete(p, std::align_val_t(kScratchAlignment)); }
};

void reserveRoom(std::vector<Corner>& list) {
  if (list.capacity() < kReservedCorners) list.reserve(kReservedCorners);
}

}  // namespace

void detectCorners(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                   std::vector<Corner>& list, std::uint8_t threshold) {
  reserveRoom(list);
  if (pixels == nullptr || width < 7 || height < 7) return;
  std::int32_t extOffsets[24];
  std::int32_t remOffsets[24];
  makeExtendedCircleOffsets(rowBytes, extOffsets);
  makeExtendedCircleOffsets(kRemainderPitch, remOffsets);
  alignas(32) std::uint8_t remainder[kRemainderBytes] = {};
  const __m256i t = _mm256_set1_epi8(static_cast<char>(threshold));
  for (std::int32_t y = 3; y <= height - 4; ++y) {
    scanRow(pixels, width, rowBytes, y, extOffsets, remOffsets, remainder, t,
            [&](std::int32_t x, const std::uint8_t*, const std::int32_t*) { list.emplace_back(x, y, 0); });
  }
}

void detectMaxima(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                  std::vector<Corner>& list, std::uint8_t threshold) {
  reserveRoom(list);
  if (pixels == nullptr || width < 7 || height < 7) return;

  // Three score rows (one byte a column, 0 = no corner), then from the next
  // 4-byte boundary three candidate lists of width + 1 ints: a count followed
  // by the columns.  Row y uses slot y % 3.
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t scratchBytes = 15 * w + 16;
  std::unique_ptr<std::uint8_t, AlignedFree> scratch(static_cast<std::uint8_t*>(
      ::operator new(scratchBytes, std::align_val_t(kScratchAlignment), std::nothrow)));
  if (!scratch) return;
  std::memset(scratch.get(), 0, scratchBytes);
  std::uint8_t* scoreRows[3];
  std::int32_t* candidateLists[3];
  const std::size_t listsStart = (3 * w + 3) & ~static_cast<std::size_t>(3);
  for (int i = 0; i < 3; ++i) {
    scoreRows[i] = scratch.get() + static_cast<std::size_t>(i) * w;
    candidateLists[i] =
        reinterpret_cast<std::int32_t*>(scratch.get() + listsStart) + static_cast<std::size_t>(i) * (w + 1);
  }

  std::int32_t extOffsets[24];
  std::int32_t remOffsets[24];
  makeExtendedCircleOffsets(rowBytes, extOffsets);
  makeExtendedCircleOffsets(kRemainderPitch, remOffsets);
  alignas(32) std::uint8_t remainder[kRemainderBytes] = {};
  const __m256i t = _mm256_set1_epi8(static_cast<char>(threshold));

  // One pass more than the scanned rows (y = height - 3, only zeroed) decides
  // the last scanned row.
  for (std::int32_t y = 3; y <= height - 3; ++y) {
    std::uint8_t* scores = scoreRows[y % 3];
    std::int32_t* candidates = candidateLists[y % 3];
    std::memset(scores, 0, w);
    std::int32_t count = 0;
    if (y <= height - 4) {
      scanRow(pixels, width, rowBytes, y, extOffsets, remOffsets, remainder, t,
              [&](std::int32_t x, const std::uint8_t* centre, const std::int32_t* offsets) {
                candidates[1 + count++] = x;
                scores[x] = response(centre, offsets);
              });
    }
    candidates[0] = count;
    if (y == 3) continue;

    // Decide row y - 1 against rows y - 2, y - 1 and y: strictly greater than
    // all eight neighbours, so equal neighbours suppress each other.
    const std::uint8_t* above = scoreRows[(y - 2) % 3];
    const std::uint8_t* middle = scoreRows[(y - 1) % 3];
    const std::uint8_t* below = scores;
    const std::int32_t* previous = candidateLists[(y - 1) % 3];
    const std::int32_t previousCount = previous[0];
    for (std::int32_t i = 1; i <= previousCount; ++i) {
      const std::int32_t j = previous[i];
      const std::uint8_t s = middle[j];
      if (s > above[j - 1] && s > above[j] && s > above[j + 1] && s > middle[j - 1] && s > middle[j + 1] &&
          s > below[j - 1] && s > below[j] && s > below[j + 1]) {
        list.emplace_back(j, y - 1, static_cast<std::int32_t>(s));
      }
    }
  }
}

}  // namespace avx2
}  // namespace ZELKVision
