// AVX2 versions of the resize kernels.  Each gives the bytes of the scalar
// pixel rule: the box downscales compute it exactly, the bilinear resize in
// single precision with a proven margin and a double fallback.  Loads are
// issued only where all their bytes lie inside the source row, and the rest of
// a row goes through the scalar rule.
#include "Image/ResizeKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ZELKVision {
namespace avx2 {

void downscaleHalf(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                   int dstWidth, int dstHeight) {
  const __m256i ones = _mm256_set1_epi8(1);
  const __m128i ones128 = _mm_set1_epi8(1);
  for (int y = 0; y < dstHeight; ++y) {
    const std::uint8_t* s0 = src + static_cast<std::ptrdiff_t>(2 * y) * srcPitch;
    const std::uint8_t* s1 = s0 + srcPitch;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    int x = 0;
    // 32 outputs from 64 bytes of each row; 2 * (x + 32) <= 2 * dstWidth <= srcWidth.
    for (; x + 32 <= dstWidth; x += 32) {
      const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + 2 * x));
      const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + 2 * x + 32));
      const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + 2 * x));
      const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + 2 * x + 32));
      // Pair sums of each row, then the 2x2 sums (at most 1020) in 16 bits.
      const __m256i lo = _mm256_add_epi16(_mm256_maddubs_epi16(a0, ones), _mm256_maddubs_epi16(b0, ones));
      const __m256i hi = _mm256_add_epi16(_mm256_maddubs_epi16(a1, ones), _mm256_maddubs_epi16(b1, ones));
      const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(lo, 2), _mm256_srli_epi16(hi, 2));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    for (; x + 8 <= dstWidth; x += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * x));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 2 * x));
      const __m128i sum = _mm_add_epi16(_mm_maddubs_epi16(a, ones128), _mm_maddubs_epi16(b, ones128));
      const __m128i packed = _mm_packus_epi16(_mm_srli_epi16(sum, 2), _mm_setzero_si128());
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), packed);
    }
    for (; x < dstWidth; ++x) {
      const int sum = s0[2 * x] + s0[2 * x + 1] + s1[2 * x] + s1[2 * x + 1];
      d[x] = static_cast<std::uint8_t>(sum / 4);
    }
  }
}

namespace {

inline void twoThirdsTaps(int i, int last, int& first, int& second) {
  const int k = i / 2;
  if ((i & 1) == 0) {
    first = 3 * k;
    second = 3 * k + 2;
  } else {
    first = 3 * k + 2;
    second = 3 * k + 3;
  }
  first = std::min(first, last);
  second = std::min(second, last);
}

}  // namespace

