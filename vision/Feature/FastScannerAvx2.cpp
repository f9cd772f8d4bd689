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

// Largest, over the 16 arcs, of the smallest of the arc's 9 values v(k) =
// excess(k).  The four arcs starting at 4i .. 4i + 3 share the 6 values
// 4i + 3 .. 4i + 8 (minimum W6) and differ in the sliding triples of
// a, b, c, d, e, f = v(4i), v(4i + 1), v(4i + 2), v(4i + 9), v(4i + 10),
// v(4i + 11): their best is min(W6, max(min(bc, max(a, d)), min(de, max(c, f))))
// with bc = min(b, c) and de = min(d, e), which are minima of pairs from an odd
// position, as are the pieces of W6.
template <typename Excess>
inline __m256i arcResponse(Excess&& excess) {
  __m256i v[16];
  for (int k = 0; k < 16; ++k) v[k] = excess(k);
  __m256i pair[8];  // pair[i] = min(v(2i + 1), v(2i + 2))
  for (int i = 0; i < 8; ++i) pair[i] = _mm256_min_epu8(v[2 * i + 1], v[(2 * i + 2) & 15]);
  __m256i best = _mm256_setzero_si256();
  for (int i = 0; i < 4; ++i) {
    // Pairs from 4i + 3, 4i + 5, 4i + 7 make W6; from 4i + 1 bc, from 4i + 9 de.
    const __m256i w6 = _mm256_min_epu8(_mm256_min_epu8(pair[(2 * i + 1) & 7], pair[(2 * i + 2) & 7]),
                                       pair[(2 * i + 3) & 7]);
    const __m256i bc = pair[2 * i];
    const __m256i de = pair[(2 * i + 4) & 7];
    const __m256i first = _mm256_min_epu8(bc, _mm256_max_epu8(v[4 * i], v[(4 * i + 9) & 15]));
    const __m256i second = _mm256_min_epu8(de, _mm256_max_epu8(v[4 * i + 2], v[(4 * i + 11) & 15]));
    best = _mm256_max_epu8(best, _mm256_min_epu8(w6, _mm256_max_epu8(first, second)));
  }
  return best;
}

inline __m256i circlePixels(const std::uint8_t* centre, std::ptrdiff_t pitch, int k) {
  return load32(centre + kDy[k] * pitch + kDx[k]);
}

enum class BlockPass { kNoCandidate, kDone, kDarkPending };

// First pass over the 32 lanes of the block at `centre`: stores into out[0..31]
// R = max(0, M - t), or, where the result is kDarkPending, the bright side of
// R for the lanes that may be corners on both sides (darkResponse completes
// them).
// Every arc of 9 holds two compass pixels that neighbour each other on the
// circle (0-4, 4-8, 8-12, 12-0), and (p0 | p8) & (p4 | p12) is exactly the
// union of those four pairs: a side without such a pair has response 0.  No
// pixel has both a bright and a dark arc of 9 (that would take 18 circle
// pixels), so a lane needs only the side it has a pair on: one network over
// all lanes, each with its own side.  For a dark lane the excess is taken as
// subs(~x, ~lo) = max(0, (255 - x) - (255 - lo)) = subs(lo, x).  Lanes with
// pairs on both sides take the bright side here; their dark side is left to a
// second pass over the blocks holding one, after the row, so that this pass
// takes no hard-to-predict branch on them (textured pictures have such a lane
// in about a third of their blocks).
inline BlockPass blockResponse(const std::uint8_t* centre, std::ptrdiff_t pitch, __m256i threshold,
                               std::uint8_t* out) {
  const __m256i c = load32(centre);
  const __m256i hi = _mm256_adds_epu8(c, threshold);
  const __m256i lo = _mm256_subs_epu8(c, threshold);
  const __m256i p0 = circlePixels(centre, pitch, 0);
  const __m256i p4 = circlePixels(centre, pitch, 4);
  const __m256i p8 = circlePixels(centre, pitch, 8);
  const __m256i p12 = circlePixels(centre, pitch, 12);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_cmpeq_epi8(zero, zero);
  const __m256i brightPairs =
      _mm256_min_epu8(_mm256_max_epu8(_mm256_subs_epu8(p0, hi), _mm256_subs_epu8(p8, hi)),
                      _mm256_max_epu8(_mm256_subs_epu8(p4, hi), _mm256_subs_epu8(p12, hi)));
  const __m256i darkPairs =
      _mm256_min_epu8(_mm256_max_epu8(_mm256_subs_epu8(lo, p0), _mm256_subs_epu8(lo, p8)),
                      _mm256_max_epu8(_mm256_subs_epu8(lo, p4), _mm256_subs_epu8(lo, p12)));
  const __m256i noBright = _mm256_cmpeq_epi8(brightPairs, zero);
  const __m256i noDark = _mm256_cmpeq_epi8(darkPairs, zero);
  if (_mm256_testc_si256(_mm256_and_si256(noBright, noDark), ones)) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), zero);
    return BlockPass::kNoCandidate;
  }
  const __m256i darkLanes = _mm256_andnot_si256(noDark, noBright);
  const __m256i bound = _mm256_blendv_epi8(hi, _mm256_xor_si256(lo, ones), darkLanes);
  const __m256i r = arcResponse([&](int k) {
    return _mm256_subs_epu8(_mm256_xor_si256(circlePixels(centre, pitch, k), darkLanes), bound);
  });
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), r);
  return _mm256_testc_si256(_mm256_or_si256(noBright, noDark), ones) ? BlockPass::kDone : BlockPass::kDarkPending;
}

