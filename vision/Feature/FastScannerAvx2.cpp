// AVX2 FAST-9 scan, 32 pixels per step.  Same lists as the scalar twin.
//
// One computation per block gives both the segment test and the corner
// response.  With hi = c + t and lo = c - t (saturated), the excess of a
// circle pixel x is subs(x, hi) on the bright side and subs(lo, x) on the dark
// side (unsigned saturating, so 0 means "not brighter" / "not darker").  The
// smallest excess over an arc is nonzero exactly when the whole arc passes, so
// R = max over the arcs and both sides of the smallest excess is
// max(0, M - t): the lane is a corner when R > 0, and then M = R + t.  (When
// c + t > 255 or c - t < 0 the saturated bound admits no pixel on that side,
// as the exact comparison does, and M - t is negative there.)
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
constexpr std::size_t kScratchAlignment = 64;
// Pictures narrower than one block plus its circle (38 columns) go through a
// copy: 7 rows of 54 bytes hold the (at most 31 + 6) columns of the 7 rows
// around the current one, so that full 32-byte loads never run past the end of
// an image row.
constexpr std::int32_t kBlockColumns = 32;
constexpr std::int32_t kRemainderPitch = 54;
constexpr std::size_t kRemainderBytes = 7 * kRemainderPitch;

// The circle of makeCircleOffsets() as (dx, dy), so that every circle load
// is one addressing mode on the centre, the pitch and a constant.
constexpr std::int32_t kDx[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
constexpr std::int32_t kDy[16] = {3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1, 0, 1, 2, 3};

inline __m256i load32(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Bright excess of circle position k, or dark excess.
template <bool Bright>
inline __m256i excess(const std::uint8_t* centre, std::ptrdiff_t pitch, int k, __m256i hi, __m256i lo) {
  const __m256i x = load32(centre + kDy[k] * pitch + kDx[k]);
  return Bright ? _mm256_subs_epu8(x, hi) : _mm256_subs_epu8(lo, x);
}

// Largest, over the 16 arcs, of the smallest excess of the arc's 9 pixels, on
// one side, given the excess of the even positions.  The arcs starting at 2i
// and 2i + 1 share the 8 pixels 2i + 1 .. 2i + 8, so the pair gives
// min(W8(2i + 1), max(v(2i), v(2i + 9))), with W8 the minimum of 8
// consecutive pixels built by doubling from odd starts.
template <bool Bright>
inline __m256i sideResponse(const std::uint8_t* centre, std::ptrdiff_t pitch, __m256i hi, __m256i lo,
                            const __m256i* even) {
  __m256i odd[8];  // v(2i + 1)
  for (int i = 0; i < 8; ++i) odd[i] = excess<Bright>(centre, pitch, 2 * i + 1, hi, lo);
  __m256i w[8];  // w[i]: from position 2i + 1, first 2, then 4, then 8 pixels
  __m256i q[8];  // q[i] = max(v(2i), v(2i + 9))
  for (int i = 0; i < 8; ++i) {
    w[i] = _mm256_min_epu8(odd[i], even[(i + 1) & 7]);
    q[i] = _mm256_max_epu8(even[i], odd[(i + 4) & 7]);
  }
  __m256i w4[8];
  for (int i = 0; i < 8; ++i) w4[i] = _mm256_min_epu8(w[i], w[(i + 1) & 7]);
  __m256i best = _mm256_setzero_si256();
  for (int i = 0; i < 8; ++i) {
    const __m256i w8 = _mm256_min_epu8(w4[i], w4[(i + 2) & 7]);
    best = _mm256_max_epu8(best, _mm256_min_epu8(w8, q[i]));
  }
  return best;
}

// R = max(0, M - t) for the 32 lanes of the block at `centre`.  Returns false,
// leaving r untouched, when the compass pixels already rule out every lane:
// every arc of 9 holds two compass pixels that neighbour each other on the
// circle (0-4, 4-8, 8-12, 12-0), and (p0 | p8) & (p4 | p12) is exactly the
// union of those four pairs.
inline bool blockResponse(const std::uint8_t* centre, std::ptrdiff_t pitch, __m256i threshold, __m256i& r) {
  const __m256i c = load32(centre);
  const __m256i hi = _mm256_adds_epu8(c, threshold);
  const __m256i lo = _mm256_subs_epu8(c, threshold);
  __m256i bright[8];
  __m256i dark[8];
  for (int i = 0; i < 8; i += 2) {
    bright[i] = excess<true>(centre, pitch, 2 * i, hi, lo);
    dark[i] = excess<false>(centre, pitch, 2 * i, hi, lo);
  }
  const __m256i compass = _mm256_or_si256(
      _mm256_min_epu8(_mm256_max_epu8(bright[0], bright[4]), _mm256_max_epu8(bright[2], bright[6])),
      _mm256_min_epu8(_mm256_max_epu8(dark[0], dark[4]), _mm256_max_epu8(dark[2], dark[6])));
  if (_mm256_testz_si256(compass, compass)) return false;
  for (int i = 1; i < 8; i += 2) {
    bright[i] = excess<true>(centre, pitch, 2 * i, hi, lo);
    dark[i] = excess<false>(centre, pitch, 2 * i, hi, lo);
  }
  r = _mm256_max_epu8(sideResponse<true>(centre, pitch, hi, lo, bright),
                      sideResponse<false>(centre, pitch, hi, lo, dark));
  return true;
}

inline std::uint32_t nonZeroLanes(__m256i v) {
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
}

// Scans row y and calls block(x, r, lanes) for every block whose response
// may be nonzero: r holds R for columns x .. x + 31, and only the lanes set in
// `lanes` are new (the last block of a row is moved left so that it ends at
// the last column, and lanes already scanned are left out; in the copy of a
// narrow picture the lanes past the last column are left out).  Blocks that
// the compass test rules out are reported through skip(x) so that the caller
// can clear their scores.
template <typename Block, typename Skip>
inline void scanRow(const std::uint8_t* pixels, std::int32_t width, std::int32_t rowBytes, std::int32_t y,
                    std::uint8_t* remainder, __m256i threshold, Block&& block, Skip&& skip) {
  const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * rowBytes;
  __m256i r;
  // A block's last circle pixel, at column x + 34, must lie in the row.
  const std::int32_t lastStart = width - 3 - kBlockColumns;
  if (lastStart >= 3) {
    std::int32_t x = 3;
    for (; x <= lastStart; x += kBlockColumns) {
      if (blockResponse(row + x, rowBytes, threshold, r)) {
        block(x, r, 0xFFFFFFFFu);
      } else {
        skip(x);
      }
    }
    if (x <= width - 4) {
      // The columns x .. width - 4 are left: scan the block that ends there.
      const std::uint32_t fresh = ~_bzhi_u32(0xFFFFFFFFu, static_cast<unsigned>(x - lastStart));
      if (blockResponse(row + lastStart, rowBytes, threshold, r)) {
        block(lastStart, r, fresh);
      } else {
        skip(lastStart);
      }
    }
    return;
  }

  // Narrow picture: all of columns 3 .. width - 4 through the copy.
  const std::int32_t remaining = width - 6;
  const std::size_t copyBytes = static_cast<std::size_t>(width);
  for (std::int32_t k = 0; k < 7; ++k) {
    const std::uint8_t* src = pixels + static_cast<std::ptrdiff_t>(y - 3 + k) * rowBytes;
    std::memcpy(remainder + k * kRemainderPitch, src, copyBytes);
  }
  const std::uint8_t* centre = remainder + 3 * kRemainderPitch + 3;
  if (blockResponse(centre, kRemainderPitch, threshold, r)) {
    // The lanes past the last column read the copy's zero padding: clear them.
    const __m256i lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                          21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    r = _mm256_and_si256(r, _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(remaining)), lane));
    block(3, r, _bzhi_u32(0xFFFFFFFFu, static_cast<unsigned>(remaining)));
  } else {
    skip(3);
  }
}

