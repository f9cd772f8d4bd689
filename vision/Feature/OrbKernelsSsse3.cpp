// SSSE3 twin of the disc moments: each row pair of the disc is read as two
// 16-pixel loads per row (columns -15..0 and 0..15, column 0 counted once) and
// weighted with pmaddubsw against the column index, masked to the disc width.
#include "Feature/OrbKernels.h"

#include <tmmintrin.h>

namespace ZELKVision {
namespace orb {
namespace ssse3 {
namespace {

inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline std::int32_t horizontalSum(__m128i v) {
  __m128i s = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(s);
}

}  // namespace

void orientationMoments(const std::uint8_t* centre, std::ptrdiff_t rowBytes, const std::int32_t* umax,
                        std::int32_t& m10, std::int32_t& m01) {
  // Left load: lane i is column i - 15; right load: lane i is column i.
  const __m128i colsLeft = _mm_setr_epi8(-15, -14, -13, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0);
  const __m128i colsRight = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i distLeft = _mm_abs_epi8(colsLeft);
  const __m128i onesLeft = _mm_set1_epi8(1);
  // Column 0 belongs to the left load only.
  const __m128i onesRight = _mm_setr_epi8(0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
  const __m128i ones16 = _mm_set1_epi16(1);

  const std::uint8_t* left = centre - kHalfPatchSize;

  // Row 0: full width, only m10.
  __m128i rowX = _mm_add_epi16(_mm_maddubs_epi16(load16(left), colsLeft), _mm_maddubs_epi16(load16(centre), colsRight));
  __m128i accX = _mm_madd_epi16(rowX, ones16);
  __m128i accY = _mm_setzero_si128();

  for (std::int32_t v = 1; v <= kHalfPatchSize; ++v) {
    const __m128i width = _mm_set1_epi8(static_cast<char>(umax[v]));
    const __m128i outLeft = _mm_cmpgt_epi8(distLeft, width);
    const __m128i outRight = _mm_cmpgt_epi8(colsRight, width);
    const __m128i weightLeft = _mm_andnot_si128(outLeft, colsLeft);
    const __m128i weightRight = _mm_andnot_si128(outRight, colsRight);
    const __m128i countLeft = _mm_andnot_si128(outLeft, onesLeft);
    const __m128i countRight = _mm_andnot_si128(outRight, onesRight);

    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(v) * rowBytes;
    const __m128i belowLeft = load16(left + offset);
    const __m128i belowRight = load16(centre + offset);
    const __m128i aboveLeft = load16(left - offset);
    const __m128i aboveRight = load16(centre - offset);

    // Lane bounds: |u| <= 15 and pixels <= 255 keep each sum within 16 bits
    // (four pair sums of at most 7650, four differences of at most 510).
    rowX = _mm_add_epi16(_mm_add_epi16(_mm_maddubs_epi16(belowLeft, weightLeft),
                                       _mm_maddubs_epi16(aboveLeft, weightLeft)),
                         _mm_add_epi16(_mm_maddubs_epi16(belowRight, weightRight),
                                       _mm_maddubs_epi16(aboveRight, weightRight)));
    const __m128i rowY = _mm_add_epi16(_mm_sub_epi16(_mm_maddubs_epi16(belowLeft, countLeft),
                                                     _mm_maddubs_epi16(aboveLeft, countLeft)),
                                       _mm_sub_epi16(_mm_maddubs_epi16(belowRight, countRight),
                                                     _mm_maddubs_epi16(aboveRight, countRight)));
    accX = _mm_add_epi32(accX, _mm_madd_epi16(rowX, ones16));
    accY = _mm_add_epi32(accY, _mm_madd_epi16(rowY, _mm_set1_epi16(static_cast<short>(v))));
  }
  m10 = horizontalSum(accX);
  m01 = horizontalSum(accY);
}

}  // namespace ssse3
}  // namespace orb
}  // namespace ZELKVision