void downscaleTwoThirds(const std::uint8_t* src, std::ptrdiff_t srcPitch, int srcWidth, int srcHeight,
                        std::uint8_t* dst, std::ptrdiff_t dstPitch, int dstWidth, int dstHeight) {
  // Within one 128-bit lane, 12 source bytes give 8 outputs: the weight-1
  // samples are bytes 0 2 3 5 6 8 9 11 and the weight-2 samples bytes
  // 2 3 5 6 8 9 11 12, picked straight into zero-extended 16-bit lanes.
  const __m256i pickFirst = _mm256_setr_epi8(0, -128, 2, -128, 3, -128, 5, -128, 6, -128, 8, -128, 9, -128, 11, -128,
                                             0, -128, 2, -128, 3, -128, 5, -128, 6, -128, 8, -128, 9, -128, 11, -128);
  const __m256i pickSecond = _mm256_setr_epi8(2, -128, 3, -128, 5, -128, 6, -128, 8, -128, 9, -128, 11, -128, 12, -128,
                                              2, -128, 3, -128, 5, -128, 6, -128, 8, -128, 9, -128, 11, -128, 12, -128);
  // mulhrs computes (a * b + 2^14) >> 15, the rounding of the pixel rule.
  const __m256i scale = _mm256_set1_epi16(3641);
  for (int y = 0; y < dstHeight; ++y) {
    int r1 = 0;
    int r2 = 0;
    twoThirdsTaps(y, srcHeight - 1, r1, r2);
    const std::uint8_t* row1 = src + static_cast<std::ptrdiff_t>(r1) * srcPitch;
    const std::uint8_t* row2 = src + static_cast<std::ptrdiff_t>(r2) * srcPitch;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    int x = 0;
    // 16 outputs starting at the even output x read source bytes
    // 3x/2 ... 3x/2 + 27 (two 16-byte loads 12 bytes apart).
    for (; x + 16 <= dstWidth && 3 * (x / 2) + 28 <= srcWidth; x += 16) {
      const int base = 3 * (x / 2);
      const __m256i a = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + base))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + base + 12)), 1);
      const __m256i b = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row2 + base))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(row2 + base + 12)), 1);
      const __m256i a1 = _mm256_shuffle_epi8(a, pickFirst);
      const __m256i a2 = _mm256_shuffle_epi8(a, pickSecond);
      const __m256i b1 = _mm256_shuffle_epi8(b, pickFirst);
      const __m256i b2 = _mm256_shuffle_epi8(b, pickSecond);
      const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(a1, _mm256_slli_epi16(_mm256_add_epi16(a2, b1), 1)),
                                           _mm256_slli_epi16(b2, 2));
      const __m256i q = _mm256_mulhrs_epi16(sum, scale);
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(q, q), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm256_castsi256_si128(packed));
    }
    for (; x < dstWidth; ++x) {
      int c1 = 0;
      int c2 = 0;
      twoThirdsTaps(x, srcWidth - 1, c1, c2);
      const int sum = row1[c1] + 2 * row1[c2] + 2 * row2[c1] + 4 * row2[c2];
      d[x] = static_cast<std::uint8_t>((sum * 3641 + 16384) >> 15);
    }
  }
}