struct AlignedFree {
  void operator()(std::uint8_t* p) const { ::operator delete(p, std::align_val_t(kScratchAlignment)); }
};

void reserveRoom(std::vector<Corner>& list) {
  if (list.capacity() < kReservedCorners) list.reserve(kReservedCorners);
}

// One window of the single-pixel response: with d0..7 in one register and
// d8..15 in the other, the window at J gives, lane by lane, the J-th
// difference of arcs 0..7 and of arcs 8..15.
template <int J>
inline void accumulateWindow(__m128i d0, __m128i d1, __m128i& lo0, __m128i& hi0, __m128i& lo1, __m128i& hi1) {
  const __m128i a = _mm_alignr_epi8(d1, d0, 2 * J);  // d[J .. J + 7]
  const __m128i b = _mm_alignr_epi8(d0, d1, 2 * J);  // d[8 + J .. 15 + J] (mod 16)
  lo0 = _mm_min_epi16(lo0, a);
  hi0 = _mm_max_epi16(hi0, a);
  lo1 = _mm_min_epi16(lo1, b);
  hi1 = _mm_max_epi16(hi1, b);
}

}  // namespace

// The differences c - x of the 16 circle pixels in 16-bit lanes, all 16 arcs
// at once (one lane per arc), the horizontal maximum through minpos on
// 32767 - value (M lies in -255 .. 255, so 32767 - M fits 16 unsigned bits).
std::int32_t cornerResponse(const std::uint8_t* centre, const std::int32_t* offsets) {
  __m128i ring = _mm_cvtsi32_si128(centre[offsets[0]]);
  ring = _mm_insert_epi8(ring, centre[offsets[1]], 1);
  ring = _mm_insert_epi8(ring, centre[offsets[2]], 2);
  ring = _mm_insert_epi8(ring, centre[offsets[3]], 3);
  ring = _mm_insert_epi8(ring, centre[offsets[4]], 4);
  ring = _mm_insert_epi8(ring, centre[offsets[5]], 5);
  ring = _mm_insert_epi8(ring, centre[offsets[6]], 6);
  ring = _mm_insert_epi8(ring, centre[offsets[7]], 7);
  ring = _mm_insert_epi8(ring, centre[offsets[8]], 8);
  ring = _mm_insert_epi8(ring, centre[offsets[9]], 9);
  ring = _mm_insert_epi8(ring, centre[offsets[10]], 10);
  ring = _mm_insert_epi8(ring, centre[offsets[11]], 11);
  ring = _mm_insert_epi8(ring, centre[offsets[12]], 12);
  ring = _mm_insert_epi8(ring, centre[offsets[13]], 13);
  ring = _mm_insert_epi8(ring, centre[offsets[14]], 14);
  ring = _mm_insert_epi8(ring, centre[offsets[15]], 15);
  const __m128i c = _mm_set1_epi16(static_cast<short>(centre[0]));
  const __m128i d0 = _mm_sub_epi16(c, _mm_cvtepu8_epi16(ring));
  const __m128i d1 = _mm_sub_epi16(c, _mm_cvtepu8_epi16(_mm_srli_si128(ring, 8)));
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
  // min(c - x) is the smallest shortfall below the centre, -max(c - x) the
  // smallest excess above it.
  const __m128i zero = _mm_setzero_si128();
  const __m128i arc0 = _mm_max_epi16(lo0, _mm_sub_epi16(zero, hi0));
  const __m128i arc1 = _mm_max_epi16(lo1, _mm_sub_epi16(zero, hi1));
  const __m128i flipped = _mm_sub_epi16(_mm_set1_epi16(32767), _mm_max_epi16(arc0, arc1));
  const std::int32_t smallest = _mm_cvtsi128_si32(_mm_minpos_epu16(flipped)) & 0xFFFF;
  return 32767 - smallest;
}