// Second pass of a kDarkPending block: raises out[0..31] to the dark side of
// R (the lanes already complete are at least their dark side).
inline void darkResponse(const std::uint8_t* centre, std::ptrdiff_t pitch, __m256i threshold, std::uint8_t* out) {
  const __m256i lo = _mm256_subs_epu8(load32(centre), threshold);
  const __m256i r =
      arcResponse([&](int k) { return _mm256_subs_epu8(lo, circlePixels(centre, pitch, k)); });
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_max_epu8(load32(out), r));
}

inline std::uint32_t nonZeroLanes(__m256i v) {
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
}

// Writes R = max(0, M - t) of row y into rowR[3 .. width - 4], and 0 into
// rowR[width - 3 .. 34] of a picture narrower than 38 columns (its copy's
// lanes past the last column).  `pending` has room for one entry per block of
// the row.  The last block of a row is moved left so that it ends at the last
// column; the columns it scans again get the same values.
inline void scanRow(const std::uint8_t* pixels, std::int32_t width, std::int32_t rowBytes, std::int32_t y,
                    std::uint8_t* remainder, __m256i threshold, std::uint8_t* rowR, std::int32_t* pending) {
  const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * rowBytes;
  // A block's last circle pixel, at column x + 34, must lie in the row.
  const std::int32_t lastStart = width - 3 - kBlockColumns;
  if (lastStart >= 3) {
    std::int32_t count = 0;
    std::int32_t x = 3;
    for (; x <= lastStart; x += kBlockColumns) {
      pending[count] = x;
      count += blockResponse(row + x, rowBytes, threshold, rowR + x) == BlockPass::kDarkPending ? 1 : 0;
    }
    if (x <= width - 4) {
      pending[count] = lastStart;
      count += blockResponse(row + lastStart, rowBytes, threshold, rowR + lastStart) == BlockPass::kDarkPending;
    }
    // After all first passes, since the moved last block rewrites columns of
    // the one before it.
    for (std::int32_t i = 0; i < count; ++i) darkResponse(row + pending[i], rowBytes, threshold, rowR + pending[i]);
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
  if (blockResponse(centre, kRemainderPitch, threshold, rowR + 3) == BlockPass::kDarkPending) {
    darkResponse(centre, kRemainderPitch, threshold, rowR + 3);
  }
  // The lanes past the last column read the copy's zero padding: clear them.
  const __m256i lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                        22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  const __m256i r = _mm256_and_si256(load32(rowR + 3),
                                     _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(remaining)), lane));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(rowR + 3), r);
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
// lanes (the pairing of arcResponse, without saturation).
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