namespace {

// The bilinear resize runs in single precision with a proof of agreement: the
// float value, placed on a 2^-15 grid, differs from the double value of the
// pixel rule by less than 1.2e-4 (the bound follows), so wherever it lies
// farther than the margin below from every integer both truncate to the same
// byte.  The few blocks of 8 pixels where some value lies closer (exact
// integers above all: flat areas, weights of 0) are recomputed in double
// exactly as the rule reads.
//
// Bound, with a, b, a', b' bytes, ax, ay in [0, 1) and their float roundings
// off by at most 2^-25: the top and bottom values (b - a) * ax + a, each below
// 256, lose at most 255 * 2^-25 to the weight and 2^-17 to each of the two
// roundings (2.3e-5); their difference carries 4.6e-5 plus 2^-17, the product
// with ay another 255 * 2^-25 and 2^-17, the final sum 2.3e-5 and 2^-17: under
// 1.1e-4 in all.  Placing the value on the 2^-15 grid (the addition of 256
// below) adds at most 2^-16, and the double rule itself is within 1e-12 of the
// real value.  The margin, 16 * 2^-15 = 4.9e-4, is four times that.
constexpr int kMarginUnits = 16;  // in units of 2^-15

// Column tables of one resize.  Blocks of 8 output columns whose samples all
// lie in 16 source bytes from `base` on (and inside the row) are picked with
// byte shuffles from those 16 bytes copied into both 128-bit halves of a
// register.  Float masks (64 bytes per block): s(xa) then s(xb) of the 8
// outputs into the low byte of 32-bit lanes.  Double masks (128 bytes per
// block): s(xa) of outputs 0-3, s(xb) of 0-3, s(xa) of 4-7, s(xb) of 4-7 into
// the low byte of 64-bit lanes.
struct BilinearColumns {
  std::vector<std::int32_t> xa;
  std::vector<std::int32_t> xb;
  std::vector<double> ax;
  std::vector<float> axf;
  std::vector<std::int32_t> axIsZero;     // all bits set where ax == 0.0
  std::vector<std::int32_t> blockBase;   // -1: block goes through the scalar rule
  int leadingShuffleBlocks = 0;          // blocks 0 ... this - 1 all have a base
  // Blocks 0 ... w / 8 - 1 cover columns 8b ... 8b + 7; when w is no multiple
  // of 8 (and at least 8) one more block covers the last 8 columns, overlapping
  // the block before it.  Recomputing a column gives the same value, so the
  // overlap is written twice with the same bytes.
  int blockCount = 0;
  int width = 0;
  int blockX(int b) const { return 8 * b + 8 <= width ? 8 * b : width - 8; }
  std::vector<std::uint8_t> floatMask;   // 64 bytes per block
  std::vector<std::uint8_t> doubleMask;  // 128 bytes per block
};

constexpr int kFloatMaskBytes = 64;
constexpr int kDoubleMaskBytes = 128;

// Float version of top/bottom for one source row: out[x] = (s(xb) - s(xa)) *
// axf + s(xa).  Bytes convert exactly, so only the two roundings of the bound
// enter.
void interpolateRowFloat(const std::uint8_t* row, const BilinearColumns& c, int dstWidth, float* __restrict out) {
  const std::int32_t* xa = c.xa.data();
  const std::int32_t* xb = c.xb.data();
  const float* axf = c.axf.data();
  const std::int32_t* blockBase = c.blockBase.data();
  const std::uint8_t* floatMask = c.floatMask.data();
  const int blocks = c.blockCount;
  // The leading blocks that all take the shuffle run without a test each.
  int b = 0;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 2
#endif
  for (; b < c.leadingShuffleBlocks; ++b) {
    const __m256i bytes =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + blockBase[b])));
    const std::uint8_t* m = floatMask + kFloatMaskBytes * b;
    const __m256 va =
        _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m))));
    const __m256 vb =
        _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 32))));
    _mm256_storeu_ps(out + 8 * b,
                     _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(vb, va), _mm256_loadu_ps(axf + 8 * b)), va));
  }
  for (; b < blocks; ++b) {
    const int x = c.blockX(b);
    const int base = blockBase[b];
    if (base < 0) {
      for (int i = x; i < x + 8; ++i) {
        const float a = row[xa[i]];
        out[i] = (static_cast<float>(row[xb[i]]) - a) * axf[i] + a;
      }
      continue;
    }
    const __m256i bytes = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base)));
    const std::uint8_t* m = floatMask + kFloatMaskBytes * b;
    const __m256 va =
        _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m))));
    const __m256 vb =
        _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 32))));
    _mm256_storeu_ps(out + x, _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(vb, va), _mm256_loadu_ps(axf + x)), va));
  }
  // Rows narrower than one block.
  for (int i = blocks > 0 ? dstWidth : 0; i < dstWidth; ++i) {
    const float a = row[xa[i]];
    out[i] = (static_cast<float>(row[xb[i]]) - a) * axf[i] + a;
  }
}

// The pixel rule in double for output columns [x, x + count) of one row, top
// and bottom taken from source rows rowA and rowB.
void exactPixels(const std::uint8_t* rowA, const std::uint8_t* rowB, const BilinearColumns& c, int x, int count,
                 double ay, std::uint8_t* d) {
  for (int i = x; i < x + count; ++i) {
    const int a = c.xa[i];
    const int b = c.xb[i];
    const double ax = c.ax[i];
    const double top = (static_cast<double>(rowA[b]) - static_cast<double>(rowA[a])) * ax + rowA[a];
    const double bottom = (static_cast<double>(rowB[b]) - static_cast<double>(rowB[a])) * ax + rowB[a];
    d[i] = static_cast<std::uint8_t>(static_cast<int>((bottom - top) * ay + top));
  }
}

// Top (or bottom) values of the 8 outputs of a shuffle block in double, as the
// pixel rule forms them.  A byte with the exponent bits of 2^52 or-ed in is the
// double 2^52 + byte, so the two subtractions give exactly b - a and a.
inline void exactBlockRow(const std::uint8_t* row, const std::uint8_t* m, int base, const double* ax, __m256d& lo,
                          __m256d& hi) {
  const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000LL);
  const __m256d twoTo52 = _mm256_castsi256_pd(exponent);
  const __m256i bytes = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base)));
  __m256d out[2];
  for (int half = 0; half < 2; ++half) {
    const __m256i ia = _mm256_shuffle_epi8(bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 64 * half)));
    const __m256i ib =
        _mm256_shuffle_epi8(bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 64 * half + 32)));
    const __m256d va = _mm256_castsi256_pd(_mm256_or_si256(ia, exponent));
    const __m256d vb = _mm256_castsi256_pd(_mm256_or_si256(ib, exponent));
    out[half] = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(vb, va), _mm256_loadu_pd(ax + 4 * half)),
                              _mm256_sub_pd(va, twoTo52));
  }
  lo = out[0];
  hi = out[1];
}