// Largest, over the 16 arcs, of the smallest value of the arc, in 16-bit
// lanes (the pairing of sideResponse, without saturation).
inline __m256i largestArcMinimum16(const __m256i* v) {
  __m256i w2[8];  // from position 2i + 1, 2 pixels
  __m256i q[8];   // max(v(2i), v(2i + 9))
  for (int i = 0; i < 8; ++i) {
    w2[i] = _mm256_min_epi16(v[2 * i + 1], v[(2 * i + 2) & 15]);
    q[i] = _mm256_max_epi16(v[2 * i], v[(2 * i + 9) & 15]);
  }
  __m256i w4[8];
  for (int i = 0; i < 8; ++i) w4[i] = _mm256_min_epi16(w2[i], w2[(i + 1) & 7]);
  __m256i best = _mm256_set1_epi16(-32768);
  for (int i = 0; i < 8; ++i) {
    const __m256i w8 = _mm256_min_epi16(w4[i], w4[(i + 2) & 7]);
    best = _mm256_max_epi16(best, _mm256_min_epi16(w8, q[i]));
  }
  return best;
}

void cornerResponses(const std::uint8_t* const* centres, std::int32_t count, const std::int32_t* offsets,
                     std::int32_t* responses) {
  // The 16 circle pixels and the centre of up to 16 pixels, one row of 16
  // lanes per circle position; unused lanes hold 0.
  alignas(16) std::uint8_t ring[17][16] = {};
  const std::int32_t n = count < 0 ? 0 : (count > 16 ? 16 : count);
  for (std::int32_t j = 0; j < n; ++j) {
    const std::uint8_t* centre = centres[j];
    ring[16][j] = centre[0];
    for (int k = 0; k < 16; ++k) ring[k][j] = centre[offsets[k]];
  }
  const __m256i c = _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(ring[16])));
  __m256i below[16];  // c - x: the shortfall below the centre
  __m256i above[16];  // x - c: the excess above it
  for (int k = 0; k < 16; ++k) {
    const __m256i x = _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(ring[k])));
    below[k] = _mm256_sub_epi16(c, x);
    above[k] = _mm256_sub_epi16(x, c);
  }
  const __m256i m = _mm256_max_epi16(largestArcMinimum16(below), largestArcMinimum16(above));
  alignas(32) std::int16_t lanes[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), m);
  for (std::int32_t j = 0; j < n; ++j) responses[j] = lanes[j];
}

