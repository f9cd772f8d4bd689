// GaussianBlur: the weights, both paths against direct per-pixel sums written
// here, the frames each path leaves, the lent work images and the refusals.
#include "Image/GaussianBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "vision/Image/ResizeTestSupport.h"
#include "support/RandomImages.h"

namespace {

using ZELKVision::ConvolutionWorkImages;
using ZELKVision::GrayImage;
using ZELKVision::GrayPixel;
using ZELKVision::Size;

// Widened to int so that sums do not start from bytes and failure messages print numbers, not
// characters.
int px(const GrayImage& img, int x, int y) { return img.at(x, y)[0]; }

// The weights as a normalised one-dimensional Gaussian exp(-i^2 / 2 sigma^2).
std::vector<double> normalisedGaussian(int taps, double sigma) {
  // Taps are odd, so r neighbours lie on each side of the centre and w[r] is the peak.
  const int r = (taps - 1) / 2;
  std::vector<double> w(taps);
  double sum = 0.0;
  // The constant factor of the Gaussian is left out because it cancels in the division by the sum.
  // For 3 taps and sigma 1 the raw values 0.6065, 1, 0.6065 become 0.2741, 0.4519, 0.2741.
  for (int i = -r; i <= r; ++i) sum += (w[i + r] = std::exp(-(i * i) / (2.0 * sigma * sigma)));
  for (auto& v : w) v /= sum;
  return w;
}

TEST(GaussianWeights, MatchTheNormalisedGaussian) {
  for (int taps : {3, 5, 7}) {
    // Sigma enters only as its square, so -1.0 must give the same weights as 1.0 and is not
    // refused.
    for (double sigma : {0.5, 1.0, 1.7, -1.0}) {
      // Seven entries hold the largest supported kernel; smaller ones fill only the front.
      double w[7];
      std::int32_t f[7];
      ASSERT_TRUE(ZELKVision::GaussianKernelWeights(taps, sigma, w, f));
      const auto expected = normalisedGaussian(taps, sigma);
      for (int j = 0; j < taps; ++j) {
        EXPECT_NEAR(w[j], expected[j], 1e-15) << "taps " << taps << " sigma " << sigma;
        // Exact equality, since both sides have to come from the same value. Separately rounded
        // halves could differ in the last bit.
        EXPECT_EQ(w[j], w[taps - 1 - j]) << "symmetric taps share one value";
        // The fixed weights are cut off, not rounded, so their sum may fall short of 65536. The
        // uniform source test depends on this.
        EXPECT_EQ(f[j], static_cast<std::int32_t>(w[j] * 65536.0));
      }
    }
  }
  double w[5];
  std::int32_t f[5];
  // Refills both arrays for 5 taps and sigma 1, which the stated values further down are compared
  // with.
  ASSERT_TRUE(ZELKVision::GaussianKernelWeights(5, 1.0, w, f));
  // Bit for bit the raw-weight formula with its common factor
  // exp(-r^2 / s2) / (pi s2), normalised by the sum taken from the first tap:
  // other algebraically equal forms differ in the last bits, and the double
  // path's truncation turns such bits into different pixels.
  for (int taps : {3, 5, 7}) {
    for (double sigma : {0.7, 1.0, 1.3}) {
      const int r = (taps - 1) / 2;
      // Written as a sum and a product in this order to repeat the rounding that the comparison
      // below expects.
      const double s2 = (sigma + sigma) * sigma;
      double raw[7];
      for (int i = -r; i <= r; ++i) raw[i + r] = std::exp(-(i * i + r * r) / s2) / (M_PI * s2);
      double sum = 0.0;
      // Floating-point addition depends on its order, so starting at the centre or adding in pairs
      // could change the last bit of every weight.
      for (int j = 0; j < taps; ++j) sum += raw[j];
      double got[7];
      // The fixed-point output is optional: null leaves it out.
      ASSERT_TRUE(ZELKVision::GaussianKernelWeights(taps, sigma, got, nullptr));
      for (int j = 0; j < taps; ++j) EXPECT_EQ(got[j], raw[j] / sum) << "taps " << taps << " sigma " << sigma;
    }
  }
  const double stated[5] = {0.054488685, 0.24420134, 0.40261995, 0.24420134, 0.054488685};
  // Shows the truncation: 0.24420134 * 65536 is about 16003.98 and gives 16003, not 16004. The
  // five values add up to 65532.
  const std::int32_t fixed[5] = {3570, 16003, 26386, 16003, 3570};
  for (int j = 0; j < 5; ++j) {
    // The stated values are decimal roundings, so they can be compared only within half a unit of
    // their eighth decimal place.
    EXPECT_NEAR(w[j], stated[j], 5e-9);
    EXPECT_EQ(f[j], fixed[j]);
  }
  // An even number of taps has no centre, so the call reports failure.
  EXPECT_FALSE(ZELKVision::GaussianKernelWeights(4, 1.0, w, f));
}

// Direct double path: ordered sums from 0.0, truncation, frame untouched.
GrayImage directDouble(const GrayImage& src, GrayImage dst, int taps, double sigma) {
  // The weights come from the tested function itself. This is sound here because the weight tests
  // above check them separately, and it leaves the passes as the only thing compared.
  double k[7];
  ZELKVision::GaussianKernelWeights(taps, sigma, k, nullptr);
  const int r = (taps - 1) / 2;
  const int w = src.width();
  const int h = src.height();
  // Holds the horizontal pass. Columns closer than r to either side stay 0 and are not read again,
  // as the vertical loop skips them too.
  std::vector<double> t(static_cast<std::size_t>(w) * h, 0.0);
  // Covers every row, even those that are not written in the end: the first output row r reads
  // rows 0 to 2r.
  for (int y = 0; y < h; ++y) {
    for (int x = r; x < w - r; ++x) {
      double s = 0.0;
      for (int j = 0; j < taps; ++j) s += px(src, x - r + j, y) * k[j];
      t[static_cast<std::size_t>(y) * w + x] = s;
    }
  }
  for (int y = r; y < h - r; ++y) {
    for (int x = r; x < w - r; ++x) {
      double s = 0.0;
      for (int j = 0; j < taps; ++j) s += t[static_cast<std::size_t>(y - r + j) * w + x] * k[j];
      // Truncates and does not round, so a sum of 99.9999999 gives 99. This is why the order of
      // the additions has to match the blur exactly.
      dst.at(x, y)[0] = static_cast<unsigned char>(static_cast<int>(s));
    }
  }
  // Pixels outside the loops keep what the caller put in dst, so the frame takes part in the
  // comparison.
  return dst;
}

// Direct fixed-point path over an intermediate created by the call (zeros
// outside the computed columns): truncate across, round half up down.
GrayImage directFixed(const GrayImage& src, GrayImage dst, int taps, double sigma) {
  double k[7];
  std::int32_t f[7];
  ZELKVision::GaussianKernelWeights(taps, sigma, k, f);
  const int r = (taps - 1) / 2;
  const int w = src.width();
  const int h = src.height();
  // Wide integers leave ample room for weight times pixel, so no overflow can disturb the
  // reference.
  std::vector<std::int64_t> t(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = r; x < w - r; ++x) {
      std::int64_t s = 0;
      for (int j = 0; j < taps; ++j) s += static_cast<std::int64_t>(f[j]) * px(src, x - r + j, y);
      // Takes the scale of 65536 out again after the first pass, leaving whole pixel values for
      // the second.
      t[static_cast<std::size_t>(y) * w + x] = s / 65536;  // non-negative, so truncation is floor
    }
  }
  for (int y = r; y < h - r; ++y) {
    // Runs over all columns, unlike the double path. At the row ends the column holds only zeros,
    // so (0 + 32768) / 65536 writes a 0 over whatever the destination had.
    for (int x = 0; x < w; ++x) {
      // Half of the divisor, added once so that the division rounds to the nearest value.
      std::int64_t s = 32768;
      for (int j = 0; j < taps; ++j) s += f[j] * t[static_cast<std::size_t>(y - r + j) * w + x];
      dst.at(x, y)[0] = static_cast<unsigned char>(s / 65536);
    }
  }
  return dst;
}