namespace {

// Row buffer of R values, one byte a column, for rows of `width` pixels: the
// 32-byte accesses of the last block reach column width + 27 at most, those of
// a narrow picture's copy column 34; the suppression reads one column more.
std::size_t rowBufferBytes(std::int32_t width) {
  return (static_cast<std::size_t>(width) + 2 * kBlockColumns + 31) & ~static_cast<std::size_t>(31);
}

std::size_t blocksPerRow(std::int32_t width) { return static_cast<std::size_t>(width) / kBlockColumns + 2; }

// Room for the corners of one row (at most width - 6) and the overshoot of
// emitLanes.
std::size_t stagingEntries(std::int32_t width) { return static_cast<std::size_t>(width) + 8; }

// Writes Corner(x + lane, y, score(x + lane)) for the set lanes of `lanes`,
// lowest lane first, at out and returns the new end.  Up to 3 entries past
// the returned end are written too (for column x + 32), so that the usual
// block of 1 to 4 corners takes no data-dependent branch.
template <typename Score>
inline Corner* emitLanes(Corner* out, std::uint32_t lanes, std::int32_t x, std::int32_t y, Score&& score) {
  do {
    const std::uint32_t n = static_cast<std::uint32_t>(__builtin_popcount(lanes));
    for (int i = 0; i < 4; ++i) {
      const std::int32_t column = x + static_cast<std::int32_t>(_tzcnt_u32(lanes));
      out[i] = Corner(column, y, score(column));
      lanes = _blsr_u32(lanes);
    }
    out += n < 4 ? n : 4;
  } while (lanes != 0);
  return out;
}

// Emits the lanes of the row from column 3 to `last` in ascending columns:
// lanesAt(x) gives those of the 32 columns from x (0 where nothing is to be
// emitted).  The lanes of up to 64 blocks are collected first, with a bit per
// block that has any, so that the emission takes one data-dependent branch per
// block that has lanes rather than one per block.
template <typename LanesAt, typename Score>
inline Corner* emitRow(Corner* out, std::int32_t last, std::int32_t y, LanesAt&& lanesAt, Score&& score) {
  constexpr std::int32_t kGroup = 64 * kBlockColumns;
  std::uint32_t lanes[64];
  for (std::int32_t x0 = 3; x0 <= last; x0 += kGroup) {
    const std::int32_t x1 = last - x0 < kGroup ? last : x0 + kGroup - 1;
    std::uint64_t occupied = 0;
    for (std::int32_t x = x0, block = 0; x <= x1; x += kBlockColumns, ++block) {
      const std::uint32_t mask = lanesAt(x);
      lanes[block] = mask;
      occupied |= static_cast<std::uint64_t>(mask != 0) << block;
    }
    for (; occupied != 0; occupied = _blsr_u64(occupied)) {
      const std::int32_t block = static_cast<std::int32_t>(_tzcnt_u64(occupied));
      out = emitLanes(out, lanes[block], x0 + kBlockColumns * block, y, score);
    }
  }
  return out;
}

}  // namespace

void detectCorners(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                   std::vector<Corner>& list, std::uint8_t threshold) {
  reserveRoom(list);
  if (pixels == nullptr || width < 7 || height < 7) return;
  const std::size_t rowBytesR = rowBufferBytes(width);
  const std::size_t pendingBytes = blocksPerRow(width) * sizeof(std::int32_t);
  const std::size_t scratchBytes = rowBytesR + pendingBytes + stagingEntries(width) * sizeof(Corner);
  std::unique_ptr<std::uint8_t, AlignedFree> scratch(static_cast<std::uint8_t*>(
      ::operator new(scratchBytes, std::align_val_t(kScratchAlignment), std::nothrow)));
  if (!scratch) return;
  std::memset(scratch.get(), 0, scratchBytes);
  std::uint8_t* rowR = scratch.get();
  std::int32_t* pending = reinterpret_cast<std::int32_t*>(scratch.get() + rowBytesR);
  Corner* staging = reinterpret_cast<Corner*>(scratch.get() + rowBytesR + pendingBytes);
  alignas(32) std::uint8_t remainder[kRemainderBytes] = {};
  const __m256i t = _mm256_set1_epi8(static_cast<char>(threshold));
  for (std::int32_t y = 3; y <= height - 4; ++y) {
    scanRow(pixels, width, rowBytes, y, remainder, t, rowR, pending);
    // Columns width - 3 and beyond hold 0.
    Corner* end = emitRow(
        staging, width - 4, y, [&](std::int32_t x) { return nonZeroLanes(load32(rowR + x)); },
        [](std::int32_t) { return 0; });
    list.insert(list.end(), staging, end);
  }
}