void detectCorners(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                   std::vector<Corner>& list, std::uint8_t threshold) {
  reserveRoom(list);
  if (pixels == nullptr || width < 7 || height < 7) return;
  alignas(32) std::uint8_t remainder[kRemainderBytes] = {};
  const __m256i t = _mm256_set1_epi8(static_cast<char>(threshold));
  for (std::int32_t y = 3; y <= height - 4; ++y) {
    scanRow(
        pixels, width, rowBytes, y, remainder, t,
        [&](std::int32_t x, __m256i r, std::uint32_t lanes) {
          std::uint32_t corners = nonZeroLanes(r) & lanes;
          while (corners != 0) {
            list.emplace_back(x + static_cast<std::int32_t>(_tzcnt_u32(corners)), y, 0);
            corners = _blsr_u32(corners);
          }
        },
        [](std::int32_t) {});
  }
}

void detectMaxima(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                  std::vector<Corner>& list, std::uint8_t threshold) {
  reserveRoom(list);
  if (pixels == nullptr || width < 7 || height < 7) return;

  // Three score rows, row y in slot y % 3, one byte a column: M for a corner,
  // 0 otherwise.  Every scanned row rewrites all of its columns 3 .. width - 4
  // (the narrow-picture copy also the lanes past them, with 0); the columns
  // 0 .. 2, width - 3 and beyond stay 0.  The padding lets the 32-byte loads
  // and stores of the last block of a row stay inside the row.
  // After them, one bit per 32-column block of each row (block i holds the
  // columns 3 + 32i .. 34 + 32i), set where the row may hold a nonzero score,
  // so that the suppression visits only those blocks.
  const std::size_t pitch = (static_cast<std::size_t>(width) + 2 * kBlockColumns + 31) & ~static_cast<std::size_t>(31);
  const std::size_t blockWords = static_cast<std::size_t>(width) / (64 * kBlockColumns) + 1;
  const std::size_t scratchBytes = 3 * pitch + 3 * blockWords * sizeof(std::uint64_t);
  std::unique_ptr<std::uint8_t, AlignedFree> scratch(static_cast<std::uint8_t*>(
      ::operator new(scratchBytes, std::align_val_t(kScratchAlignment), std::nothrow)));
  if (!scratch) return;
  std::memset(scratch.get(), 0, scratchBytes);
  std::uint8_t* scoreRows[3];
  std::uint64_t* blockBits[3];
  for (int i = 0; i < 3; ++i) {
    scoreRows[i] = scratch.get() + static_cast<std::size_t>(i) * pitch;
    blockBits[i] = reinterpret_cast<std::uint64_t*>(scratch.get() + 3 * pitch) + static_cast<std::size_t>(i) * blockWords;
  }
  const auto markBlock = [](std::uint64_t* bits, std::int32_t block) {
    bits[block >> 6] |= std::uint64_t{1} << (block & 63);
  };

  alignas(32) std::uint8_t remainder[kRemainderBytes] = {};
  const __m256i t = _mm256_set1_epi8(static_cast<char>(threshold));
  const __m256i zero = _mm256_setzero_si256();

  // One pass more than the scanned rows (y = height - 3, only zeroed) decides
  // the last scanned row.
  for (std::int32_t y = 3; y <= height - 3; ++y) {
    std::uint8_t* scores = scoreRows[y % 3];
    std::uint64_t* bits = blockBits[y % 3];
    std::memset(bits, 0, blockWords * sizeof(std::uint64_t));
    if (y <= height - 4) {
      scanRow(
          pixels, width, rowBytes, y, remainder, t,
          [&](std::int32_t x, __m256i r, std::uint32_t) {
            // M = R + t where R > 0 (it never exceeds 255 there), else 0.
            const __m256i m = _mm256_andnot_si256(_mm256_cmpeq_epi8(r, zero), _mm256_add_epi8(r, t));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(scores + x), m);
            if (_mm256_testz_si256(m, m)) return;
            // The last block of a row may straddle two suppression blocks.
            const std::int32_t block = (x - 3) / kBlockColumns;
            markBlock(bits, block);
            if ((x - 3) % kBlockColumns != 0) markBlock(bits, block + 1);
          },
          [&](std::int32_t x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(scores + x), zero); });
    } else {
      std::memset(scores, 0, pitch);
    }
    if (y == 3) continue;

    // Decide row y - 1 against rows y - 2, y - 1 and y: strictly greater than
    // all eight neighbours (unsigned), so equal neighbours suppress each
    // other; a lane holding 0 never survives.
    const std::uint8_t* above = scoreRows[(y - 2) % 3];
    const std::uint8_t* middle = scoreRows[(y - 1) % 3];
    const std::uint8_t* below = scores;
    const std::uint64_t* middleBits = blockBits[(y - 1) % 3];
    for (std::size_t word = 0; word < blockWords; ++word) {
      for (std::uint64_t pending = middleBits[word]; pending != 0; pending = _blsr_u64(pending)) {
        const std::int32_t j = 3 + kBlockColumns * static_cast<std::int32_t>(64 * word + _tzcnt_u64(pending));
        if (j > width - 4) break;
        const __m256i s = load32(middle + j);
        __m256i n = _mm256_max_epu8(load32(above + j - 1), load32(above + j));
        n = _mm256_max_epu8(n, load32(above + j + 1));
        n = _mm256_max_epu8(n, load32(middle + j - 1));
        n = _mm256_max_epu8(n, load32(middle + j + 1));
        n = _mm256_max_epu8(n, load32(below + j - 1));
        n = _mm256_max_epu8(n, load32(below + j));
        n = _mm256_max_epu8(n, load32(below + j + 1));
        std::uint32_t survivors = nonZeroLanes(_mm256_subs_epu8(s, n));
        while (survivors != 0) {
          const std::int32_t column = j + static_cast<std::int32_t>(_tzcnt_u32(survivors));
          list.emplace_back(column, y - 1, static_cast<std::int32_t>(middle[column]));
          survivors = _blsr_u32(survivors);
        }
      }
    }
  }
}

}  // namespace avx2
}  // namespace ZELKVision
