// ImagePyramid and BuildImagePyramid: level sizes, scale lists, shared level 0,
// the blurred level 0, rebuilding and the ways a build stops.
#include "Image/ImagePyramid.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Image/GaussianBlur.h"
#include "Image/Resize.h"
#include "Image/ResizeKernels.h"
#include "vision/Image/ResizeTestSupport.h"
#include "support/RandomImages.h"

namespace {

using ZELKVision::GrayImage;
using ZELKVision::GrayPixel;
using ZELKVision::ImagePyramid;
using ZELKVision::Size;

// The exact double matters: 0.8333 written as a double is about 5.5e-9 larger, enough to fail the
// EXPECT_DOUBLE_EQ checks on the scale lists, which allow only 4 ULPs.
constexpr double kTrainingRatio = 0.833299994468689;  // 0.8333f widened
constexpr double kViewRatio = 0.6600000262260437;     // 0.66f widened

// Sizes are compared first, so the loops never index b outside its bounds. Pixels are read through
// at(), so images with different strides can still be equal.
bool samePixels(const GrayImage& a, const GrayImage& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.at(x, y) != b.at(x, y)) return false;
    }
  }
  return true;
}

TEST(ImagePyramid, TrainingDefaultsOn640x480) {
  std::mt19937 rng(ZELKVisionTest::testSeed("TrainingDefaultsOn640x480"));
  const GrayImage picture = ZELKTest::randomGray(640, 480, rng);
  ImagePyramid pyramid(8, kTrainingRatio);
  ASSERT_TRUE(pyramid.build(picture, true, 5, 1.0, false));
  // Each side is the previous level's side times the ratio with the fraction dropped: 480 * 0.8333
  // = 399.98 gives 399, not 400. Scaling level 0 directly would leave this table: 640 * mScales[3]
  // = 370.3 gives 370, while 444 * 0.8333 = 369.98 gives 369.
  const int sizes[8][2] = {{640, 480}, {533, 399}, {444, 332}, {369, 276},
                           {307, 229}, {255, 190}, {212, 158}, {176, 131}};
  ASSERT_EQ(pyramid.mLevels.size(), 8u);
  for (int l = 0; l < 8; ++l) {
    EXPECT_EQ(pyramid.mLevels[l].width(), sizes[l][0]) << "level " << l;
    EXPECT_EQ(pyramid.mLevels[l].height(), sizes[l][1]) << "level " << l;
  }
  ASSERT_EQ(pyramid.mScales.size(), 8u);
  ASSERT_EQ(pyramid.mInvScales.size(), 8u);
  EXPECT_EQ(pyramid.mScales[0], 1.0);
  EXPECT_DOUBLE_EQ(pyramid.mScales[1], 0.833299994468689);
  EXPECT_DOUBLE_EQ(pyramid.mScales[2], 0.6943888807815171);
  EXPECT_DOUBLE_EQ(pyramid.mInvScales[1], 1.200048009885802);
  EXPECT_DOUBLE_EQ(pyramid.mInvScales[2], 1.4401152260308738);
  // Each entry from the one before by one operation.
  for (int l = 1; l < 8; ++l) {
    // Exact equality relies on the lists being built by repeated multiplication and division. A
    // pow() call or 1 / mScales[l] may round differently in the last bit.
    EXPECT_EQ(pyramid.mScales[l], kTrainingRatio * pyramid.mScales[l - 1]);
    EXPECT_EQ(pyramid.mInvScales[l], pyramid.mInvScales[l - 1] / kTrainingRatio);
  }
  // Level 0 is the blurred picture, every further level the bilinear resize of
  // the one before.
  GrayImage blurred;
  ZELKVision::GaussianBlur(picture, blurred, 5, 1.0, false);
  EXPECT_TRUE(samePixels(pyramid.mLevels[0], blurred));
  for (int l = 1; l < 8; ++l) {
    const GrayImage& prev = pyramid.mLevels[l - 1];
    GrayImage expected(Size(sizes[l][0], sizes[l][1]));
    // The expectation starts from the pyramid's own previous level, so a mismatch points at the
    // one step that failed. The scalar kernel is the reference whichever kernel build() ran.
    ZELKVision::scalar::resizeBilinear(prev.values(), prev.stride(), prev.width(), prev.height(), expected.values(),
                                       expected.stride(), expected.width(), expected.height());
    EXPECT_TRUE(samePixels(pyramid.mLevels[l], expected)) << "level " << l;
  }
}

