// Resizing: the AVX2 kernels against their scalar twins byte for byte, the
// pixel rules checked against formulas written out here, the path choice of
// ResizeImage, views as destinations and the refusals.
#include "Image/Resize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Image/ResizeKernels.h"
#include "vision/Image/ResizeTestSupport.h"
#include "support/RandomImages.h"

namespace {

using ZELKVision::GrayImage;
using ZELKVision::GrayPixel;
using ZELKVision::Size;
using ZELKVisionTest::PlacedBuffer;
using ZELKVisionTest::copyOf;
using ZELKVisionTest::fillRandom;

using RawKernel = void (*)(const std::uint8_t*, std::ptrdiff_t, int, int, std::uint8_t*, std::ptrdiff_t, int, int);

// Adapter to the RawKernel signature. The half kernels take no source size, so the two dropped
// arguments cannot be checked inside; the caller must keep 2 * w and 2 * h within the source.
void halfScalar(const std::uint8_t* s, std::ptrdiff_t sp, int, int, std::uint8_t* d, std::ptrdiff_t dp, int w, int h) {
  ZELKVision::scalar::downscaleHalf(s, sp, d, dp, w, h);
}
void halfAvx2(const std::uint8_t* s, std::ptrdiff_t sp, int, int, std::uint8_t* d, std::ptrdiff_t dp, int w, int h) {
  ZELKVision::avx2::downscaleHalf(s, sp, d, dp, w, h);
}

// Runs both versions on one random source and a prefilled destination (gaps
// included) and compares every byte of the destination blocks.
void compareKernels(RawKernel scalarKernel, RawKernel vectorKernel, int sw, int sh, int dw, int dh,
                    std::mt19937& rng, const char* name) {
  // Drawn separately for the source and the destination, so their memory layouts vary
  // independently of the picture sizes and of each other.
  std::uniform_int_distribution<int> extra(0, 7);
  PlacedBuffer<std::uint8_t> src(sw, sh, extra(rng), 0);
  fillRandom(src, rng);
  PlacedBuffer<std::uint8_t> outScalar(dw, dh, extra(rng), 1);
  fillRandom(outScalar, rng);
  // Both outputs start from the same random bytes. A pixel that only one kernel writes then shows
  // up as a difference unless it happens to match the old byte; the second copy stays untouched as
  // the reference for the gap check.
  auto outVector = copyOf(outScalar);
  auto before = copyOf(outScalar);
  scalarKernel(src.data(), src.pitch, sw, sh, outScalar.data(), outScalar.pitch, dw, dh);
  vectorKernel(src.data(), src.pitch, sw, sh, outVector.data(), outVector.pitch, dw, dh);
  // A failed ASSERT returns from this helper only, so the calling test goes on with its next size.
  // The message therefore carries the kernel name and all four sides.
  ASSERT_TRUE(outScalar.sameBytes(outVector)) << name << " " << sw << "x" << sh << " -> " << dw << "x" << dh
                                              << " first difference " << outScalar.firstDifference(outVector);
  // Bytes of the pitch gaps are not the destination's.
  for (int y = 0; y < dh; ++y) {
    // With dw = 5 and a pitch of 8 this checks bytes 5, 6 and 7 of each row but the last. The last
    // row is left out because no further row follows its pixels, so a destination one row high has
    // no gap to check.
    for (std::ptrdiff_t x = dw; x < outVector.pitch && y + 1 < dh; ++x) {
      ASSERT_EQ(outVector.row(y)[x], before.row(y)[x]) << name << " wrote a gap byte";
    }
  }
}

TEST(ResizeKernels, DownscaleHalfAvx2MatchesScalar) {
  std::mt19937 rng(ZELKVisionTest::testSeed("DownscaleHalfAvx2MatchesScalar"));
  // Output widths run from 1 to 70, which covers every remainder a loop over 32-byte AVX2
  // registers can leave, plus widths too short for one full register. Odd source sides leave a
  // last column or row unused: 3 rows give 1.
  for (int sw = 2; sw <= 140; ++sw) {
    for (int sh : {2, 3, 5, 8}) compareKernels(halfScalar, halfAvx2, sw, sh, sw / 2, sh / 2, rng, "half");
  }
  for (int sw : {255, 256, 257, 640, 641}) compareKernels(halfScalar, halfAvx2, sw, 7, sw / 2, 3, rng, "half");
  // Destinations smaller than half the source.
  compareKernels(halfScalar, halfAvx2, 100, 20, 37, 4, rng, "half");
}

TEST(ResizeKernels, DownscaleTwoThirdsAvx2MatchesScalar) {
  std::mt19937 rng(ZELKVisionTest::testSeed("DownscaleTwoThirdsAvx2MatchesScalar"));
  for (int sw = 1; sw <= 160; ++sw) {
    for (int sh : {3, 4, 5, 8, 11}) {
      // Heights 3, 4, 5, 8 and 11 give 1, 2, 3, 5 and 7. Three is the smallest source height
      // because the two-thirds path refuses fewer rows.
      const int dh = sh * 66 / 100;
      // The max is needed for a source one pixel wide, where 66 / 100 is 0 in integers and the
      // destination would be empty. In the second call, 4 source columns give (2 * 4 + 2) / 3 = 3
      // output columns, and the third one would need source column 5, so it falls back on the last
      // column, 3.
      compareKernels(ZELKVision::scalar::downscaleTwoThirds, ZELKVision::avx2::downscaleTwoThirds, sw, sh,
                     std::max(1, sw * 66 / 100), dh, rng, "two-thirds");
      // An exact two thirds and one more column reach the edge pixel.
      compareKernels(ZELKVision::scalar::downscaleTwoThirds, ZELKVision::avx2::downscaleTwoThirds, sw, sh,
                     std::max(1, (2 * sw + 2) / 3), dh, rng, "two-thirds");
    }
  }
  for (int sw : {422, 640, 641, 643}) {
    compareKernels(ZELKVision::scalar::downscaleTwoThirds, ZELKVision::avx2::downscaleTwoThirds, sw, 9,
                   sw * 66 / 100, 5, rng, "two-thirds");
  }
}

TEST(ResizeKernels, BilinearAvx2MatchesScalar) {
  std::mt19937 rng(ZELKVisionTest::testSeed("BilinearAvx2MatchesScalar"));
  // All four sides are drawn independently, so one case may shrink in one direction and enlarge in
  // the other, and sources a single pixel wide or high occur, where both taps land on the same
  // pixel.
  std::uniform_int_distribution<int> side(1, 90);
  for (int i = 0; i < 400; ++i) {
    compareKernels(ZELKVision::scalar::resizeBilinear, ZELKVision::avx2::resizeBilinear, side(rng), side(rng),
                   side(rng), side(rng), rng, "bilinear");
  }
  // The pyramid's steps and the view fit of the trainer.
  const int sizes[][4] = {{640, 480, 533, 399}, {533, 399, 444, 332}, {212, 158, 176, 131},
                          {640, 480, 480, 360}, {300, 200, 640, 480}, {7, 5, 640, 3}};
  for (const auto& s : sizes) {
    compareKernels(ZELKVision::scalar::resizeBilinear, ZELKVision::avx2::resizeBilinear, s[0], s[1], s[2], s[3], rng,
                   "bilinear");
  }
}

// Sources whose bilinear values often are exact integers or lie a hair from
// one: flat areas, few grey levels, ramps, and weights that are simple
// fractions (sides in ratios 2, 4, 4/5, 3/2, 1).  The vector kernel must agree
// there as well as on noise.
TEST(ResizeKernels, BilinearAvx2MatchesScalarOnNearIntegerValues) {
  std::mt19937 rng(ZELKVisionTest::testSeed("BilinearAvx2MatchesScalarOnNearIntegerValues"));
  std::uniform_int_distribution<int> extra(0, 7);
  std::uniform_int_distribution<int> level(0, 4);
  std::uniform_int_distribution<int> byte(0, 255);
  // Destination sides of 64 from 16 step by 0.25, 80 from 100 by 1.25 and 40 from 60 by 1.5, so
  // these weights are exact in binary. The result is truncated, which makes such values the hard
  // case: 100 stays 100, but a value a hair below it becomes 99. Equal sides give weight 0
  // everywhere, and the uneven ratios at the end let the rounding error of the position build up.
  const int sizes[][4] = {{16, 16, 64, 64},  {33, 17, 66, 34},  {100, 50, 80, 40}, {60, 40, 40, 26},
                          {40, 40, 40, 40},  {61, 23, 122, 46}, {640, 48, 533, 39}, {97, 31, 73, 29},
                          {24, 9, 130, 41}, {130, 41, 24, 9}};
  for (int pattern = 0; pattern < 5; ++pattern) {
    for (const auto& s : sizes) {
      PlacedBuffer<std::uint8_t> src(s[0], s[1], extra(rng), 0);
      // Drawn once per picture, not per pixel, so that patterns 0 and 3 get truly flat areas.
      const int flat = byte(rng);
      for (int y = 0; y < s[1]; ++y) {
        for (int x = 0; x < s[0]; ++x) {
          int v = 0;
          switch (pattern) {
            case 0: v = flat; break;                                          // uniform
            case 1: v = 64 * level(rng) - (level(rng) == 4 ? 1 : 0); break;   // few levels
            // On the 16-pixel-wide source this rises by exactly 17 per column, from 0 to 255. On
            // wider sources the integer division makes the steps uneven.
            case 2: v = (x * 255) / std::max(1, s[0] - 1); break;             // ramp
            // A checkerboard of patches 5 pixels wide and 3 high, so flat and noisy areas meet
            // inside one vector register.
            case 3: v = (x / 5 + y / 3) % 2 == 0 ? flat : byte(rng); break;   // flat patches in noise
            default: v = ((x + y) % 4) * 85; break;                           // 0, 85, 170, 255 stripes
          }
          // The level pattern can yield 256 or -1. Clamping turns these into 255 and 0; the cast
          // alone would wrap them to 0 and 255.
          src.at(x, y) = static_cast<std::uint8_t>(std::min(255, std::max(0, v)));
        }
      }
      PlacedBuffer<std::uint8_t> outScalar(s[2], s[3], extra(rng), 1);
      fillRandom(outScalar, rng);
      auto outVector = copyOf(outScalar);
      ZELKVision::scalar::resizeBilinear(src.data(), src.pitch, s[0], s[1], outScalar.data(), outScalar.pitch, s[2],
                                         s[3]);
      ZELKVision::avx2::resizeBilinear(src.data(), src.pitch, s[0], s[1], outVector.data(), outVector.pitch, s[2],
                                       s[3]);
      ASSERT_TRUE(outScalar.sameBytes(outVector)) << "pattern " << pattern << " " << s[0] << "x" << s[1] << " -> "
                                                  << s[2] << "x" << s[3] << " first difference "
                                                  << outScalar.firstDifference(outVector);
    }
  }
  // Many noise pictures at the pyramid's first step: every pixel class the
  // float pre-test can meet, in volume.
  for (int i = 0; i < 6; ++i) {
    // Each destination has 533 * 399 = 212667 pixels, so the six pictures compare about 1.28
    // million values. The loop index also varies the source layout.
    PlacedBuffer<std::uint8_t> src(640, 480, i, 0);
    fillRandom(src, rng);
    PlacedBuffer<std::uint8_t> outScalar(533, 399, 0, 0);
    fillRandom(outScalar, rng);
    auto outVector = copyOf(outScalar);
    ZELKVision::scalar::resizeBilinear(src.data(), src.pitch, 640, 480, outScalar.data(), outScalar.pitch, 533, 399);
    ZELKVision::avx2::resizeBilinear(src.data(), src.pitch, 640, 480, outVector.data(), outVector.pitch, 533, 399);
    ASSERT_TRUE(outScalar.sameBytes(outVector)) << "noise " << i << " first difference "
                                                << outScalar.firstDifference(outVector);
  }
}

// ---- Image-level behaviour --------------------------------------------------

int px(const GrayImage& img, int x, int y) { return img.at(x, y)[0]; }

// The bilinear rule as it reads, with the edge pixel standing in beyond the
// last column or row.
GrayImage directBilinear(const GrayImage& s, int w, int h) {
  GrayImage d(Size(w, h));
  // Source pixels per destination pixel, with no half-pixel offset: destination 0 samples source 0
  // exactly. For 13 to 5 columns the step is 2.6, so destination column 1 blends source columns 2
  // and 3 with weight 0.6 on column 3.
  const double sx = static_cast<double>(s.width()) / w;
  const double sy = static_cast<double>(s.height()) / h;
  auto at = [&](int x, int y) {
    return static_cast<double>(px(s, std::min(x, s.width() - 1), std::min(y, s.height() - 1)));
  };
  double fy = 0.0;
  // The position is summed up step by step, not computed as y * sy. The two can differ in the last
  // bits, and since the result is truncated, such a difference can change a grey level; the
  // comparison with ResizeBilinear is exact.
  for (int y = 0; y < h; ++y, fy += sy) {
    double fx = 0.0;
    for (int x = 0; x < w; ++x, fx += sx) {
      const int x0 = static_cast<int>(std::floor(fx));
      const int y0 = static_cast<int>(std::floor(fy));
      const double ax = fx - x0;
      const double ay = fy - y0;
      const double top = (at(x0 + 1, y0) - at(x0, y0)) * ax + at(x0, y0);
      const double bottom = (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * ax + at(x0, y0 + 1);
      // Interpolates along the row first, then between the two rows, and drops the fraction.
      // Changing the order of these operations can change the rounding and with it the pixel.
      d.at(x, y)[0] = static_cast<unsigned char>(static_cast<int>((bottom - top) * ay + top));
    }
  }
  return d;
}

// Averages 2x2 blocks with truncation; the largest sum, 4 * 255 = 1020, gives 255. Nothing is
// clamped here, so callers must ensure that 2 * w and 2 * h fit in the source.
GrayImage directHalf(const GrayImage& s, int w, int h) {
  GrayImage d(Size(w, h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      d.at(x, y)[0] = static_cast<unsigned char>(
          (px(s, 2 * x, 2 * y) + px(s, 2 * x + 1, 2 * y) + px(s, 2 * x, 2 * y + 1) + px(s, 2 * x + 1, 2 * y + 1)) / 4);
    }
  }
  return d;
}

// Two thirds with the division by 9 rounded to nearest done exactly here.
GrayImage directTwoThirds(const GrayImage& s, int w, int h) {
  GrayImage d(Size(w, h));
  // Maps an output index to the two source indices it reads: 0 to 0 and 2, 1 to 2 and 3, 2 to 3
  // and 5, 3 to 5 and 6. The middle one of each three is never read. An odd index reaches into the
  // next group of three, which is why both results are clamped to the last index.
  auto taps = [](int i, int last, int& a, int& b) {
    a = (i % 2 == 0) ? 3 * (i / 2) : 3 * (i / 2) + 2;
    b = (i % 2 == 0) ? 3 * (i / 2) + 2 : 3 * (i / 2) + 3;
    a = std::min(a, last);
    b = std::min(b, last);
  };
  for (int y = 0; y < h; ++y) {
    int r1, r2;
    taps(y, s.height() - 1, r1, r2);
    for (int x = 0; x < w; ++x) {
      int c1, c2;
      taps(x, s.width() - 1, c1, c2);
      // Weights 1 and 2 in each direction multiply to 1, 2, 2 and 4, nine in total. The second tap
      // carries the double weight.
      const int sum = px(s, c1, r1) + 2 * px(s, c2, r1) + 2 * px(s, c1, r2) + 4 * px(s, c2, r2);
      // Adding half the divisor rounds to nearest: a sum of 570 gives 1149 / 18 = 63. No tie can
      // occur because 9 is odd, and the largest sum, 9 * 255 = 2295, gives 255.
      d.at(x, y)[0] = static_cast<unsigned char>((2 * sum + 9) / 18);
    }
  }
  return d;
}

::testing::AssertionResult sameImages(const GrayImage& a, const GrayImage& b) {
  // Sizes have to match before the loops may index both images. The result object carries the
  // first differing pixel, which a plain bool could not report.
  if (a.width() != b.width() || a.height() != b.height()) return ::testing::AssertionFailure() << "sizes differ";
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (px(a, x, y) != px(b, x, y)) {
        return ::testing::AssertionFailure() << "(" << x << ", " << y << "): " << px(a, x, y) << " vs " << px(b, x, y);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ResizeImage, PathsFollowTheirDefinitions) {
  std::mt19937 rng(ZELKVisionTest::testSeed("PathsFollowTheirDefinitions"));
  // The path functions are called directly here, so each must follow its own rule for these sizes
  // even where ResizeImage would pick another one.
  const int sizes[][4] = {{13, 9, 5, 4},  {3, 3, 1, 1},   {9, 7, 4, 3},   {20, 20, 13, 13}, {5, 5, 4, 4},
                          {8, 8, 6, 6},   {17, 11, 30, 3}, {6, 6, 6, 6},   {33, 47, 21, 31}};
  for (const auto& s : sizes) {
    const GrayImage src = ZELKTest::randomGray(s[0], s[1], rng);
    GrayImage d(Size(s[2], s[3]));
    ASSERT_TRUE(ZELKVision::ResizeBilinear(src, d));
    EXPECT_TRUE(sameImages(d, directBilinear(src, s[2], s[3]))) << "bilinear " << s[0] << "x" << s[1];
    GrayImage q(Size(s[2], s[3]));
    ASSERT_TRUE(ZELKVision::DownscaleThreeQuarters(src, q));
    // The three-quarters path has no formula of its own: it must equal the bilinear result at
    // every size in the list, not just at 75 percent.
    EXPECT_TRUE(sameImages(q, d));
    // Only the first three sizes pass, for example 13x9 to 5x4 with 10 <= 13 and 8 <= 9. Beyond
    // this limit directHalf would read outside the source and DownscaleHalf refuses.
    if (2 * s[2] <= s[0] && 2 * s[3] <= s[1]) {
      GrayImage hf(Size(s[2], s[3]));
      ASSERT_TRUE(ZELKVision::DownscaleHalf(src, hf));
      EXPECT_TRUE(sameImages(hf, directHalf(src, s[2], s[3]))) << "half " << s[0] << "x" << s[1];
    }
    if (s[1] >= 3) {
      GrayImage t(Size(s[2], s[3]));
      ASSERT_TRUE(ZELKVision::DownscaleTwoThirds(src, t));
      EXPECT_TRUE(sameImages(t, directTwoThirds(src, s[2], s[3]))) << "two thirds " << s[0] << "x" << s[1];
    }
  }
}

TEST(ResizeImage, SmallCasesByHand) {
  // Half of a 3x3 source averages the top-left 2x2 with truncation.
  GrayImage s3(Size(3, 3));
  // The 200s surround the four small values, so any read outside the top-left block shows. (1 + 2
  // + 3 + 5) / 4 = 2.75 becomes 2.
  s3.fill(GrayPixel{{200}});
  s3.at(0, 0)[0] = 1;
  s3.at(1, 0)[0] = 2;
  s3.at(0, 1)[0] = 3;
  s3.at(1, 1)[0] = 5;
  GrayImage one(Size(1, 1));
  ASSERT_TRUE(ZELKVision::DownscaleHalf(s3, one));
  EXPECT_EQ(px(one, 0, 0), 2);

  // Two thirds: pixel (0, 0) from columns/rows 0 and 2, pixel (1, 0) from
  // columns 2 and 3: (10 + 2*30 + 2*70 + 4*90) / 9 = 570 / 9 = 63.33 -> 63.
  GrayImage s(Size(6, 3));
  // Column 1 and row 1 are zero because the taps skip them; a kernel that read them in place of a
  // tap would come out too dark.
  const int vals[3][6] = {{10, 0, 30, 40, 0, 0}, {0, 0, 0, 0, 0, 0}, {70, 0, 90, 100, 0, 0}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) s.at(x, y)[0] = static_cast<unsigned char>(vals[y][x]);
  }
  GrayImage t(Size(2, 1));
  ASSERT_TRUE(ZELKVision::DownscaleTwoThirds(s, t));
  EXPECT_EQ(px(t, 0, 0), 63);
  // (30 + 2*40 + 2*90 + 4*100) / 9 = 690 / 9 = 76.67 -> 77.
  EXPECT_EQ(px(t, 1, 0), 77);

  // Enlarging 2x1 to 3x1: fx = 0, 2/3, 4/3; the last reads the edge pixel
  // beyond column 1, so it is (100 - 100) * 1/3 + 100.
  GrayImage s2(Size(2, 1));
  s2.at(0, 0)[0] = 10;
  s2.at(1, 0)[0] = 100;
  GrayImage e(Size(3, 1));
  ASSERT_TRUE(ZELKVision::ResizeBilinear(s2, e));
  EXPECT_EQ(px(e, 0, 0), 10);
  // Truncation turns anything just below 70 into 69, so the expectation repeats the arithmetic
  // with the same operations and is not written as a bare number.
  EXPECT_EQ(px(e, 1, 0), static_cast<int>((100.0 - 10.0) * (2.0 / 3.0) + 10.0));  // 70
  EXPECT_EQ(px(e, 2, 0), 100);
}

TEST(ResizeImage, TwoThirdsRoundingIsDivisionByNineToNearest) {
  // One output pixel from a 3x3 source: every S = a + 2b + 2c + 4d that occurs.
  GrayImage s(Size(3, 3));
  // With one output pixel the taps are columns 0 and 2 and rows 0 and 2, so setting the four
  // corners is enough.
  GrayImage d(Size(1, 1));
  for (int a = 0; a < 256; a += 5) {
    for (int b = 0; b < 256; b += 7) {
      for (int cd = 0; cd < 256; cd += 51) {
        s.at(0, 0)[0] = static_cast<unsigned char>(a);
        s.at(2, 0)[0] = static_cast<unsigned char>(b);
        s.at(0, 2)[0] = static_cast<unsigned char>(cd);
        // Tying the fourth corner to the third keeps the loops at 52 * 37 * 6 = 11544 cases, with
        // sums from 510 to 1779.
        s.at(2, 2)[0] = static_cast<unsigned char>(255 - cd);
        const int sum = a + 2 * b + 2 * cd + 4 * (255 - cd);
        ASSERT_TRUE(ZELKVision::DownscaleTwoThirds(s, d));
        ASSERT_EQ(px(d, 0, 0), static_cast<int>(std::lround(sum / 9.0))) << "S " << sum;
      }
    }
  }
}

TEST(ResizeImage, ChoosesThePathBySize) {
  std::mt19937 rng(ZELKVisionTest::testSeed("ChoosesThePathBySize"));
  const GrayImage src = ZELKTest::randomGray(640, 480, rng);
  struct Case {
    int w, h;
    GrayImage (*expected)(const GrayImage&, int, int);
    GrayImage (*other)(const GrayImage&, int, int);
  };
  // Each expectation also differs from another path's result, so a wrong
  // choice cannot pass by accident.
  const Case cases[] = {{320, 240, directHalf, directBilinear},
                        {422, 316, directTwoThirds, directBilinear},
                        {480, 360, directBilinear, directTwoThirds},
                        {533, 400, directBilinear, directTwoThirds}};
  for (const Case& c : cases) {
    GrayImage d(Size(c.w, c.h));
    ASSERT_TRUE(ZELKVision::ResizeImage(src, d));
    EXPECT_TRUE(sameImages(d, c.expected(src, c.w, c.h))) << c.w << "x" << c.h;
    EXPECT_FALSE(sameImages(d, c.other(src, c.w, c.h))) << c.w << "x" << c.h;
  }
  // 2x2 into 1x1 matches all three percentages and takes the half path.
  GrayImage s(Size(2, 2));
  s.at(0, 0)[0] = 4;
  s.at(1, 0)[0] = 8;
  s.at(0, 1)[0] = 12;
  s.at(1, 1)[0] = 17;
  GrayImage one(Size(1, 1));
  ASSERT_TRUE(ZELKVision::ResizeImage(s, one));
  EXPECT_EQ(px(one, 0, 0), 10);  // 41 / 4; the bilinear path would give 4
}

TEST(ResizeImage, UniformStaysUniformOnEveryPath) {
  // Every path must return v exactly: half gives 4v / 4, two thirds (18v + 9) / 18, and in the
  // bilinear formula both differences are 0, so no weight can pull the value below v before
  // truncation.
  for (int v : {0, 1, 128, 254, 255}) {
    const GrayImage src = GrayImage::createFilled(Size(90, 60), GrayPixel{{static_cast<unsigned char>(v)}});
    const int sizes[][2] = {{45, 30}, {59, 39}, {67, 45}, {70, 50}, {200, 130}};
    for (const auto& s : sizes) {
      GrayImage d(Size(s[0], s[1]));
      ASSERT_TRUE(ZELKVision::ResizeImage(src, d));
      for (int y = 0; y < s[1]; ++y) {
        for (int x = 0; x < s[0]; ++x) ASSERT_EQ(px(d, x, y), v) << s[0] << "x" << s[1];
      }
    }
  }
}

TEST(ResizeImage, ViewsAsSourceAndDestination) {
  std::mt19937 rng(ZELKVisionTest::testSeed("ViewsAsSourceAndDestination"));
  const GrayImage parent = ZELKTest::randomGray(150, 110, rng);
  const GrayImage src = parent.subImage(7, 5, Size(120, 90));
  ASSERT_FALSE(src.isEmpty());
  // Against the 120x90 source these are about 50, 66, 75 and 83 percent or more, and each fits the
  // 130x100 canvas from offset (11, 13); the largest ends at column 111 and row 90.
  const int sizes[][2] = {{60, 45}, {79, 59}, {90, 67}, {100, 77}};
  for (const auto& s : sizes) {
    GrayImage canvas = GrayImage::createFilled(Size(130, 100), GrayPixel{{77}});
    GrayImage view = canvas.subImage(11, 13, Size(s[0], s[1]));
    ASSERT_TRUE(ZELKVision::ResizeImage(src, view));
    GrayImage alone(Size(s[0], s[1]));
    // The clone does not lie inside the parent picture, so the result for a view must not depend
    // on the pixels around it.
    ASSERT_TRUE(ZELKVision::ResizeImage(src.clone(), alone));
    EXPECT_TRUE(sameImages(view, alone)) << s[0] << "x" << s[1];
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 130; ++x) {
        const bool inside = x >= 11 && x < 11 + s[0] && y >= 13 && y < 13 + s[1];
        // Writing by width instead of stride, or past the end of a row, would land on one of these
        // 77s.
        if (!inside) {
          ASSERT_EQ(px(canvas, x, y), 77) << "(" << x << ", " << y << ") outside the view changed";
        }
      }
    }
  }
}