::testing::AssertionResult sameImages(const GrayImage& a, const GrayImage& b) {
  // The sizes must agree first, because the loops use a's bounds to read b.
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

TEST(GaussianBlur, BothPathsFollowTheirDefinitions) {
  std::mt19937 rng(ZELKVisionTest::testSeed("BothPathsFollowTheirDefinitions"));
  // Includes images smaller than the kernel, such as 1x1 and 2x9, and the widths 61 to 64, which
  // leave every remainder on division by four.
  const int sizes[][2] = {{1, 1}, {2, 9}, {5, 5}, {6, 7}, {7, 3}, {9, 9}, {33, 17}, {34, 40}, {35, 8},
                          {61, 19}, {62, 20}, {63, 5}, {64, 33}, {100, 37}, {257, 31}};
  for (int taps : {3, 5, 7}) {
    for (const auto& s : sizes) {
      const GrayImage src = ZELKTest::randomGray(s[0], s[1], rng);
      GrayImage d;  // new and empty, as the pyramid passes it
      // The blur has to create the destination itself, at the size of the source.
      ZELKVision::GaussianBlur(src, d, taps, 1.0, false);
      // The reference starts from a new image of the same size, so the frame that the blur leaves
      // in a destination it created is compared as well.
      EXPECT_TRUE(sameImages(d, directDouble(src, GrayImage(Size(s[0], s[1])), taps, 1.0)))
          << "double taps " << taps << " " << s[0] << "x" << s[1];
      GrayImage f;
      ZELKVision::GaussianBlur(src, f, taps, 1.3, true);
      EXPECT_TRUE(sameImages(f, directFixed(src, GrayImage(Size(s[0], s[1])), taps, 1.3)))
          << "fixed taps " << taps << " " << s[0] << "x" << s[1];
    }
  }
}

TEST(GaussianBlur, DoublePathKeepsTheFrameFixedPathZeroesRowEnds) {
  std::mt19937 rng(ZELKVisionTest::testSeed("DoublePathKeepsTheFrame"));
  const GrayImage src = ZELKTest::randomGray(40, 30, rng);
  for (int taps : {3, 5, 7}) {
    const int r = (taps - 1) / 2;
    // A non-zero filling makes an untouched frame tell apart from one overwritten with zeros.
    GrayImage d = GrayImage::createFilled(Size(40, 30), GrayPixel{{201}});
    ZELKVision::GaussianBlur(src, d, taps, 1.0, false);
    GrayImage f = GrayImage::createFilled(Size(40, 30), GrayPixel{{201}});
    ZELKVision::GaussianBlur(src, f, taps, 1.0, true);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        // For 5 taps r is 2, so the frame is rows 0, 1, 28, 29 and columns 0, 1, 38, 39.
        const bool rowFrame = y < r || y >= 30 - r;
        const bool colFrame = x < r || x >= 40 - r;
        if (rowFrame || colFrame) {
          EXPECT_EQ(px(d, x, y), 201) << "double frame (" << x << ", " << y << ")";
        }
        if (rowFrame) {
          EXPECT_EQ(px(f, x, y), 201) << "fixed rows (" << x << ", " << y << ")";
        }
        // The corners are left out, since they belong to rows that the fixed path does not write
        // and keep their 201.
        if (!rowFrame && colFrame) {
          EXPECT_EQ(px(f, x, y), 0) << "fixed row ends (" << x << ", " << y << ")";
        }
      }
    }
    // Repeats the comparison over the whole image, so that the interior is covered too.
    EXPECT_TRUE(sameImages(d, directDouble(src, GrayImage::createFilled(Size(40, 30), GrayPixel{{201}}), taps, 1.0)));
  }
}