TEST(ImagePyramid, ViewRatioTakesTheTwoThirdsPath) {
  std::mt19937 rng(ZELKVisionTest::testSeed("ViewRatioTakesTheTwoThirdsPath"));
  const GrayImage canvas = ZELKTest::randomGray(700, 500, rng);
  // The view ends at column 670 and row 490, inside the canvas. Its rows lie further apart than
  // 640 pixels, so a build that stepped by width instead of stride would read the wrong pixels.
  const GrayImage view = canvas.subImage(30, 10, Size(640, 480));
  ImagePyramid pyramid(3, kViewRatio);
  ASSERT_TRUE(pyramid.build(view, false, 5, 1.0, false));
  const int sizes[3][2] = {{640, 480}, {422, 316}, {278, 208}};
  ASSERT_EQ(pyramid.mLevels.size(), 3u);
  for (int l = 0; l < 3; ++l) {
    EXPECT_EQ(pyramid.mLevels[l].width(), sizes[l][0]);
    EXPECT_EQ(pyramid.mLevels[l].height(), sizes[l][1]);
  }
  for (int l = 1; l < 3; ++l) {
    const GrayImage& prev = pyramid.mLevels[l - 1];
    GrayImage expected(Size(sizes[l][0], sizes[l][1]));
    ZELKVision::scalar::downscaleTwoThirds(prev.values(), prev.stride(), prev.width(), prev.height(),
                                           expected.values(), expected.stride(), expected.width(), expected.height());
    EXPECT_TRUE(samePixels(pyramid.mLevels[l], expected)) << "level " << l;
  }
}

TEST(ImagePyramid, LevelZeroSharesThePictureOnlyWithoutBlur) {
  GrayImage picture = GrayImage::createFilled(Size(64, 48), GrayPixel{{10}});
  ImagePyramid plain(2, 0.5);
  ASSERT_TRUE(plain.build(picture, false, 5, 1.0, false));
  // Without blur, level 0 is the caller's buffer, so writing to the level writes to the picture.
  // With blur, build() has to give level 0 a buffer of its own.
  plain.mLevels[0].at(3, 3)[0] = 99;
  EXPECT_EQ(picture.at(3, 3)[0], 99);
  ImagePyramid blurred(2, 0.5);
  ASSERT_TRUE(blurred.build(picture, true, 5, 1.0, false));
  EXPECT_FALSE(blurred.mLevels[0].sharesBufferWith(picture));
  blurred.mLevels[0].at(5, 5)[0] = 1;
  EXPECT_EQ(picture.at(5, 5)[0], 10);
}

TEST(ImagePyramid, OneLevelAndScaleLists) {
  const GrayImage picture = GrayImage::createFilled(Size(20, 20), GrayPixel{{5}});
  // A level count of 0 behaves like 1: level 0 is still made and both scale lists hold just 1.0.
  for (int levels : {0, 1}) {
    ImagePyramid pyramid(static_cast<std::uint8_t>(levels), 0.8);
    ASSERT_TRUE(pyramid.build(picture, false, 5, 1.0, false));
    EXPECT_EQ(pyramid.mLevels.size(), 1u);
    EXPECT_EQ(pyramid.mScales, std::vector<double>{1.0});
    EXPECT_EQ(pyramid.mInvScales, std::vector<double>{1.0});
  }
}

