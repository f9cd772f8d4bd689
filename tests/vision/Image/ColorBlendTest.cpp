// Grey-to-RGB conversion and weighted blending, checked against the formulas
// evaluated independently in this file.
#include "Image/ColorConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include "support/TestSeed.h"
#include "support/RandomImages.h"

namespace ZELKVision {
namespace {

RGBImage uniformRGB(std::uint32_t w, std::uint32_t h, unsigned char v) {
  RGBImage img;
  // EXPECT and not ASSERT, because a fatal assertion can be used only in functions that return
  // void.
  EXPECT_TRUE(img.create(Size(w, h)));
  for (auto& p : *img.mBuffer) p = RGBPixel{v, v, v};
  return img;
}

// Walks the buffer directly, so the image must have one. A buffer without pixels counts as all
// zero.
bool allZero(const RGBImage& img) {
  for (const auto& p : *img.mBuffer)
    if (p[0] || p[1] || p[2]) return false;
  return true;
}

// The blend of one channel as written out in the definition.
int expectedBlend(int a, int b, double alpha) {
  // Alpha is the weight of the first image: 100 and 200 at 0.7 give 200 * 0.3 + 100 * 0.7 = 130.
  const double v = b * (1.0 - alpha) + a * alpha;
  // Limits only the upper end, which is enough for the weights from 0 to 1 it is used with.
  if (v > 255.0) return 255;
  return static_cast<int>(std::trunc(v));
}

TEST(ColorBlendTest, GrayToRGBRepeatsTheValue) {
  GrayImage g;
  ASSERT_TRUE(g.create(Size(7, 3)));
  // 37 is odd, so the 21 values stay distinct even after wrapping at 256, and a misplaced pixel
  // shows up.
  for (std::size_t i = 0; i < g.mBuffer->size(); ++i) (*g.mBuffer)[i][0] = static_cast<unsigned char>(i * 37);
  const RGBImage rgb = ConvertGrayToRGB(g);
  ASSERT_EQ(rgb.mWidth, 7);
  ASSERT_EQ(rgb.mHeight, 3);
  EXPECT_EQ(rgb.mChannels, 3u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      const unsigned char v = g.at(x, y)[0];
      EXPECT_EQ(rgb.at(x, y), (RGBPixel{v, v, v}));
    }
  // Pixel (0, 0) was 0 when it was converted, so a 99 in the result could only come from a shared
  // buffer.
  g.at(0, 0)[0] = 99;
  EXPECT_NE(rgb.at(0, 0)[0], 99);  // nothing is shared
}

TEST(ColorBlendTest, GrayToRGBOfEmptyHasZeroArea) {
  const RGBImage a = ConvertGrayToRGB(GrayImage());
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ(a.mWidth, 0);
  GrayImage flat;
  ASSERT_TRUE(flat.create(Size(5, 0)));
  // A source with a buffer but no rows keeps its width of 5, whereas one without a buffer gives
  // width 0.
  const RGBImage b = ConvertGrayToRGB(flat);
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(b.mWidth, 5);
  EXPECT_EQ(b.mHeight, 0);
}

TEST(ColorBlendTest, GrayToRGBOfViewReadsOnlyTheView) {
  GrayImage g;
  ASSERT_TRUE(g.create(Size(9, 6)));
  // The value encodes the position, so a wrong row step reads a number that belongs elsewhere.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) g.at(x, y)[0] = static_cast<unsigned char>(10 * y + x);
  // The view ends at the buffer's last pixel, so a linear walk would run past it.
  const GrayImage v = g.subImage(4, 3, Size(5, 3));
  const RGBImage rgb = ConvertGrayToRGB(v);
  ASSERT_EQ(rgb.mWidth, 5);
  ASSERT_EQ(rgb.mHeight, 3);
  // Adds the view's origin (4, 3) back: view pixel (0, 0) must be 34.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(rgb.at(x, y)[1], 10 * (y + 3) + (x + 4));
}

TEST(ColorBlendTest, BlendValueTable) {
  struct Case {
    unsigned char a, b;
    double alpha;
    int expected;
  };
  // The row 0, 255 at 0.5 gives 127.5 and thus pins truncation. Equal inputs of 255 must neither
  // drop to 254 nor wrap round.
  const Case cases[] = {
      {255, 255, 0.7, 255}, {100, 200, 0.7, 130}, {200, 100, 0.7, 170},
      {10, 20, 1.0, 10},    {10, 20, 0.0, 20},    {0, 255, 0.5, 127},
  };
  for (const Case& c : cases) {
    const RGBImage r = BlendImages(uniformRGB(3, 2, c.a), uniformRGB(3, 2, c.b), c.alpha);
    for (const auto& p : *r.mBuffer)
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(p[ch], c.expected) << int(c.a) << " " << int(c.b) << " " << c.alpha;
  }
}

TEST(ColorBlendTest, BlendMatchesDefinitionOnRandomImages) {
  const unsigned seed = ZELKTest::testSeed();
  // Prints the seed with any failure, so that the same images can be generated again.
  SCOPED_TRACE(seed);
  std::mt19937 rng(seed);
  const double alphas[] = {0.0, 0.1, 0.3, 0.5, 0.7, 0.999, 1.0};
  for (double alpha : alphas) {
    const RGBImage a = ZELKTest::randomRGB(13, 7, rng);
    const RGBImage b = ZELKTest::randomRGB(13, 7, rng);
    const RGBImage r = BlendImages(a, b, alpha);
    ASSERT_EQ(r.mWidth, 13);
    // The result owns its pixels even for the weights 0 and 1, where it equals one of the inputs.
    EXPECT_FALSE(r.sharesBufferWith(a));
    EXPECT_FALSE(r.sharesBufferWith(b));
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(r.at(x, y)[c], expectedBlend(a.at(x, y)[c], b.at(x, y)[c], alpha))
              << x << "," << y << " c" << c << " alpha " << alpha;
    // At the two ends one term vanishes and the other is multiplied by 1, so the copy must be
    // exact, with no loss through truncation.
    if (alpha == 1.0) {
      EXPECT_EQ(*r.mBuffer, *a.mBuffer);
    }
    if (alpha == 0.0) {
      EXPECT_EQ(*r.mBuffer, *b.mBuffer);
    }
  }
}

TEST(ColorBlendTest, RefusedBlendsAreAllZeroOfASize) {
  std::mt19937 rng(7);
  const RGBImage a = ZELKTest::randomRGB(10, 10, rng);
  const RGBImage tall = ZELKTest::randomRGB(10, 11, rng);
  struct Case {
    const char* what;
    RGBImage a, b;
    double alpha;
    // Expected size, taken from the first image whatever the second one is: an empty first image
    // gives 0x0.
    int w, h;
  };
  RGBImage flat;
  // Has a width but no rows, which sets it apart from the image without a buffer in the table.
  ASSERT_TRUE(flat.create(Size(10, 0)));
  const Case cases[] = {
      {"alpha above 1", a, a, 1.5, 10, 10},
      {"different heights", a, tall, 0.5, 10, 10},
      {"empty b", a, RGBImage(), 0.5, 10, 10},
      {"zero-area b", a, flat, 0.5, 10, 10},
      {"empty a", RGBImage(), a, 0.5, 0, 0},
  };
  for (const Case& c : cases) {
    const RGBImage r = BlendImages(c.a, c.b, c.alpha);
    // A refused blend still returns an image with a buffer, which allZero needs.
    EXPECT_TRUE(r.mBuffer) << c.what;
    EXPECT_EQ(r.mWidth, c.w) << c.what;
    EXPECT_EQ(r.mHeight, c.h) << c.what;
    EXPECT_TRUE(allZero(r)) << c.what;
  }
}

TEST(ColorBlendTest, NegativeAlphaNeverGivesUndefinedBytes) {
  // 255 * 1.5 + 0 * -0.5 saturates; 0 * 1.5 + 255 * -0.5 is negative and becomes 0.
  const RGBImage r1 = BlendImages(uniformRGB(2, 2, 0), uniformRGB(2, 2, 255), -0.5);
  for (const auto& p : *r1.mBuffer) EXPECT_EQ(p[0], 255);
  const RGBImage r2 = BlendImages(uniformRGB(2, 2, 255), uniformRGB(2, 2, 0), -0.5);
  // The sum is -127.5. Converting that straight to a byte would not give a dependable value, so it
  // has to be limited to 0 first.
  for (const auto& p : *r2.mBuffer) EXPECT_EQ(p[0], 0);
  const RGBImage r3 = BlendImages(uniformRGB(2, 2, 9), uniformRGB(2, 2, 9), std::nan(""));
  // NaN fails every comparison, so a check for above 255 or below 0 alone would let it through to
  // the integer conversion, whose result is undefined.
  for (const auto& p : *r3.mBuffer) EXPECT_EQ(p[0], 0);
}

TEST(ColorBlendTest, BlendOfViewsUsesTheirPixels) {
  std::mt19937 rng(11);
  const RGBImage big = ZELKTest::randomRGB(8, 8, rng);
  const RGBImage va = big.subImage(0, 0, Size(3, 4));
  const RGBImage vb = big.subImage(5, 4, Size(3, 4));  // ends at the buffer's end
  // Both views step through rows of 8 pixels while the result has rows of 3, so each image needs
  // its own row step.
  const RGBImage r = BlendImages(va, vb, 0.25);
  ASSERT_EQ(r.mWidth, 3);
  ASSERT_EQ(r.mHeight, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(r.at(x, y)[c], expectedBlend(va.at(x, y)[c], vb.at(x, y)[c], 0.25));
}

}  // namespace
}  // namespace ZELKVision
