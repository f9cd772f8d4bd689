// AVX2 version of the 9 x 9 stamp kernel: columns 0 to 7 of a row in one
// vector, column 8 in the low lane of a second one.
#include "ObjectTracker/Trainer/Image/HeatmapCore.h"

#include <immintrin.h>

namespace ZELKSDK {
namespace avx2 {

// Each cell gets exactly one addition, the same IEEE single-precision sum as
// the scalar loop, so the cells agree bit for bit.  The running maximum uses
// max(new, running): MAXPS returns its second operand when the first is NaN
// or when both are zeros, which is exactly "take the new value only when it is
// strictly greater"; the maximum of a set is exact and independent of order.
void addStamp9x9(float* grid, std::size_t pitch, const float* stamp, float* max) {
  __m256 m8 = _mm256_set1_ps(*max);
  __m128 m1 = _mm_set_ss(*max);
  for (int j = 0; j < 9; ++j) {
    float* cells = grid + static_cast<std::size_t>(j) * pitch;
    const float* src = stamp + j * 9;
    const __m256 v8 = _mm256_add_ps(_mm256_loadu_ps(cells), _mm256_loadu_ps(src));
    _mm256_storeu_ps(cells, v8);
    m8 = _mm256_max_ps(v8, m8);
    const __m128 v1 = _mm_add_ss(_mm_load_ss(cells + 8), _mm_load_ss(src + 8));
    _mm_store_ss(cells + 8, v1);
    m1 = _mm_max_ss(v1, m1);
  }
  __m128 m4 = _mm_max_ps(_mm256_castps256_ps128(m8), _mm256_extractf128_ps(m8, 1));
  m4 = _mm_max_ps(m4, _mm_movehl_ps(m4, m4));
  m4 = _mm_max_ss(m4, _mm_shuffle_ps(m4, m4, 1));
  m4 = _mm_max_ss(m4, m1);
  *max = _mm_cvtss_f32(m4);
}


namespace {

// Running maxima of a cloud: rows j = 0, 3, 6 fold into lane accumulator 0,
// rows 1, 4, 7 into 1 and rows 2, 5, 8 into 2, column 8 likewise into the
// three single-lane ones.  Three chains keep the dependency from one stamp to
// the next short.  Every fold takes the new value as the first operand of
// MAXPS, so that a NaN among the new values yields the accumulator and is
// never taken (a tree over the new values would let a NaN hide a larger value
// in the same lane).
struct CloudMax {
  __m256 lanes[3];
  __m128 last[3];
};

inline void stampInterior(float* grid, std::size_t pitch, const float* stamp, CloudMax& m) {
  for (int j = 0; j < 9; ++j) {
    float* cells = grid + static_cast<std::size_t>(j) * pitch;
    const float* src = stamp + j * 9;
    const __m256 r = _mm256_add_ps(_mm256_loadu_ps(cells), _mm256_loadu_ps(src));
    _mm256_storeu_ps(cells, r);
    const __m128 c = _mm_add_ss(_mm_load_ss(cells + 8), _mm_load_ss(src + 8));
    _mm_store_ss(cells + 8, c);
    m.lanes[j % 3] = _mm256_max_ps(r, m.lanes[j % 3]);
    m.last[j % 3] = _mm_max_ss(c, m.last[j % 3]);
  }
}

}  // namespace

void addStampCloud9x9(float* grid, std::uint32_t width, std::uint32_t height, const float* stamp, std::int32_t px,
                      std::int32_t py, const std::int32_t* dx, const std::int32_t* dy, std::size_t count,
                      float* max) {
  const float start = *max;
  CloudMax m;
  for (int i = 0; i < 3; ++i) {
    m.lanes[i] = _mm256_set1_ps(start);
    m.last[i] = _mm_set_ss(start);
  }
  const std::int64_t w = width;
  const std::int64_t h = height;
  for (std::size_t k = 0; k < count; ++k) {
    const std::int64_t x = static_cast<std::int64_t>(px) + dx[k];
    const std::int64_t y = static_cast<std::int64_t>(py) + dy[k];
    if (x < 0 || y < 0 || x >= w || y >= h) continue;
    if (x >= 4 && y >= 4 && x + 4 < w && y + 4 < h) {
      stampInterior(grid + (static_cast<std::size_t>(y - 4) * width + static_cast<std::size_t>(x - 4)), width, stamp,
                    m);
    } else {
      // The clipped path keeps its own running maximum in *max; the two are
      // joined below, which is exact for the same reason as the lanes.
      addStampClipped(grid, width, height, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), stamp, 9, 9,
                      max);
    }
  }
  // No accumulator holds a NaN, so the order of the joins does not matter.
  const __m256 all8 = _mm256_max_ps(m.lanes[0], _mm256_max_ps(m.lanes[1], m.lanes[2]));
  __m128 m4 = _mm_max_ps(_mm256_castps256_ps128(all8), _mm256_extractf128_ps(all8, 1));
  m4 = _mm_max_ps(m4, _mm_movehl_ps(m4, m4));
  m4 = _mm_max_ss(m4, _mm_shuffle_ps(m4, m4, 1));
  m4 = _mm_max_ss(m4, _mm_max_ss(m.last[0], _mm_max_ss(m.last[1], m.last[2])));
  const float lanes = _mm_cvtss_f32(m4);
  if (lanes > *max) *max = lanes;
}

}  // namespace avx2
}  // namespace ZELKSDK