TEST(ImagePyramid, StopsAtTooSmallLevelsAndKeepsTheRest) {
  const GrayImage picture = GrayImage::createFilled(Size(12, 12), GrayPixel{{5}});
  ImagePyramid pyramid(3, 0.5);
  // Sides go 12, 6, 3. The 3x3 level is refused, so build() returns false but leaves the two
  // finished levels in place.
  EXPECT_FALSE(pyramid.build(picture, false, 5, 1.0, false));
  ASSERT_EQ(pyramid.mLevels.size(), 2u);
  EXPECT_EQ(pyramid.mLevels[1].width(), 6);
  EXPECT_EQ(pyramid.mLevels[1].height(), 6);
  // The scale lists keep the requested length even when levels are missing, so code that walks
  // both must stop at mLevels.size().
  EXPECT_EQ(pyramid.mScales.size(), 3u);
}

TEST(ImagePyramid, EmptyPictureOrBadKernelGivesNoLevels) {
  ImagePyramid pyramid(4, 0.8);
  EXPECT_FALSE(pyramid.build(GrayImage(), false, 5, 1.0, false));
  EXPECT_TRUE(pyramid.mLevels.empty());
  EXPECT_EQ(pyramid.mScales.size(), 4u);
  const GrayImage picture = GrayImage::createFilled(Size(40, 40), GrayPixel{{5}});
  // Kernel size 4 is refused, and with blur requested the build then fails with no levels instead
  // of going on with the unblurred picture.
  EXPECT_FALSE(pyramid.build(picture, true, 4, 1.0, false));
  EXPECT_TRUE(pyramid.mLevels.empty());
}

TEST(ImagePyramid, RebuildKeepsOnlyTheSecondBuildAndReusesWorkImages) {
  std::mt19937 rng(ZELKVisionTest::testSeed("RebuildKeepsOnlyTheSecondBuild"));
  ImagePyramid pyramid(3, 0.75);
  ASSERT_TRUE(pyramid.build(ZELKTest::randomGray(80, 60, rng), true, 5, 1.0, false));
  const auto* work = pyramid.mWorkImages.mDoubleImage.data();
  // Keeps the later pointer comparison from passing merely because both pointers are null.
  ASSERT_NE(work, nullptr);
  const GrayImage second = ZELKTest::randomGray(80, 60, rng);
  ASSERT_TRUE(pyramid.build(second, true, 5, 1.0, false));
  // Three, not six: a second build() replaces the levels, unlike BuildImagePyramid, which appends.
  EXPECT_EQ(pyramid.mLevels.size(), 3u);
  EXPECT_EQ(pyramid.mScales.size(), 3u);
  EXPECT_EQ(pyramid.mWorkImages.mDoubleImage.data(), work) << "same size, same intermediate buffer";
  GrayImage blurred;
  ZELKVision::GaussianBlur(second, blurred, 5, 1.0, false);
  EXPECT_TRUE(samePixels(pyramid.mLevels[0], blurred));
}

TEST(BuildImagePyramid, AppendsBehindWhatTheListHolds) {
  const GrayImage picture = GrayImage::createFilled(Size(30, 30), GrayPixel{{5}});
  std::vector<GrayImage> levels(2);
  ASSERT_TRUE(ZELKVision::BuildImagePyramid(picture, levels, 3, 0.5));
  // Two entries held before plus three new ones. The picture itself becomes entry 2, unblurred and
  // shared, followed by sides 15 and 7 (15 * 0.5 = 7.5, fraction dropped).
  ASSERT_EQ(levels.size(), 5u);
  EXPECT_FALSE(levels[0].hasBuffer());
  EXPECT_TRUE(levels[2].sharesBufferWith(picture));
  EXPECT_EQ(levels[3].width(), 15);
  EXPECT_EQ(levels[4].width(), 7);
  std::vector<GrayImage> none;
  EXPECT_FALSE(ZELKVision::BuildImagePyramid(GrayImage(Size(0, 3)), none, 3, 0.5));
  EXPECT_TRUE(none.empty());
}

}  // namespace