TEST(GaussianBlur, UniformSources) {
  for (int v : {0, 1, 100, 255}) {
    const GrayImage src = GrayImage::createFilled(Size(50, 20), GrayPixel{{static_cast<unsigned char>(v)}});
    GrayImage f;
    ZELKVision::GaussianBlur(src, f, 5, 1.0, true);
    GrayImage d;
    ZELKVision::GaussianBlur(src, d, 5, 1.0, false);
    // The limits leave out the frame of two pixels that 5 taps cannot reach.
    for (int y = 2; y < 18; ++y) {
      for (int x = 2; x < 48; ++x) {
        // The fixed weights sum to 65532: every value above 0 loses one.
        ASSERT_EQ(px(f, x, y), v == 0 ? 0 : v - 1);
        // The rounded weights may add up to slightly less than 1, and truncation then takes one
        // off. For 0 only 0 can pass, as a pixel is never negative.
        ASSERT_TRUE(px(d, x, y) == v || px(d, x, y) == v - 1) << px(d, x, y) << " for " << v;
      }
    }
  }
}

TEST(GaussianBlur, UnsupportedSizeOrEmptySourceChangesNothing) {
  std::mt19937 rng(ZELKVisionTest::testSeed("UnsupportedSizeOrEmptySource"));
  const GrayImage src = ZELKTest::randomGray(20, 20, rng);
  for (int taps : {0, 1, 4, 9}) {
    GrayImage d = GrayImage::createFilled(Size(8, 6), GrayPixel{{42}});
    ZELKVision::GaussianBlur(src, d, taps, 1.0, false);
    // The destination keeps its own 8x6 size, so the refusal has to come before any resizing to
    // 20x20.
    ASSERT_EQ(d.width(), 8);
    ASSERT_EQ(d.height(), 6);
    EXPECT_EQ(px(d, 3, 3), 42);
    GrayImage none;
    ZELKVision::GaussianBlur(src, none, taps, 1.0, true);
    // A destination without a buffer must not be given one by a refused call.
    EXPECT_FALSE(none.hasBuffer());
  }
  // Three kinds of empty: no buffer at all, zero width and zero height.
  const GrayImage empties[] = {GrayImage(), GrayImage(Size(0, 5)), GrayImage(Size(5, 0))};
  for (const GrayImage& e : empties) {
    for (bool fixed : {false, true}) {
      GrayImage d = GrayImage::createFilled(Size(8, 6), GrayPixel{{42}});
      ZELKVision::GaussianBlur(e, d, 5, 1.0, fixed);
      EXPECT_EQ(d.width(), 8);
      EXPECT_EQ(px(d, 7, 5), 42);
    }
  }
}

