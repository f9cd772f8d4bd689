// AVX2 versions of the convolution passes.  The fixed-point passes work on
// eight int32 lanes; the double passes on four doubles, each lane forming its
// pixel's sum in the scalar order (no reassociation, no fused multiply-add), so
// every byte equals the scalar result.
#include "Image/ConvolutionKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace ZELKVision {
namespace avx2 {

namespace {

inline std::int32_t wrapMulAdd(std::int32_t acc, std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(acc) +
                                   static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Low byte of each of eight int32 lanes, stored as 8 bytes.
inline void storeLowBytes8(std::uint8_t* d, __m256i v) {
  const __m256i masked = _mm256_and_si256(v, _mm256_set1_epi32(0xFF));
  const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(masked), _mm256_extracti128_si256(masked, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(words, words));
}

template <int N>
void rowsFixed(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::int32_t* dst, std::ptrdiff_t dstPitch,
               int width, int rows, const std::int32_t* kernel) {
  constexpr int r = (N - 1) / 2;
  __m256i k[N];
  for (int j = 0; j < N; ++j) k[j] = _mm256_set1_epi32(kernel[j]);
  int zeroBegin = 0;
  int zeroEnd = 0;
  fixedRowZeroRange(width, N, zeroBegin, zeroEnd);
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
    std::int32_t* t = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    int x = r;
    // Outputs x ... x + 7 read source bytes x - r ... x + 7 + r, all inside the row.
    for (; x + 8 <= width - r; x += 8) {
      const std::uint8_t* p = s + x - r;
      __m256i sum = _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))), k[0]);
      for (int j = 1; j < N; ++j) {
        const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + j)));
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(v, k[j]));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + x), _mm256_srai_epi32(sum, 16));
    }
    for (; x < width - r; ++x) {
      std::int32_t sum = 0;
      for (int j = 0; j < N; ++j) sum = wrapMulAdd(sum, kernel[j], s[x - r + j]);
      t[x] = sum >> 16;
    }
    for (int z = zeroBegin; z < zeroEnd; ++z) t[z] = 0;
  }
}

template <int N>
void columnsFixed(const std::int32_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                  int width, int rows, const std::int32_t* kernel) {
  __m256i k[N];
  for (int j = 0; j < N; ++j) k[j] = _mm256_set1_epi32(kernel[j]);
  const __m256i half = _mm256_set1_epi32(32768);
  for (int y = 0; y < rows; ++y) {
    const std::int32_t* t = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      __m256i sum = half;
      for (int j = 0; j < N; ++j) {
        const __m256i v =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + static_cast<std::ptrdiff_t>(j) * srcPitch + x));
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(v, k[j]));
      }
      storeLowBytes8(d + x, _mm256_srai_epi32(sum, 16));
    }
    for (; x < width; ++x) {
      std::int32_t sum = 0;
      for (int j = 0; j < N; ++j) sum = wrapMulAdd(sum, kernel[j], t[static_cast<std::ptrdiff_t>(j) * srcPitch + x]);
      sum = wrapMulAdd(sum, 32768, 1);
      d[x] = static_cast<std::uint8_t>(sum >> 16);
    }
  }
}

// StartFromZero keeps the definition's leading 0.0 + ...; it can be dropped
// when no weight has its sign bit set, since a product of a byte and such a
// weight is never -0.0 and 0.0 + x is then x bit for bit (NaNs included).
template <int N, bool StartFromZero>
void rowsDouble(const std::uint8_t* src, std::ptrdiff_t srcPitch, double* dst, std::ptrdiff_t dstPitch, int width,
                int rows, const double* kernel) {
  constexpr int r = (N - 1) / 2;
  constexpr int kChunk = 256;  // outputs per chunk of converted source samples
  __m256d k[N];
  for (int j = 0; j < N; ++j) k[j] = _mm256_set1_pd(kernel[j]);
  double samples[kChunk + 2 * r];
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
    double* t = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    for (int x0 = r; x0 < width - r; x0 += kChunk) {
      const int count = (width - r - x0) < kChunk ? (width - r - x0) : kChunk;
      // Source columns x0 - r ... x0 + count - 1 + r, converted once.
      const std::uint8_t* p = s + x0 - r;
      const int n = count + 2 * r;
      int i = 0;
      for (; i + 4 <= n; i += 4) {
        std::int32_t four;
        std::memcpy(&four, p + i, 4);
        _mm256_storeu_pd(samples + i, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four))));
      }
      for (; i < n; ++i) samples[i] = static_cast<double>(p[i]);
      int x = 0;
      for (; x + 4 <= count; x += 4) {
        __m256d sum = _mm256_mul_pd(_mm256_loadu_pd(samples + x), k[0]);
        if (StartFromZero) sum = _mm256_add_pd(_mm256_setzero_pd(), sum);
        for (int j = 1; j < N; ++j) sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_loadu_pd(samples + x + j), k[j]));
        _mm256_storeu_pd(t + x0 + x, sum);
      }
      for (; x < count; ++x) {
        double sum = 0.0;
        for (int j = 0; j < N; ++j) sum += samples[x + j] * kernel[j];
        t[x0 + x] = sum;
      }
    }
  }
}

