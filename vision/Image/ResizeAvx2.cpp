// AVX2 versions of the resize kernels.  Each vector block computes exactly the
// scalar pixel rule; loads are issued only where all their bytes lie inside the
// source row, and the rest of a row goes through the scalar rule.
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

// Column tables of one resize.  Blocks of 8 output columns whose samples all
// lie in 16 source bytes from `base` on (and inside the row) are picked with a
// byte shuffle: mask bytes 0-7 select s(xa), bytes 8-15 select s(xb).
struct BilinearColumns {
  std::vector<std::int32_t> xa;
  std::vector<std::int32_t> xb;
  std::vector<double> ax;
  std::vector<std::int32_t> blockBase;   // -1: block goes through the scalar rule
  std::vector<std::uint8_t> blockMask;   // 16 bytes per block
};

// out[x] = (s(xb) - s(xa)) * ax + s(xa) for one source row.  The difference of
// two bytes is exact in int32, so converting it equals subtracting the
// converted bytes.
void interpolateRow(const std::uint8_t* row, const BilinearColumns& c, int dstWidth, double* __restrict out) {
  const std::int32_t* xa = c.xa.data();
  const std::int32_t* xb = c.xb.data();
  const double* ax = c.ax.data();
  const std::int32_t* blockBase = c.blockBase.data();
  const std::uint8_t* blockMask = c.blockMask.data();
  const int blocks = dstWidth / 8;
  for (int b = 0; b < blocks; ++b) {
    const int x = 8 * b;
    const int base = blockBase[b];
    if (base < 0) {
      for (int i = x; i < x + 8; ++i) {
        const double a = row[xa[i]];
        out[i] = (static_cast<double>(row[xb[i]]) - a) * ax[i] + a;
      }
      continue;
    }
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base));
    const __m128i picked =
        _mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(blockMask + 16 * b)));
    const __m256i s0 = _mm256_cvtepu8_epi32(picked);
    const __m256i s1 = _mm256_cvtepu8_epi32(_mm_srli_si128(picked, 8));
    const __m256i diff = _mm256_sub_epi32(s1, s0);
    const __m256d d0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(diff));
    const __m256d d1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(diff, 1));
    const __m256d b0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(s0));
    const __m256d b1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(s0, 1));
    _mm256_storeu_pd(out + x, _mm256_add_pd(_mm256_mul_pd(d0, _mm256_loadu_pd(ax + x)), b0));
    _mm256_storeu_pd(out + x + 4, _mm256_add_pd(_mm256_mul_pd(d1, _mm256_loadu_pd(ax + x + 4)), b1));
  }
  for (int i = 8 * blocks; i < dstWidth; ++i) {
    const double a = row[xa[i]];
    out[i] = (static_cast<double>(row[xb[i]]) - a) * ax[i] + a;
  }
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
  double fx = 0.0;
  for (int x = 0; x < dstWidth; ++x) {
    const int x0 = static_cast<int>(std::floor(fx));
    c.ax[x] = fx - x0;
    fx += sx;
    c.xa[x] = std::min(x0, lastX);
    c.xb[x] = std::min(x0 + 1, lastX);
  }
  const int blocks = dstWidth / 8;
  c.blockBase.assign(static_cast<std::size_t>(blocks), -1);
  c.blockMask.assign(static_cast<std::size_t>(blocks) * 16, 0);
  for (int b = 0; b < blocks; ++b) {
    const int base = c.xa[8 * b];
    bool fits = base + 15 <= lastX;
    for (int i = 0; i < 8 && fits; ++i) fits = c.xb[8 * b + i] - base <= 15 && c.xa[8 * b + i] >= base;
    if (!fits) continue;
    c.blockBase[b] = base;
    for (int i = 0; i < 8; ++i) {
      c.blockMask[16 * b + i] = static_cast<std::uint8_t>(c.xa[8 * b + i] - base);
      c.blockMask[16 * b + 8 + i] = static_cast<std::uint8_t>(c.xb[8 * b + i] - base);
    }
  }

  std::vector<double> rows(2 * w);
  double* slot[2] = {rows.data(), rows.data() + w};
  int slotRow[2] = {-1, -1};
  double fy = 0.0;
  for (int y = 0; y < dstHeight; ++y) {
    const int y0 = static_cast<int>(std::floor(fy));
    const double ay = fy - y0;
    fy += sy;
    const int ya = std::min(y0, lastY);
    const int yb = std::min(y0 + 1, lastY);
    // Consecutive output rows mostly share source rows: keep the last two.
    auto fetch = [&](int sourceRow, int keep) -> const double* {
      for (int i = 0; i < 2; ++i) {
        if (slotRow[i] == sourceRow) return slot[i];
      }
      const int i = (slotRow[0] == keep) ? 1 : 0;
      interpolateRow(src + static_cast<std::ptrdiff_t>(sourceRow) * srcPitch, c, dstWidth, slot[i]);
      slotRow[i] = sourceRow;
      return slot[i];
    };
    const double* top = fetch(ya, yb);
    const double* bottom = fetch(yb, ya);
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    const __m256d vay = _mm256_set1_pd(ay);
    int x = 0;
    for (; x + 16 <= dstWidth; x += 16) {
      __m128i q[4];
      for (int i = 0; i < 4; ++i) {
        const __m256d t = _mm256_loadu_pd(top + x + 4 * i);
        const __m256d b = _mm256_loadu_pd(bottom + x + 4 * i);
        q[i] = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(b, t), vay), t));
      }
      const __m128i lo = _mm_packus_epi32(q[0], q[1]);
      const __m128i hi = _mm_packus_epi32(q[2], q[3]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
    }
    for (; x + 4 <= dstWidth; x += 4) {
      const __m256d t = _mm256_loadu_pd(top + x);
      const __m256d b = _mm256_loadu_pd(bottom + x);
      const __m128i q = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(b, t), vay), t));
      const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(q, q), _mm_setzero_si128());
      const std::int32_t four = _mm_cvtsi128_si32(bytes);
      std::memcpy(d + x, &four, 4);
    }
    for (; x < dstWidth; ++x) {
      d[x] = static_cast<std::uint8_t>(static_cast<int>((bottom[x] - top[x]) * ay + top[x]));
    }
  }
}

}  // namespace avx2
}  // namespace ZELKVision