TEST(GaussianBlur, InPlaceAndOverlappingViews) {
  std::mt19937 rng(ZELKVisionTest::testSeed("InPlaceAndOverlappingViews"));
  for (bool fixed : {false, true}) {
    // The same image as source and destination.
    GrayImage img = ZELKTest::randomGray(70, 50, rng);
    GrayImage expected = img.clone();
    // Starts with the same pixels as the in-place destination, because the frame the blur leaves
    // alone is part of the comparison.
    GrayImage copyDst = img.clone();
    ZELKVision::GaussianBlur(expected, copyDst, 5, 1.0, fixed);
    // Passes only if no source pixel is read after the result has replaced it.
    ZELKVision::GaussianBlur(img, img, 5, 1.0, fixed);
    EXPECT_TRUE(sameImages(img, copyDst)) << "in place, fixed " << fixed;

    // A destination view overlapping the source view one pixel lower right.
    GrayImage canvas = ZELKTest::randomGray(80, 60, rng);
    const GrayImage src = canvas.subImage(0, 0, Size(70, 50));
    // Both views lie in the canvas: pixel (x, y) of this one is pixel (x + 1, y + 1) of the
    // source, so writing here changes pixels that later rows would read.
    GrayImage dstView = canvas.subImage(1, 1, Size(70, 50));
    const GrayImage srcCopy = src.clone();
    // Both clones must be taken before the overlapping blur below, which alters the source and the
    // destination together.
    GrayImage want = dstView.clone();
    ZELKVision::GaussianBlur(srcCopy, want, 5, 1.0, fixed);
    ZELKVision::GaussianBlur(src, dstView, 5, 1.0, fixed);
    EXPECT_TRUE(sameImages(dstView, want)) << "overlapping views, fixed " << fixed;
  }
}

TEST(GaussianBlur, DestinationSharingTheSourceBufferGetsItsOwn) {
  // Resizing the shared vector would move the source's pixels; the
  // destination is given a buffer of its own instead.
  std::mt19937 rng(ZELKVisionTest::testSeed("DestinationSharingTheSourceBuffer"));
  GrayImage parent = ZELKTest::randomGray(60, 40, rng);
  const GrayImage src = parent.subImage(5, 5, Size(30, 20));
  const GrayImage parentBefore = parent.clone();
  // Needs a new size of 30x20 while its buffer still carries the 60x40 parent and the source view.
  GrayImage dst = parent;  // shares the buffer, other size
  ZELKVision::GaussianBlur(src, dst, 5, 1.0, false);
  ASSERT_EQ(dst.width(), 30);
  ASSERT_EQ(dst.height(), 20);
  EXPECT_FALSE(dst.sharesBufferWith(parent));
  // The parent must be unchanged in full, not only in the part that the source view covers.
  EXPECT_TRUE(sameImages(parent, parentBefore));
  EXPECT_TRUE(sameImages(dst, directDouble(src.clone(), GrayImage(Size(30, 20)), 5, 1.0)));
}