template <int N>
void columnsDouble(const double* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch, int width,
                   int rows, const double* kernel) {
  constexpr int r = (N - 1) / 2;
  __m256d k[N];
  for (int j = 0; j < N; ++j) k[j] = _mm256_set1_pd(kernel[j]);
  for (int y = 0; y < rows; ++y) {
    const double* t = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    int x = r;
    // The leading 0.0 + of the definition is left out: it can change only the
    // sign of a zero sum (or nothing of a NaN), and truncation maps both to 0.
    for (; x + 8 <= width - r; x += 8) {
      __m256d lo = _mm256_mul_pd(_mm256_loadu_pd(t + x), k[0]);
      __m256d hi = _mm256_mul_pd(_mm256_loadu_pd(t + x + 4), k[0]);
      for (int j = 1; j < N; ++j) {
        const double* row = t + static_cast<std::ptrdiff_t>(j) * srcPitch + x;
        lo = _mm256_add_pd(lo, _mm256_mul_pd(_mm256_loadu_pd(row), k[j]));
        hi = _mm256_add_pd(hi, _mm256_mul_pd(_mm256_loadu_pd(row + 4), k[j]));
      }
      storeLowBytes8(d + x, _mm256_set_m128i(_mm256_cvttpd_epi32(hi), _mm256_cvttpd_epi32(lo)));
    }
    for (; x < width - r; ++x) {
      double sum = 0.0;
      for (int j = 0; j < N; ++j) sum += t[static_cast<std::ptrdiff_t>(j) * srcPitch + x] * kernel[j];
      d[x] = static_cast<std::uint8_t>(truncateToInt32(sum));
    }
  }
}

// ---- the double passes of one blur -----------------------------------------
//
// The vertical pass of a kernel that is symmetric bit for bit (k[j] ==
// k[N-1-j], as Gaussian weights are) and has no sign bit set walks down strips
// of columns: an intermediate value times k[j] equals it times k[N-1-j], so it
// is multiplied by r + 1 weights only, and each value is loaded once.  Per
// column the partial sums of the N - 1 destination rows still open are kept:
// intermediate row y completes row y - r, adds one product to each of rows
// y - r + 1 ... y + r - 1 and opens row y + r, so every sum keeps its order
// j = 0 ... N-1.  The open sums are kept in `open` between bands, so each band
// of intermediate rows is walked while it is still in cache.  (A leading 0.0 +
// is left out as in columnsDouble.)

constexpr int kBandRows = 16;

inline bool symmetricWithoutSign(const double* k, int taps) {
  for (int j = 0; j < taps; ++j) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, &k[j], sizeof a);
    std::memcpy(&b, &k[taps - 1 - j], sizeof b);
    if (a != b || std::signbit(k[j])) return false;
  }
  return true;
}

inline void storeLowBytes4(std::uint8_t* d, __m128i v) {
  const __m128i masked = _mm_and_si128(v, _mm_set1_epi32(0xFF));
  const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(masked, masked), _mm_setzero_si128());
  const std::int32_t four = _mm_cvtsi128_si32(bytes);
  std::memcpy(d, &four, 4);
}