void detectMaxima(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                  std::vector<Corner>& list, std::uint8_t threshold) {
  reserveRoom(list);
  if (pixels == nullptr || width < 7 || height < 7) return;

  // Three rows of R = max(0, M - t), row y in slot y % 3, one byte a column.
  // Every scanned row rewrites all of its columns 3 .. width - 4 (the
  // narrow-picture copy also the lanes past them, with 0); the columns 0 .. 2,
  // width - 3 and beyond stay 0.  R orders the corners as M = R + t does and
  // is 0 exactly where there is no corner.
  const std::size_t pitch = rowBufferBytes(width);
  const std::size_t pendingBytes = blocksPerRow(width) * sizeof(std::int32_t);
  const std::size_t scratchBytes = 3 * pitch + pendingBytes + stagingEntries(width) * sizeof(Corner);
  std::unique_ptr<std::uint8_t, AlignedFree> scratch(static_cast<std::uint8_t*>(
      ::operator new(scratchBytes, std::align_val_t(kScratchAlignment), std::nothrow)));
  if (!scratch) return;
  std::memset(scratch.get(), 0, scratchBytes);
  std::uint8_t* scoreRows[3];
  for (int i = 0; i < 3; ++i) scoreRows[i] = scratch.get() + static_cast<std::size_t>(i) * pitch;
  std::int32_t* pending = reinterpret_cast<std::int32_t*>(scratch.get() + 3 * pitch);
  Corner* staging = reinterpret_cast<Corner*>(scratch.get() + 3 * pitch + pendingBytes);

  alignas(32) std::uint8_t remainder[kRemainderBytes] = {};
  const __m256i t = _mm256_set1_epi8(static_cast<char>(threshold));

  // One pass more than the scanned rows (y = height - 3, only zeroed) decides
  // the last scanned row.
  for (std::int32_t y = 3; y <= height - 3; ++y) {
    std::uint8_t* scores = scoreRows[y % 3];
    if (y <= height - 4) {
      scanRow(pixels, width, rowBytes, y, remainder, t, scores, pending);
    } else {
      std::memset(scores, 0, pitch);
    }
    if (y == 3) continue;

    // Decide row y - 1 against rows y - 2, y - 1 and y: strictly greater than
    // all eight neighbours (unsigned), so equal neighbours suppress each
    // other; a lane holding 0 never survives.  Lanes past width - 4 hold 0.
    const std::uint8_t* above = scoreRows[(y - 2) % 3];
    const std::uint8_t* middle = scoreRows[(y - 1) % 3];
    const std::uint8_t* below = scores;
    const std::int32_t base = threshold;
    const auto survivorsAt = [&](std::int32_t j) -> std::uint32_t {
      const __m256i s = load32(middle + j);
      if (_mm256_testz_si256(s, s)) return 0;
      __m256i n = _mm256_max_epu8(load32(above + j - 1), load32(above + j));
      n = _mm256_max_epu8(n, load32(above + j + 1));
      n = _mm256_max_epu8(n, load32(middle + j - 1));
      n = _mm256_max_epu8(n, load32(middle + j + 1));
      n = _mm256_max_epu8(n, load32(below + j - 1));
      n = _mm256_max_epu8(n, load32(below + j));
      n = _mm256_max_epu8(n, load32(below + j + 1));
      return nonZeroLanes(_mm256_subs_epu8(s, n));
    };
    // The overshoot of emitLanes reads column j + 32 <= width + 28, inside the
    // row.
    Corner* end = emitRow(staging, width - 4, y - 1, survivorsAt, [&](std::int32_t column) {
      return static_cast<std::int32_t>(middle[column]) + base;
    });
    list.insert(list.end(), staging, end);
  }
}

}  // namespace avx2
}  // namespace ZELKVision