TEST(GaussianBlur, NarrowImagesWriteOnlyWhatTheyCan) {
  std::mt19937 rng(ZELKVisionTest::testSeed("NarrowImages"));
  // W <= 2r on the double path: nothing written; on the fixed path the rows
  // r ... H - r - 1 come from the zeroed intermediate.
  const GrayImage src = ZELKTest::randomGray(4, 12, rng);
  // With 4 columns and r = 2 the range from r to W - r is empty, so the horizontal pass computes
  // nothing.
  GrayImage d = GrayImage::createFilled(Size(4, 12), GrayPixel{{9}});
  ZELKVision::GaussianBlur(src, d, 5, 1.0, false);
  GrayImage f = GrayImage::createFilled(Size(4, 12), GrayPixel{{9}});
  ZELKVision::GaussianBlur(src, f, 5, 1.0, true);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(px(d, x, y), 9);
      // Rows 2 to 9 are written with zeros. The two rows at the top and at the bottom keep their
      // 9.
      EXPECT_EQ(px(f, x, y), (y >= 2 && y < 10) ? 0 : 9);
    }
  }
  // H <= 2r: no destination row is written on either path.
  const GrayImage flat = ZELKTest::randomGray(30, 4, rng);
  for (bool fixed : {false, true}) {
    GrayImage g = GrayImage::createFilled(Size(30, 4), GrayPixel{{9}});
    ZELKVision::GaussianBlur(flat, g, 5, 1.0, fixed);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 30; ++x) EXPECT_EQ(px(g, x, y), 9);
    }
  }
}

TEST(GaussianBlur, LentWorkImagesHoldTheHorizontalPass) {
  std::mt19937 rng(ZELKVisionTest::testSeed("LentWorkImages"));
  const GrayImage src = ZELKTest::randomGray(45, 25, rng);
  ConvolutionWorkImages work;
  GrayImage d;
  // The work images are passed by pointer, so the intermediate can be inspected after the call.
  ZELKVision::GaussianBlur(src, d, 5, 1.0, false, &work);
  ASSERT_EQ(work.mDoubleImage.width(), 45);
  ASSERT_EQ(work.mDoubleImage.height(), 25);
  EXPECT_FALSE(work.mIntImage.hasBuffer()) << "only the chosen path's image is touched";
  double k[5];
  ZELKVision::GaussianKernelWeights(5, 1.0, k, nullptr);
  // Includes the first and last rows, since the horizontal pass needs no rows above or below.
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 45; ++x) {
      double s = 0.0;
      if (x >= 2 && x < 43) {
        for (int j = 0; j < 5; ++j) s += px(src, x - 2 + j, y) * k[j];
      }
      // Exact comparison is possible because the taps are added in the same order, starting from
      // 0.0.
      ASSERT_EQ(work.mDoubleImage.at(x, y)[0], s) << "(" << x << ", " << y << ")";  // columns outside stay 0
    }
  }
  // The same size again reuses the buffer; the result matches an unlent blur.
  const auto* buffer = work.mDoubleImage.data();
  const GrayImage src2 = ZELKTest::randomGray(45, 25, rng);
  GrayImage d2;
  ZELKVision::GaussianBlur(src2, d2, 5, 1.0, false, &work);
  // An unchanged pointer shows that the second call did not allocate again.
  EXPECT_EQ(work.mDoubleImage.data(), buffer);
  GrayImage unlent;
  ZELKVision::GaussianBlur(src2, unlent, 5, 1.0, false);
  // The lent image still held the first picture's sums, so equality also shows that none of them
  // leak into the second result.
  EXPECT_TRUE(sameImages(d2, unlent));
  // The fixed path lends the int image.
  GrayImage d3;
  ZELKVision::GaussianBlur(src2, d3, 3, 1.0, true, &work);
  EXPECT_EQ(work.mIntImage.width(), 45);
  // Neither reallocated nor released while the other path runs, so one set of work images can
  // serve both.
  EXPECT_EQ(work.mDoubleImage.data(), buffer);
}

}  // namespace