TEST(ResizeImage, RefusesEmptyImagesAndLeavesTheDestination) {
  const GrayImage src = GrayImage::createFilled(Size(20, 20), GrayPixel{{9}});
  GrayImage noBuffer;
  GrayImage zeroArea(Size(0, 10));
  using Path = bool (*)(const GrayImage&, GrayImage&);
  const Path paths[] = {ZELKVision::ResizeImage, ZELKVision::ResizeBilinear, ZELKVision::DownscaleHalf,
                        ZELKVision::DownscaleTwoThirds, ZELKVision::DownscaleThreeQuarters};
  for (Path path : paths) {
    // A destination without a buffer is refused, not allocated: its size selects the scaling, so
    // the caller must create it first.
    EXPECT_FALSE(path(src, noBuffer));
    EXPECT_FALSE(noBuffer.hasBuffer());
    EXPECT_FALSE(path(src, zeroArea));
    GrayImage d = GrayImage::createFilled(Size(10, 10), GrayPixel{{3}});
    EXPECT_FALSE(path(noBuffer, d));
    EXPECT_FALSE(path(zeroArea, d));
    // The refusal comes before any write, so a caller can still use the old contents.
    EXPECT_EQ(px(d, 0, 0), 3);
    EXPECT_EQ(d.width(), 10);
  }
  // Two thirds needs three source rows.
  const GrayImage flat = GrayImage::createFilled(Size(30, 2), GrayPixel{{9}});
  // 19x1 is what a 66 percent step makes of 30x2 (19.8 and 1.32, fractions dropped), so the
  // refusal is due to the source height alone.
  GrayImage d = GrayImage::createFilled(Size(19, 1), GrayPixel{{3}});
  EXPECT_FALSE(ZELKVision::DownscaleTwoThirds(flat, d));
  EXPECT_EQ(px(d, 0, 0), 3);
  // Half refuses a destination it cannot fill from 2x2 blocks.
  GrayImage big(Size(11, 10));
  EXPECT_FALSE(ZELKVision::DownscaleHalf(src, big));
}

}  // namespace