// Walks intermediate rows [y0, y1) down Lanes columns (a multiple of 4) from
// column x, with the open sums of those columns in open[i * w + column].
template <int N, int Lanes>
void fusedStrip(const double* t, std::ptrdiff_t tp, std::uint8_t* dst, std::ptrdiff_t dp, int x, int y0, int y1,
                const double* kernel, double* open, std::size_t w) {
  constexpr int r = (N - 1) / 2;
  constexpr int V = Lanes / 4;
  __m256d k[r + 1];
  for (int j = 0; j <= r; ++j) k[j] = _mm256_set1_pd(kernel[j]);
  __m256d acc[N - 1][V];
  for (int i = 0; i < N - 1; ++i) {
    for (int v = 0; v < V; ++v) acc[i][v] = _mm256_loadu_pd(open + i * w + x + 4 * v);
  }
  for (int y = y0; y < y1; ++y) {
    const double* row = t + static_cast<std::ptrdiff_t>(y) * tp + x;
    __m256d p[r + 1][V];
    for (int v = 0; v < V; ++v) {
      const __m256d value = _mm256_loadu_pd(row + 4 * v);
      for (int j = 0; j <= r; ++j) p[j][v] = _mm256_mul_pd(value, k[j]);
    }
    // Row y - r is complete with its last tap (weight k[N-1] = k[0]).
    if (y >= 2 * r) {
      std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y - r) * dp + x;
      __m128i q[V];
      for (int v = 0; v < V; ++v) q[v] = _mm256_cvttpd_epi32(_mm256_add_pd(acc[0][v], p[0][v]));
      if (V == 2) {
        storeLowBytes8(d, _mm256_set_m128i(q[V - 1], q[0]));
      } else {
        storeLowBytes4(d, q[0]);
      }
    }
    for (int i = 1; i < N - 1; ++i) {
      const int j = N - 1 - i;  // tap of row y for the row opened i rows ago
      const int kj = j <= r ? j : N - 1 - j;
      for (int v = 0; v < V; ++v) acc[i - 1][v] = _mm256_add_pd(acc[i][v], p[kj][v]);
    }
    for (int v = 0; v < V; ++v) acc[N - 2][v] = p[0][v];
  }
  for (int i = 0; i < N - 1; ++i) {
    for (int v = 0; v < V; ++v) _mm256_storeu_pd(open + i * w + x + 4 * v, acc[i][v]);
  }
}

template <int N>
void fusedColumn(const double* t, std::ptrdiff_t tp, std::uint8_t* dst, std::ptrdiff_t dp, int x, int y0, int y1,
                 const double* kernel, double* open, std::size_t w) {
  constexpr int r = (N - 1) / 2;
  double acc[N - 1];
  for (int i = 0; i < N - 1; ++i) acc[i] = open[i * w + x];
  for (int y = y0; y < y1; ++y) {
    const double value = t[static_cast<std::ptrdiff_t>(y) * tp + x];
    double p[r + 1];
    for (int j = 0; j <= r; ++j) p[j] = value * kernel[j];
    if (y >= 2 * r) {
      dst[static_cast<std::ptrdiff_t>(y - r) * dp + x] = static_cast<std::uint8_t>(truncateToInt32(acc[0] + p[0]));
    }
    for (int i = 1; i < N - 1; ++i) {
      const int j = N - 1 - i;
      const int kj = j <= r ? j : N - 1 - j;
      acc[i - 1] = acc[i] + p[kj];
    }
    acc[N - 2] = p[0];
  }
  for (int i = 0; i < N - 1; ++i) open[i * w + x] = acc[i];
}

template <int N>
bool walkDouble(const std::uint8_t* src, std::ptrdiff_t sp, double* t, std::ptrdiff_t tp, std::uint8_t* dst,
                std::ptrdiff_t dp, int width, int height, const double* hk, const double* vk) {
  constexpr int r = (N - 1) / 2;
  const std::size_t w = static_cast<std::size_t>(width);
  // Open sums start at 0, so the sums of rows above the first output row are
  // harmless.
  std::unique_ptr<double[]> open(new (std::nothrow) double[static_cast<std::size_t>(N - 1) * w]());
  if (!open) return false;
  for (int y0 = 0; y0 < height; y0 += kBandRows) {
    const int y1 = std::min(height, y0 + kBandRows);
    convolveRowsDouble(src + static_cast<std::ptrdiff_t>(y0) * sp, sp, t + static_cast<std::ptrdiff_t>(y0) * tp, tp,
                       width, y1 - y0, hk, N);
    int x = r;
    for (; x + 8 <= width - r; x += 8) fusedStrip<N, 8>(t, tp, dst, dp, x, y0, y1, vk, open.get(), w);
    for (; x + 4 <= width - r; x += 4) fusedStrip<N, 4>(t, tp, dst, dp, x, y0, y1, vk, open.get(), w);
    for (; x < width - r; ++x) fusedColumn<N>(t, tp, dst, dp, x, y0, y1, vk, open.get(), w);
  }
  return true;
}

}  // namespace