// The 8 outputs of block b in double (the fallback of the float path).
void exactBlock(const std::uint8_t* rowA, const std::uint8_t* rowB, const BilinearColumns& c, int b, double ay,
                std::uint8_t* d) {
  const int x = c.blockX(b);
  const int base = c.blockBase[b];
  if (base < 0) {
    exactPixels(rowA, rowB, c, x, 8, ay, d);
    return;
  }
  const std::uint8_t* m = c.doubleMask.data() + static_cast<std::size_t>(kDoubleMaskBytes) * b;
  __m256d t0, t1, b0, b1;
  exactBlockRow(rowA, m, base, c.ax.data() + x, t0, t1);
  exactBlockRow(rowB, m, base, c.ax.data() + x, b0, b1);
  const __m256d vay = _mm256_set1_pd(ay);
  const __m128i q0 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(b0, t0), vay), t0));
  const __m128i q1 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(b1, t1), vay), t1));
  const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(q0, q1), _mm_setzero_si128());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), bytes);
}

// Integer part of the float value v of 8 outputs, with the lanes where it
// might differ from the double rule's: v - m and v + m (m the margin) are
// placed on the 2^-15 grid by adding 256 (both stay in [128, 512) and the
// addition rounds by at most 2^-16); their bits shifted right by 15 are
// 0x87nn with n their integer part when they lie in [256, 512).  Equal
// shifted bits mean one integer part n for the whole interval; a value below
// the margin falls under 256 on one side and is never taken as equal.
// Returns the shifted bits of v - m and clears in `safe` every other lane.
inline __m256i gridPart(__m256 top, __m256 bottom, __m256 ay, __m256i& safe) {
  const float margin = static_cast<float>(kMarginUnits) / 32768.0f;
  const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(bottom, top), ay), top);
  const __m256i low = _mm256_srli_epi32(_mm256_castps_si256(_mm256_add_ps(v, _mm256_set1_ps(256.0f - margin))), 15);
  const __m256i high = _mm256_srli_epi32(_mm256_castps_si256(_mm256_add_ps(v, _mm256_set1_ps(256.0f + margin))), 15);
  safe = _mm256_cmpeq_epi32(low, high);
  return low;
}

// The low bytes of two such vectors as 16 bytes in column order.
inline __m128i gridBytes(__m256i part0, __m256i part1) {
  const __m256i words = _mm256_packus_epi32(part0, part1);  // 0-3 of part0, 0-3 of part1 | 4-7, 4-7
  const __m256i pick = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -128, -128, -128, -128, -128, -128, -128, -128,
                                        0, 2, 4, 6, 8, 10, 12, 14, -128, -128, -128, -128, -128, -128, -128, -128);
  const __m256i bytes = _mm256_shuffle_epi8(words, pick);  // dwords: p0 0-3, p1 0-3, 0, 0 | p0 4-7, p1 4-7, 0, 0
  const __m256i order = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  return _mm256_castsi256_si128(order);
}

inline bool allSet(__m256i mask) { return _mm256_movemask_epi8(mask) == -1; }