void convolveRowsFixed(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::int32_t* dst, std::ptrdiff_t dstPitch,
                       int width, int rows, const std::int32_t* kernel, int taps) {
  switch (taps) {
    case 3: rowsFixed<3>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
    case 5: rowsFixed<5>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
    case 7: rowsFixed<7>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
    default: break;
  }
}

void convolveColumnsFixed(const std::int32_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst,
                          std::ptrdiff_t dstPitch, int width, int rows, const std::int32_t* kernel, int taps) {
  switch (taps) {
    case 3: columnsFixed<3>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
    case 5: columnsFixed<5>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
    case 7: columnsFixed<7>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
    default: break;
  }
}

void convolveRowsDouble(const std::uint8_t* src, std::ptrdiff_t srcPitch, double* dst, std::ptrdiff_t dstPitch,
                        int width, int rows, const double* kernel, int taps) {
  if (taps != 3 && taps != 5 && taps != 7) return;
  bool signClear = true;
  for (int j = 0; j < taps; ++j) signClear = signClear && !std::signbit(kernel[j]);
  if (signClear) {
    switch (taps) {
      case 3: rowsDouble<3, false>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
      case 5: rowsDouble<5, false>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
      default: rowsDouble<7, false>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
    }
  } else {
    switch (taps) {
      case 3: rowsDouble<3, true>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
      case 5: rowsDouble<5, true>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
      default: rowsDouble<7, true>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
    }
  }
}

void convolveColumnsDouble(const double* src, std::ptrdiff_t srcPitch, std::uint8_t* dst, std::ptrdiff_t dstPitch,
                           int width, int rows, const double* kernel, int taps) {
  switch (taps) {
    case 3: columnsDouble<3>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
    case 5: columnsDouble<5>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
    case 7: columnsDouble<7>(src, srcPitch, dst, dstPitch, width, rows, kernel); break;
    default: break;
  }
}

void convolveDouble(const std::uint8_t* src, std::ptrdiff_t srcPitch, double* inter, std::ptrdiff_t interPitch,
                    std::uint8_t* dst, std::ptrdiff_t dstPitch, int width, int height, const double* horizontalKernel,
                    const double* verticalKernel, int taps) {
  if (taps != 3 && taps != 5 && taps != 7) return;
  const int r = (taps - 1) / 2;
  if (width > 2 * r && symmetricWithoutSign(verticalKernel, taps)) {
    bool done = false;
    switch (taps) {
      case 3: done = walkDouble<3>(src, srcPitch, inter, interPitch, dst, dstPitch, width, height, horizontalKernel,
                                   verticalKernel); break;
      case 5: done = walkDouble<5>(src, srcPitch, inter, interPitch, dst, dstPitch, width, height, horizontalKernel,
                                   verticalKernel); break;
      default: done = walkDouble<7>(src, srcPitch, inter, interPitch, dst, dstPitch, width, height, horizontalKernel,
                                    verticalKernel); break;
    }
    if (done) return;
  }
  // Any other kernel: the two passes band by band, so that the vertical pass
  // reads intermediate rows still in cache.
  int nextOut = r;  // first destination row not yet written
  for (int y0 = 0; y0 < height; y0 += kBandRows) {
    const int y1 = std::min(height, y0 + kBandRows);
    convolveRowsDouble(src + static_cast<std::ptrdiff_t>(y0) * srcPitch, srcPitch,
                       inter + static_cast<std::ptrdiff_t>(y0) * interPitch, interPitch, width, y1 - y0,
                       horizontalKernel, taps);
    // Output row y needs intermediate rows y - r ... y + r, all below y1 now.
    const int outEnd = std::min(y1 - r, height - r);
    if (outEnd > nextOut) {
      convolveColumnsDouble(inter + static_cast<std::ptrdiff_t>(nextOut - r) * interPitch, interPitch,
                            dst + static_cast<std::ptrdiff_t>(nextOut) * dstPitch, dstPitch, width, outEnd - nextOut,
                            verticalKernel, taps);
      nextOut = outEnd;
    }
  }
}

}  // namespace avx2
}  // namespace ZELKVision