// Block b of one output row where some lane failed the margin test: the
// lanes whose value is provably an exact integer need no double either.
void finishBlock(const std::uint8_t* rowA, const std::uint8_t* rowB, const BilinearColumns& c, int b, double ay,
                 __m256 top, __m256 bottom, __m256 vay, __m256i safe, std::uint8_t* d) {
  const int x = c.blockX(b);
  const int base = c.blockBase[b];
  if (base < 0) {
    exactBlock(rowA, rowB, c, b, ay, d);
    return;
  }
  // Top and bottom are exact in float as in double where their weight ax is
  // 0 or their two samples are equal; where both are exact and equal, the
  // value is exactly that integer on both sides (ay multiplies 0).
  const __m256i zeroWeight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.axIsZero.data() + x));
  const std::uint8_t* m = c.floatMask.data() + static_cast<std::size_t>(kFloatMaskBytes) * b;
  const __m256i pickA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m));
  const __m256i pickB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 32));
  const __m256i bytesA = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rowA + base)));
  const __m256i bytesB = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rowB + base)));
  const __m256i topExact = _mm256_or_si256(
      zeroWeight, _mm256_cmpeq_epi32(_mm256_shuffle_epi8(bytesA, pickA), _mm256_shuffle_epi8(bytesA, pickB)));
  const __m256i bottomExact = _mm256_or_si256(
      zeroWeight, _mm256_cmpeq_epi32(_mm256_shuffle_epi8(bytesB, pickA), _mm256_shuffle_epi8(bytesB, pickB)));
  const __m256i exact = _mm256_and_si256(_mm256_and_si256(topExact, bottomExact),
                                         _mm256_castps_si256(_mm256_cmp_ps(top, bottom, _CMP_EQ_OQ)));
  if (!allSet(_mm256_or_si256(safe, exact))) {
    exactBlock(rowA, rowB, c, b, ay, d);
    return;
  }
  // Every lane passed the margin test (its value lies above its integer part
  // by the margin) or is such an exact integer: the float value truncates to
  // the byte.
  const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(bottom, top), vay), top);
  const __m256i n = _mm256_cvttps_epi32(v);
  const __m256i words = _mm256_packus_epi32(n, n);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  const __m256i order = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm256_castsi256_si128(order));
}

}  // namespace

void resizeBilinear(const std::uint8_t* src, std::ptrdiff_t srcPitch, int srcWidth, int srcHeight, std::uint8_t* dst,
                    std::ptrdiff_t dstPitch, int dstWidth, int dstHeight) {
  const double sx = static_cast<double>(srcWidth) / static_cast<double>(dstWidth);
  const double sy = static_cast<double>(srcHeight) / static_cast<double>(dstHeight);
  const int lastX = srcWidth - 1;
  const int lastY = srcHeight - 1;
  const std::size_t w = static_cast<std::size_t>(dstWidth);

  // The sample columns depend only on the output column: the running sum of
  // sx is the same on every row, so it is formed once.
  BilinearColumns c;
  c.xa.resize(w);
  c.xb.resize(w);
  c.ax.resize(w);
  c.axf.resize(w);
  c.axIsZero.resize(w);
  double fx = 0.0;
  for (int x = 0; x < dstWidth; ++x) {
    const int x0 = static_cast<int>(std::floor(fx));
    c.ax[x] = fx - x0;
    c.axf[x] = static_cast<float>(c.ax[x]);
    c.axIsZero[x] = c.ax[x] == 0.0 ? -1 : 0;
    fx += sx;
    c.xa[x] = std::min(x0, lastX);
    c.xb[x] = std::min(x0 + 1, lastX);
  }
  c.width = dstWidth;
  c.blockCount = dstWidth / 8 + (dstWidth % 8 != 0 && dstWidth >= 8 ? 1 : 0);
  const int blocks = c.blockCount;
  c.blockBase.assign(static_cast<std::size_t>(blocks), -1);
  // 0x80 clears a byte; every lane starts cleared and gets its sample index.
  c.floatMask.assign(static_cast<std::size_t>(blocks) * kFloatMaskBytes, 0x80);
  c.doubleMask.assign(static_cast<std::size_t>(blocks) * kDoubleMaskBytes, 0x80);
  for (int b = 0; b < blocks; ++b) {
    const int x = c.blockX(b);
    // The window starts at the first sample, or earlier at the row's end.
    const int base = std::max(0, std::min(c.xa[x], lastX - 15));
    bool fits = base + 15 <= lastX;
    for (int i = 0; i < 8 && fits; ++i) fits = c.xb[x + i] - base <= 15 && c.xa[x + i] >= base;
    if (!fits) continue;
    c.blockBase[b] = base;
    std::uint8_t* mf = c.floatMask.data() + static_cast<std::size_t>(kFloatMaskBytes) * b;
    std::uint8_t* md = c.doubleMask.data() + static_cast<std::size_t>(kDoubleMaskBytes) * b;
    for (int i = 0; i < 8; ++i) {
      const auto ia = static_cast<std::uint8_t>(c.xa[x + i] - base);
      const auto ib = static_cast<std::uint8_t>(c.xb[x + i] - base);
      mf[4 * i] = ia;
      mf[32 + 4 * i] = ib;
      const int half = i / 4;
      const int lane = i % 4;
      md[64 * half + 8 * lane] = ia;
      md[64 * half + 32 + 8 * lane] = ib;
    }
  }

  while (c.leadingShuffleBlocks < dstWidth / 8 &&
         c.blockBase[static_cast<std::size_t>(c.leadingShuffleBlocks)] >= 0) {
    ++c.leadingShuffleBlocks;
  }

  std::vector<float> rows(2 * w);
  float* slot[2] = {rows.data(), rows.data() + w};
  int slotRow[2] = {-1, -1};
  double fy = 0.0;
  for (int y = 0; y < dstHeight; ++y) {
    const int y0 = static_cast<int>(std::floor(fy));
    const double ay = fy - y0;
    fy += sy;
    const int ya = std::min(y0, lastY);
    const int yb = std::min(y0 + 1, lastY);
    const std::uint8_t* rowA = src + static_cast<std::ptrdiff_t>(ya) * srcPitch;
    const std::uint8_t* rowB = src + static_cast<std::ptrdiff_t>(yb) * srcPitch;
    // Consecutive output rows mostly share source rows: keep the last two.
    auto fetch = [&](int sourceRow, int keep) -> const float* {
      for (int i = 0; i < 2; ++i) {
        if (slotRow[i] == sourceRow) return slot[i];
      }
      const int i = (slotRow[0] == keep) ? 1 : 0;
      interpolateRowFloat(src + static_cast<std::ptrdiff_t>(sourceRow) * srcPitch, c, dstWidth, slot[i]);
      slotRow[i] = sourceRow;
      return slot[i];
    };
    const float* top = fetch(ya, yb);
    const float* bottom = fetch(yb, ya);
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    const __m256 vay = _mm256_set1_ps(static_cast<float>(ay));
    int x = 0;
    for (; x + 16 <= dstWidth; x += 16) {
      __m256i safe0;
      __m256i safe1;
      const __m256 top0 = _mm256_loadu_ps(top + x);
      const __m256 bottom0 = _mm256_loadu_ps(bottom + x);
      const __m256 top1 = _mm256_loadu_ps(top + x + 8);
      const __m256 bottom1 = _mm256_loadu_ps(bottom + x + 8);
      const __m256i part0 = gridPart(top0, bottom0, vay, safe0);
      const __m256i part1 = gridPart(top1, bottom1, vay, safe1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), gridBytes(part0, part1));
      if (!allSet(_mm256_and_si256(safe0, safe1))) {
        if (!allSet(safe0)) finishBlock(rowA, rowB, c, x / 8, ay, top0, bottom0, vay, safe0, d);
        if (!allSet(safe1)) finishBlock(rowA, rowB, c, x / 8 + 1, ay, top1, bottom1, vay, safe1, d);
      }
    }
    // One block of 8 columns from column xb on, block index b.
    const auto singleBlock = [&](int b, int xb) {
      __m256i safe0;
      const __m256 top0 = _mm256_loadu_ps(top + xb);
      const __m256 bottom0 = _mm256_loadu_ps(bottom + xb);
      const __m256i part0 = gridPart(top0, bottom0, vay, safe0);
      if (allSet(safe0)) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + xb), gridBytes(part0, part0));
      } else {
        finishBlock(rowA, rowB, c, b, ay, top0, bottom0, vay, safe0, d);
      }
    };
    if (x + 8 <= dstWidth) {
      singleBlock(x / 8, x);
      x += 8;
    }
    if (x < dstWidth && c.blockCount > dstWidth / 8) {
      // The last columns as the overlapping last block.
      const int b = c.blockCount - 1;
      singleBlock(b, c.blockX(b));
      x = dstWidth;
    }
    exactPixels(rowA, rowB, c, x, dstWidth - x, ay, d);
  }
}

}  // namespace avx2
}  // namespace ZELKVision
