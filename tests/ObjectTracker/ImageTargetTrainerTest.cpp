// ImageTargetTrainer: configuration, adaptive padding, trackability score,
// target geometry, keypoint normalisation and whole training runs on pictures
// made by the test.
#include "ObjectTracker/Trainer/Image/ImageTargetTrainer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Image/ImageIO.h"
#include "Image/ImagePyramid.h"
#include "ObjectTracker/Target/TargetFileNames.h"
#include "support/GLDriverPin.h"  // one test renders synthetic views
#include "TargetTrainer.h"
#include "support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;
using ZELKSDK::CameraCalibration;
using ZELKSDK::ImageTargetDetectableData;
using ZELKSDK::ImageTargetTrainer;
using ZELKSDK::TargetGeometry;
using ZELKSDK::TargetKeypoint;
using ZELKSDK::TrainerConfig;
using ZELKVision::GrayImage;
using ZELKVision::GrayPixel;
using ZELKVision::KeyPoint;
using ZELKVision::Point2i;
using ZELKVision::Size;

// The focal lengths that defaultTrainingCalibration() is expected to hold, in pixels. Tests use
// them to compute reference values without asking the trainer; one set-up test checks that the two
// agree.
constexpr double kFx = 321.21015433728;
constexpr double kFy = 320.029337062024;

CameraCalibration trainingCalibration() { return ZELKSDK::defaultTrainingCalibration(); }

// Only the physical size is changed. A size of 1 x 1 is the same as giving none, which selects a
// different geometry in the trainer.
TrainerConfig configWithSize(double width, double height) {
  TrainerConfig config;
  config.mObjectPhysicalWidth.mValue = width;
  config.mObjectPhysicalHeight.mValue = height;
  return config;
}

fs::path tempDir() { return ZELKTest::testScratchDirectory("ImageTargetTrainerTest"); }

// Random grey blocks: sharp edges and corners everywhere, reproducible.
GrayImage blockPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed, std::int32_t block = 7) {
  GrayImage image(Size(width, height));
  // The engine's sequence is fixed by its seed, but the distribution may map it differently in
  // another standard library. Tests therefore compare with results computed in the same run, not
  // with stored pixel values.
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> value(0, 255);
  // Rounds up, so a last block that is cut off still has an entry: 640 pixels with block 7 give
  // 646 / 7 = 92 columns, the last one 3 pixels wide.
  const std::int32_t bw = (static_cast<std::int32_t>(width) + block - 1) / block;
  const std::int32_t bh = (static_cast<std::int32_t>(height) + block - 1) / block;
  std::vector<std::uint8_t> blocks(static_cast<std::size_t>(bw) * bh);
  for (auto& b : blocks) b = static_cast<std::uint8_t>(value(engine));
  for (std::int32_t y = 0; y < image.mHeight; ++y) {
    for (std::int32_t x = 0; x < image.mWidth; ++x) {
      image.at(x, y)[0] = blocks[static_cast<std::size_t>(y / block) * bw + static_cast<std::size_t>(x / block)];
    }
  }
  return image;
}

// Blur and resizing leave the inside of a single-valued picture unchanged and it has no corners,
// so tests use it where only size, placement or brightness matters.
GrayImage flatPicture(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
  return GrayImage::createFilled(Size(width, height), GrayPixel{value});
}

// The extension picks the writer: .pgm goes to the PGM writer, others to the general one. The path
// is returned so that calls can be nested. EXPECT is needed here because ASSERT works only in
// functions returning void.
fs::path writePicture(const GrayImage& image, const fs::path& path) {
  const bool ok = path.extension() == ".pgm" ? ZELKVision::SavePGMFile(image, path.string())
                                             : ZELKVision::SaveGrayImageFile(image, path.string());
  EXPECT_TRUE(ok) << path;
  return path;
}

// Compares through pixel access, so two images with different row steps in memory can still be
// equal. Images of different size are unequal.
bool sameBytes(const GrayImage& a, const GrayImage& b) {
  if (a.mWidth != b.mWidth || a.mHeight != b.mHeight) return false;
  for (std::int32_t y = 0; y < a.mHeight; ++y) {
    for (std::int32_t x = 0; x < a.mWidth; ++x) {
      if (a.at(x, y) != b.at(x, y)) return false;
    }
  }
  return true;
}

// Returns null for an unknown name. The trainer keeps ownership, so the pointer must not outlive
// the trainer or the entry.
const ImageTargetDetectableData* record(const ImageTargetTrainer& trainer, const std::string& name) {
  const auto found = trainer.mTargets.find(name);
  return found == trainer.mTargets.end() ? nullptr : found->second.get();
}

// The forward lens model of the system, written out here as the oracle of
// undistortion.
Eigen::Vector2d distort(const Eigen::Vector2d& u, const ZELKSDK::DistortionCoefficients& d) {
  // Works on normalised coordinates, not pixels. Coefficients 0, 1 and 4 scale the second, fourth
  // and sixth power of the radius, while 2 and 3 are the tangential ones.
  const double x = u.x();
  const double y = u.y();
  const double r2 = x * x + y * y;
  const double radial = 1.0 + d(0) * r2 + d(1) * r2 * r2 + d(4) * r2 * r2 * r2;
  return Eigen::Vector2d(x * radial + d(3) * (r2 + 2.0 * x * x) + d(2) * x * y,
                         y * radial + d(2) * (r2 + 2.0 * y * y) + d(3) * x * y);
}

// ---- set-up ---------------------------------------------------------------------

TEST(ImageTargetTrainerSetupTest, ReadsTheConfigurationIntoItsWorkingFields) {
  TrainerConfig config;
  config.mImagePyramidLevel.mValue = 264;  // only its low 8 bits count
  const ImageTargetTrainer trainer(config, trainingCalibration());
  EXPECT_EQ(trainer.mTrainingWidth, 640u);
  EXPECT_EQ(trainer.mTrainingHeight, 480u);
  // 264 is 256 + 8, so keeping the low 8 bits leaves 8.
  EXPECT_EQ(trainer.mPyramidLevels, 8);
  EXPECT_EQ(trainer.mPyramidRatio, config.mImagePyramidResizeRatio.mValue);
  // Padding, detector, records and score belong to a training run. They must be in their initial
  // state until train() has been called.
  EXPECT_EQ(trainer.mPaddingMode, ImageTargetTrainer::kPaddingNotAssigned);
  EXPECT_EQ(trainer.mPaddingOffset, Point2i(0, 0));
  EXPECT_FALSE(trainer.mDetector);
  EXPECT_TRUE(trainer.mTargets.empty());
  EXPECT_EQ(trainer.mTrackabilityScore, 0.0f);

  const auto& image = trainer.mImageDetectorConfig;
  // 4000 features on a grid of 3 x 4 are the numbers behind the score tests, which expect 4000 /
  // 12 points per cell.
  EXPECT_EQ(image.nFeatures, 4000u);
  EXPECT_EQ(image.threshold, 20);
  EXPECT_EQ(image.gridRows, 3);
  EXPECT_EQ(image.gridCols, 4);
  // Not taken from the configuration: the initial values stay.
  EXPECT_FALSE(image.unusedFlag);
  EXPECT_TRUE(image.computeDescriptors);
  EXPECT_TRUE(image.adaptiveThreshold);
  EXPECT_TRUE(image.precomputeRotations);
  EXPECT_EQ(image.minThreshold, 3);
  EXPECT_EQ(image.thresholdIterations, 3);
  EXPECT_EQ(image.minDistance, 4);
  EXPECT_EQ(image.numThreads, 4);

  const auto& mvg = trainer.mMVGDetectorConfig;
  EXPECT_EQ(mvg.nFeatures, 2000u);
  EXPECT_EQ(mvg.threshold, 65);
  EXPECT_EQ(mvg.minDistance, 5);
  EXPECT_EQ(mvg.gridRows, 6);
  EXPECT_EQ(mvg.gridCols, 8);
  EXPECT_EQ(mvg.minThreshold, 3);
  EXPECT_EQ(trainer.mMVGPyramidLevels, 3);
  EXPECT_EQ(trainer.mMVGPyramidRatio, config.mMVGTrainerExtractorPyramidRatio.mValue);
}

// The signed -1 becomes the largest 64-bit value, 2^64 - 1. Going through an unsigned 32-bit value
// first would give 4294967295 and fail.
TEST(ImageTargetTrainerSetupTest, NegativeFeatureCountIsWidenedWithItsSign) {
  TrainerConfig config;
  config.mImageFASTNumber.mValue = -1;
  const ImageTargetTrainer trainer(config, trainingCalibration());
  EXPECT_EQ(trainer.mImageDetectorConfig.nFeatures, std::numeric_limits<std::uint64_t>::max());
}

// The comparison with 1.0 is exact and covers both sides: one differing side is enough.
// 1.0000000000000002 is the next double above 1 and already counts as given, and so does a NaN,
// which is unequal to everything.
TEST(ImageTargetTrainerSetupTest, PhysicalSizeStateMarksAnyNonDefaultSize) {
  struct Case {
    double width;
    double height;
    std::int32_t state;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : {Case{1.0, 1.0, 0}, Case{1.0, 0.5, 1}, Case{0.4, 1.0, 1}, Case{nan, 1.0, 1},
                        Case{1.0, nan, 1}, Case{1.0000000000000002, 1.0, 1}}) {
    const ImageTargetTrainer trainer(configWithSize(c.width, c.height), trainingCalibration());
    EXPECT_EQ(trainer.mPhysicalSizeState, c.state) << c.width << " x " << c.height;
  }
}

TEST(ImageTargetTrainerSetupTest, TakesOverTheCalibrationWithItsDistortion) {
  CameraCalibration calibration = trainingCalibration();
  ZELKSDK::DistortionCoefficients d;
  d << 0.1, 0.01, 0.001, 0.002, 0.0001;
  // Assigned directly and not through setDistortion(), so the inverse terms of this calibration do
  // not belong to its coefficients. The trainer has to derive its own.
  calibration.mDistortion = d;  // inverse terms deliberately stale
  calibration.mUseUndistortionMap = true;
  const ImageTargetTrainer trainer(TrainerConfig(), calibration);
  EXPECT_EQ(trainer.mCamera.mResolution, Eigen::Vector2i(640, 480));
  EXPECT_EQ(trainer.mCamera.mFocalLength, Eigen::Vector2d(kFx, kFy));
  EXPECT_EQ(trainer.mCamera.mPrincipalPoint, Eigen::Vector2d(320.0, 240.0));
  EXPECT_EQ(trainer.mCamera.mIntrinsics, calibration.mIntrinsics);
  EXPECT_EQ(trainer.mCamera.mDistortion, d);
  // The terms follow from the first two coefficients: -0.1 for the first and 3 * 0.01 - 0.01 =
  // 0.02 for the second, with the third left at zero. The stale values passed in would fail here.
  EXPECT_DOUBLE_EQ(trainer.mCamera.mInverseRadialTerms(0), -0.1);
  EXPECT_DOUBLE_EQ(trainer.mCamera.mInverseRadialTerms(1), 3.0 * 0.1 * 0.1 - 0.01);
  EXPECT_EQ(trainer.mCamera.mInverseRadialTerms(2), 0.0);
  // The flag was set in the calibration handed over, yet the trainer's own copy must have it
  // cleared.
  EXPECT_FALSE(trainer.mCamera.mUseUndistortionMap);
}

// ---- adaptive padding ---------------------------------------------------------

struct PaddingCase {
  std::uint32_t width;
  std::uint32_t height;
  Point2i offset;
  // Size of the scaled picture on the 640 x 480 canvas, after dropping fractions of a pixel;
  // offset is its left-top corner.
  Size region;
  std::int32_t mode;
};

class ImageTargetTrainerPaddingTest : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(ImageTargetTrainerPaddingTest, PlacesThePictureInsideBars) {
  const PaddingCase& c = GetParam();
  const ImageTargetTrainer trainer(TrainerConfig(), trainingCalibration());
  // A flat picture stays flat under any resize, so the region shows exactly
  // where the picture went.
  const GrayImage picture = flatPicture(c.width, c.height, 200);
  GrayImage padded;
  // -7 is neither a valid offset nor a mode, so an output that was never assigned shows.
  Point2i offset(-7, -7);
  std::int32_t mode = -7;
  ASSERT_TRUE(trainer.fitImageToTargetAspect(picture, padded, offset, mode));
  EXPECT_EQ(offset, c.offset);
  EXPECT_EQ(mode, c.mode);
  ASSERT_EQ(padded.size(), Size(640, 480));
  // Signed 64-bit values keep the sums of signed offsets and unsigned sizes free of wrap-around.
  const std::int64_t x0 = c.offset.x;
  const std::int64_t y0 = c.offset.y;
  const std::int64_t x1 = x0 + c.region.width;
  const std::int64_t y1 = y0 + c.region.height;
  std::int64_t wrong = 0;
  for (std::int32_t y = 0; y < padded.mHeight; ++y) {
    for (std::int32_t x = 0; x < padded.mWidth; ++x) {
      const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      // Inside the region each pixel must be exactly 200 and outside exactly 0. Picture and bars
      // are thus checked in one pass, including the border pixels.
      if (padded.at(x, y)[0] != (inside ? 200 : 0)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The scale is the smaller of 640 / width and 480 / height, the scaled size is cut to whole
// pixels, and the offset is half the remaining space, rounded down. For 999 x 800 the scale is
// 0.6, the width 599.4 becomes 599, and the 41 free columns give the offset 20. The mode follows
// from the offset, which is why 640 x 479 counts as unpadded.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageTargetTrainerPaddingTest,
    ::testing::Values(
        // Same aspect as the canvas: fits on its width, scale 0.5.
        PaddingCase{1280, 960, Point2i(0, 0), Size(640, 480), ImageTargetTrainer::kPaddingNone},
        // Square: fits on its height, bars left and right.
        PaddingCase{480, 480, Point2i(80, 0), Size(480, 480), ImageTargetTrainer::kPaddingLeftRight},
        // 1.25 < 4/3: fits on its height with scale 0.6.
        PaddingCase{1000, 800, Point2i(20, 0), Size(600, 480), ImageTargetTrainer::kPaddingLeftRight},
        // 2:1 fits on its width with scale 0.32.
        PaddingCase{2000, 1000, Point2i(0, 80), Size(640, 320), ImageTargetTrainer::kPaddingTopBottom},
        // An odd total padding (41) leaves its extra pixel on the right.
        PaddingCase{999, 800, Point2i(20, 0), Size(599, 480), ImageTargetTrainer::kPaddingLeftRight},
        // A total padding of one pixel: offset 0, no padding, one row short.
        PaddingCase{640, 479, Point2i(0, 0), Size(640, 479), ImageTargetTrainer::kPaddingNone},
        // Portrait: fits on its height.
        PaddingCase{480, 640, Point2i(140, 0), Size(360, 480), ImageTargetTrainer::kPaddingLeftRight},
        // A single pixel becomes a centred square.
        PaddingCase{1, 1, Point2i(80, 0), Size(480, 480), ImageTargetTrainer::kPaddingLeftRight}));

// An empty picture is refused before any output is touched; the three odd starting values make a
// partial write visible.
TEST(ImageTargetTrainerPaddingFailureTest, EmptyPictureLeavesTheOutputsAlone) {
  const ImageTargetTrainer trainer(TrainerConfig(), trainingCalibration());
  GrayImage padded = flatPicture(3, 3, 9);
  Point2i offset(5, 6);
  std::int32_t mode = 7;
  EXPECT_FALSE(trainer.fitImageToTargetAspect(GrayImage(), padded, offset, mode));
  EXPECT_EQ(padded.size(), Size(3, 3));
  EXPECT_EQ(offset, Point2i(5, 6));
  EXPECT_EQ(mode, 7);
}

// Differs from the empty picture: offset and mode are already assigned when the resize fails, and
// only the image keeps its old content. A caller must look at the result before using them.
TEST(ImageTargetTrainerPaddingFailureTest, FailedResizeKeepsThePaddedImageButGivesTheFit) {
  // 2000 x 1 fits on its width at scale 0.32: floor(0.32 x 1) = 0 rows, so
  // the whole height is padding (offset 240, bars top and bottom) and the
  // resize into a region without rows fails.
  const ImageTargetTrainer trainer(TrainerConfig(), trainingCalibration());
  GrayImage padded = flatPicture(3, 3, 9);
  Point2i offset(5, 6);
  std::int32_t mode = 7;
  EXPECT_FALSE(trainer.fitImageToTargetAspect(flatPicture(2000, 1, 10), padded, offset, mode));
  EXPECT_EQ(padded.size(), Size(3, 3));
  EXPECT_EQ(padded.at(1, 1)[0], 9);
  EXPECT_EQ(offset, Point2i(0, 480 >> 1));
  EXPECT_EQ(mode, ImageTargetTrainer::kPaddingTopBottom);
}

struct CornerCase {
  std::int32_t mode;
  Point2i offset;
  bool result;
  Eigen::Vector2d corners[4];
};

// Corners run clockwise from the left-top one, in pixels that still belong to the picture. With 80
// columns of bar on each side the last picture column is 639 - 80 = 559, and with 80 rows the last
// row is 479 - 80 = 399.
TEST(ImageTargetTrainerCornersTest, ImageCornersFollowThePaddingMode) {
  const CornerCase cases[] = {
      {ImageTargetTrainer::kPaddingLeftRight, Point2i(80, 0), true, {{80, 0}, {559, 0}, {559, 479}, {80, 479}}},
      {ImageTargetTrainer::kPaddingTopBottom, Point2i(0, 80), true, {{0, 80}, {639, 80}, {639, 399}, {0, 399}}},
      {ImageTargetTrainer::kPaddingNone, Point2i(0, 0), true, {{0, 0}, {639, 0}, {639, 479}, {0, 479}}},
      // Unassigned: refused, but the lists are filled without the shift.
      {ImageTargetTrainer::kPaddingNotAssigned, Point2i(80, 0), false, {{0, 0}, {639, 0}, {639, 479}, {0, 479}}},
  };
  TargetGeometry geometry;
  geometry.mLeftTopObjPoint = Eigen::Vector2d(-0.2, -0.15);
  geometry.mRightBottomObjPoint = Eigen::Vector2d(0.2, 0.15);
  geometry.mFactorFromImageToPhysics = Eigen::Vector2d(2.0, 4.0);
  for (const CornerCase& c : cases) {
    ImageTargetTrainer trainer(TrainerConfig(), trainingCalibration());
    trainer.mPaddingMode = c.mode;
    // Both lists start with nine entries, so the size checks show that old content is replaced and
    // not added to.
    std::vector<Eigen::Vector3d> object(9);
    std::vector<Eigen::Vector2d> image(9);
    EXPECT_EQ(trainer.getPaddedTargetCorners(geometry, c.offset, object, image), c.result) << c.mode;
    ASSERT_EQ(image.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(image[i], c.corners[i]) << "mode " << c.mode << " corner " << i;
    ASSERT_EQ(object.size(), 4u);
    // The object corners are the geometry's corners divided by its factor, here -0.2 / 2 = -0.1
    // and -0.15 / 4 = -0.0375, with z = 0. They are the same for each padding mode; only the image
    // corners shift.
    EXPECT_EQ(object[0], Eigen::Vector3d(-0.1, -0.0375, 0.0));
    EXPECT_EQ(object[1], Eigen::Vector3d(0.1, -0.0375, 0.0));
    EXPECT_EQ(object[2], Eigen::Vector3d(0.1, 0.0375, 0.0));
    EXPECT_EQ(object[3], Eigen::Vector3d(-0.1, 0.0375, 0.0));
  }
}

// ---- trackability score ---------------------------------------------------------

std::vector<KeyPoint> cluster(double x, double y, std::size_t count) {
  // Only the position is set. The copies lie on one spot, so a cluster falls into exactly one
  // cell.
  KeyPoint k;
  k.position = Eigen::Vector2d(x, y);
  return std::vector<KeyPoint>(count, k);
}

// The score is the mean over the cells of min(count / expected, 1). Points crowded into one cell
// therefore cannot make up for empty ones: 5000 points in a single cell give no more than 334 do.
TEST(ImageTargetTrainerScoreTest, EachCellCountsUpToTheExpectedShare) {
  const ImageTargetTrainer trainer(TrainerConfig(), trainingCalibration());
  // 4000 features over 12 cells, as a float division.
  const float expected = 4000.0f / 12.0f;
  // Fixes the float rounding, because the expectations below compare for exact equality.
  ASSERT_EQ(expected, 333.33334f);

  EXPECT_EQ(trainer.computeTrackabilityScore({}), 0.0f);
  // One cell partly filled: 100 / expected of one twelfth.
  EXPECT_EQ(trainer.computeTrackabilityScore(cluster(20.0, 20.0, 100)), (100.0f / expected) / 12.0f);
  // 333 points stay just short of a full cell, 334 fill it, more count no more.
  EXPECT_LT(trainer.computeTrackabilityScore(cluster(20.0, 20.0, 333)), 1.0f / 12.0f);
  // 334 is the first whole number above 333.33334, so it is the smallest count that fills a cell.
  EXPECT_EQ(trainer.computeTrackabilityScore(cluster(20.0, 20.0, 334)), 1.0f / 12.0f);
  EXPECT_EQ(trainer.computeTrackabilityScore(cluster(20.0, 20.0, 5000)), 1.0f / 12.0f);

  // Every cell full: the score is 1.  Cell centres of the 610 x 450 grid.
  std::vector<KeyPoint> all;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      // A border of 15 pixels on each side leaves 610 x 450, so a cell is 152.5 wide and 150 high.
      // The first centre is (91.25, 90).
      const auto c = cluster(15.0 + (col + 0.5) * 152.5, 15.0 + (row + 0.5) * 150.0, 334);
      all.insert(all.end(), c.begin(), c.end());
    }
  }
  EXPECT_EQ(trainer.computeTrackabilityScore(all), 1.0f);
}

TEST(ImageTargetTrainerScoreTest, PositionsMapToCellsByTruncationAndClamping) {
  // Two full clusters fill one cell when they fall into the same one, two
  // cells otherwise.
  struct Case {
    Eigen::Vector2d a;
    Eigen::Vector2d b;
    // True when both clusters must share a cell, which then scores 1 / 12; in separate cells they
    // score 2 / 12.
    bool sameCell;
  };
  // Column is (x - 15) / 152.5 and row is (y - 15) / 150, both cut to whole numbers. x = 167.4
  // gives 0.999 and stays in column 0, while 167.5 gives exactly 1. Positions outside the grid are
  // moved to the nearest cell and not dropped: (5000, 2) counts for column 3, row 0.
  const Case cases[] = {
      {{167.4, 20.0}, {20.0, 20.0}, true},    // column boundary at 15 + 610 / 4 = 167.5
      {{167.5, 20.0}, {20.0, 20.0}, false},
      {{20.0, 164.9}, {20.0, 20.0}, true},    // row boundary at 15 + 450 / 3 = 165
      {{20.0, 165.0}, {20.0, 20.0}, false},
      {{0.0, 0.0}, {20.0, 20.0}, true},       // inside the border: clamped to cell 0
      {{-50.0, -3.0}, {20.0, 20.0}, true},
      {{639.0, 479.0}, {600.0, 400.0}, true}, // beyond the grid: clamped to the last cell
      {{5000.0, 2.0}, {600.0, 20.0}, true},
  };
  const ImageTargetTrainer trainer(TrainerConfig(), trainingCalibration());
  for (const Case& c : cases) {
    // 334 points fill a cell on their own, so a second cluster in the same cell adds nothing to
    // the score.
    std::vector<KeyPoint> points = cluster(c.a.x(), c.a.y(), 334);
    const auto more = cluster(c.b.x(), c.b.y(), 334);
    points.insert(points.end(), more.begin(), more.end());
    EXPECT_EQ(trainer.computeTrackabilityScore(points), (c.sameCell ? 1.0f : 2.0f) / 12.0f)
        << c.a.transpose() << " / " << c.b.transpose();
  }
}

// Without columns there are no cells and nothing to divide the feature count by. The result has to
// be a plain 0, not a NaN or an infinity.
TEST(ImageTargetTrainerScoreTest, EmptyGridScoresZero) {
  TrainerConfig config;
  config.mImageGridCol.mValue = 0;
  const ImageTargetTrainer trainer(config, trainingCalibration());
  EXPECT_EQ(trainer.computeTrackabilityScore(cluster(100.0, 100.0, 50)), 0.0f);
}

// ---- geometry and normalisation --------------------------------------------------

TEST(ImageTargetTrainerGeometryTest, GivenPhysicalSizeWithoutPadding) {
  const ImageTargetTrainer trainer(configWithSize(0.4, 0.3), trainingCalibration());
  TargetGeometry g;
  // The arguments are the output, the physical size, the canvas size and the padding offset on one
  // side.
  trainer.computeTargetGeometry(g, Eigen::Vector2d(0.4, 0.3), Eigen::Vector2d(640, 480), Eigen::Vector2d(0, 0));
  EXPECT_EQ(g.mCenter, Eigen::Vector2d(0.0, 0.0));
  // The factor turns normalised camera coordinates into object units. The picture spans 639 pixel
  // steps, from column 0 to column 639, or 639 / kFx in normalised width; dividing 0.4 by that
  // gives 0.4 * kFx / 639.
  EXPECT_NEAR(g.mFactorFromImageToPhysics.x(), 0.4 * kFx / 639.0, 1e-14);
  EXPECT_NEAR(g.mFactorFromImageToPhysics.y(), 0.3 * kFy / 479.0, 1e-14);
  // The corners are not symmetric, because the centre 320 is not halfway between 0 and 639: the
  // left one is at about -0.20031 and the right one at 0.19969. Their distance is still 0.4.
  EXPECT_NEAR(g.mLeftTopObjPoint.x(), -320.0 * 0.4 / 639.0, 1e-14);
  EXPECT_NEAR(g.mLeftTopObjPoint.y(), -240.0 * 0.3 / 479.0, 1e-14);
  EXPECT_NEAR(g.mRightBottomObjPoint.x(), 319.0 * 0.4 / 639.0, 1e-14);
  EXPECT_NEAR(g.mRightBottomObjPoint.y(), 239.0 * 0.3 / 479.0, 1e-14);
  // The extent between the two object corners is the physical size.
  EXPECT_NEAR(g.mRightBottomObjPoint.x() - g.mLeftTopObjPoint.x(), 0.4, 1e-14);
  EXPECT_NEAR(g.mRightBottomObjPoint.y() - g.mLeftTopObjPoint.y(), 0.3, 1e-14);
}

TEST(ImageTargetTrainerGeometryTest, DefaultSizeUsesWidthOneAndThePictureAspect) {
  // Physical size 1 x 1 (not given): the extent is (1, picture h / w), here
  // the 480 x 480 picture inside bars of 80 pixels.
  const ImageTargetTrainer trainer(TrainerConfig(), trainingCalibration());
  TargetGeometry g;
  // The 7 x 9 passed here must have no effect, since the trainer was configured without a physical
  // size.
  trainer.computeTargetGeometry(g, Eigen::Vector2d(7.0, 9.0), Eigen::Vector2d(640, 480), Eigen::Vector2d(80, 0));
  EXPECT_EQ(g.mCenter, Eigen::Vector2d(0.0, 0.0));
  // The picture covers columns 80 to 559, which are 479 steps, so the padding is left out of the
  // extent.
  EXPECT_NEAR(g.mFactorFromImageToPhysics.x(), kFx / 479.0, 1e-12);
  EXPECT_NEAR(g.mFactorFromImageToPhysics.y(), kFy / 479.0, 1e-12);
  EXPECT_NEAR(g.mLeftTopObjPoint.x(), -240.0 / 479.0, 1e-14);
  EXPECT_NEAR(g.mRightBottomObjPoint.x(), 239.0 / 479.0, 1e-14);
  EXPECT_NEAR(g.mRightBottomObjPoint.y() - g.mLeftTopObjPoint.y(), 1.0, 1e-14);
}

TEST(ImageTargetTrainerGeometryTest, NormalisesAKnownPointWithoutDistortion) {
  const ImageTargetTrainer trainer(configWithSize(0.4, 0.3), trainingCalibration());
  TargetGeometry g;
  trainer.computeTargetGeometry(g, Eigen::Vector2d(0.4, 0.3), Eigen::Vector2d(640, 480), Eigen::Vector2d(0, 0));
  ImageTargetDetectableData data;
  TargetKeypoint k;
  k.mImagePoint = Eigen::Vector2d(400.0, 300.0);
  // normalizeKeypoints() has to start from mImagePoint. This different value would move the result
  // if the detected point were used instead.
  k.mDetectedPoint = Eigen::Vector2d(1.0, 2.0);  // not the one that counts
  data.mKeypoints = {k, k};
  // The second keypoint is a copy moved to the canvas corner, where the result can be compared
  // with the geometry's own corner.
  data.mKeypoints[1].mImagePoint = Eigen::Vector2d(0.0, 0.0);
  trainer.normalizeKeypoints(g, data);
  // 80 pixels right of the centre of a 639-pixel wide 0.4 m target.
  EXPECT_NEAR(data.mKeypoints[0].mObjectPoint.x(), 80.0 * 0.4 / 639.0, 1e-14);
  EXPECT_NEAR(data.mKeypoints[0].mObjectPoint.y(), 60.0 * 0.3 / 479.0, 1e-14);
  // The left-top pixel lands on the left-top object point.
  EXPECT_NEAR(data.mKeypoints[1].mObjectPoint.x(), g.mLeftTopObjPoint.x(), 1e-15);
  EXPECT_NEAR(data.mKeypoints[1].mObjectPoint.y(), g.mLeftTopObjPoint.y(), 1e-15);
}

TEST(ImageTargetTrainerGeometryTest, NormalisationInvertsTheLensDistortion) {
  CameraCalibration calibration = trainingCalibration();
  ZELKSDK::DistortionCoefficients d;
  d << -0.2, 0.05, 0.001, -0.002, 0.0;
  // setDistortion() is used and not a plain assignment, in contrast to the set-up test that hands
  // over stale inverse terms.
  calibration.setDistortion(d);
  const ImageTargetTrainer trainer(configWithSize(0.4, 0.3), calibration);
  TargetGeometry g;
  trainer.computeTargetGeometry(g, Eigen::Vector2d(0.4, 0.3), Eigen::Vector2d(640, 480), Eigen::Vector2d(0, 0));
  ImageTargetDetectableData data;
  data.mKeypoints.resize(1);
  // Lies 200 columns and 150 rows from the principal point, far enough out for the lens terms to
  // matter.
  const Eigen::Vector2d pixel(520.0, 90.0);
  data.mKeypoints[0].mImagePoint = pixel;
  trainer.normalizeKeypoints(g, data);
  // Back from object units to the undistorted point, then through the
  // forward model: it must land on the pixel's normalised position.
  const Eigen::Vector2d u =
      data.mKeypoints[0].mObjectPoint.cwiseQuotient(g.mFactorFromImageToPhysics) + g.mCenter;
  // The distorted position that the pixel stands for: its distance from the principal point over
  // the focal length. The undistorted point, sent through the forward model, must come back to it.
  const Eigen::Vector2d n((pixel.x() - 320.0) / kFx, (pixel.y() - 240.0) / kFy);
  const Eigen::Vector2d back = distort(u, d);
  EXPECT_NEAR(back.x(), n.x(), 1e-8);
  EXPECT_NEAR(back.y(), n.y(), 1e-8);
  // Distortion really moved it (the test would be empty otherwise).
  EXPECT_GT((u - n).norm(), 1e-3);
  // The corners went through the same inversion.
  const Eigen::Vector2d tl = g.mLeftTopObjPoint.cwiseQuotient(g.mFactorFromImageToPhysics) + g.mCenter;
  // The left-top corner is pixel (0, 0), which is 320 columns and 240 rows away from the principal
  // point.
  EXPECT_NEAR(distort(tl, d).x(), -320.0 / kFx, 1e-8);
  EXPECT_NEAR(distort(tl, d).y(), -240.0 / kFy, 1e-8);
}

// ---- training runs ---------------------------------------------------------------------

// The test's own quarter turn clockwise: turned (x, y) = old (y, oldHeight - 1 - x).
GrayImage turnClockwise(const GrayImage& src) {
  // Width and height change places. The old bottom-left pixel (0, oldHeight - 1) becomes the new
  // pixel (0, 0).
  GrayImage out(Size(static_cast<std::uint32_t>(src.mHeight), static_cast<std::uint32_t>(src.mWidth)));
  for (std::int32_t y = 0; y < out.mHeight; ++y) {
    for (std::int32_t x = 0; x < out.mWidth; ++x) out.at(x, y) = src.at(y, src.mHeight - 1 - x);
  }
  return out;
}

// Columns [x0, x1) and rows [y0, y1) of the image are all 0.
bool zeroBand(const GrayImage& image, std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1) {
  // The end columns and rows are excluded. A band without pixels counts as zero, so callers must
  // pass a real range, and the range must lie inside the image.
  for (std::int32_t y = y0; y < y1; ++y) {
    for (std::int32_t x = x0; x < x1; ++x) {
      if (image.at(x, y)[0] != 0) return false;
    }
  }
  return true;
}

// The record holds one keypoint per (detected keypoint, descriptor) pair, in
// the detector's order, each normalised with the undistorted (here: plainly
// normalised) level-0 position.
// With synthesisAppends the record may hold further keypoints after the
// detector's (those of the synthetic views).
void expectRecordFollowsDetector(const ImageTargetTrainer& trainer, const ImageTargetDetectableData& data,
                                 bool synthesisAppends = false) {
  // Call it only after a successful run, with the default focal lengths and without lens
  // distortion, since the expected object points are computed without undoing any.
  ASSERT_TRUE(trainer.mDetector);
  // Runs on across keypoints and descriptors. A keypoint with three descriptors takes three places
  // in the record, one after the other.
  std::size_t index = 0;
  for (const KeyPoint& k : trainer.mDetector->mKeyPoints) {
    ASSERT_FALSE(k.descriptors.empty());
    for (std::size_t j = 0; j < k.descriptors.size(); ++j, ++index) {
      ASSERT_LT(index, data.mKeypoints.size());
      const TargetKeypoint& t = data.mKeypoints[index];
      EXPECT_EQ(t.mImagePoint, k.levelZeroPosition);
      EXPECT_EQ(t.mDetectedPoint, k.position);
      EXPECT_EQ(t.mScore, static_cast<float>(k.score));
      // The level stored in the record is the position of the descriptor within its keypoint, and
      // it starts again at 0 for each keypoint.
      EXPECT_EQ(t.mLevel, static_cast<std::int32_t>(j));
      EXPECT_EQ(t.mDescriptor, k.descriptors[j].bytes);
      const Eigen::Vector2d n((t.mImagePoint.x() - 320.0) / kFx, (t.mImagePoint.y() - 240.0) / kFy);
      // Undoes nothing but the camera: the normalised position is taken relative to the target
      // centre and scaled to object units, with the values stored in the record itself.
      const Eigen::Vector2d expected = (n - data.mTargetCenter).cwiseProduct(data.mFactorFromImageToPhysics);
      EXPECT_NEAR(t.mObjectPoint.x(), expected.x(), 1e-12);
      EXPECT_NEAR(t.mObjectPoint.y(), expected.y(), 1e-12);
    }
  }
  if (synthesisAppends) {
    EXPECT_LE(index, data.mKeypoints.size());
  } else {
    // Without synthetic views the record must end exactly where the detector's list ends, so an
    // extra or repeated keypoint fails here.
    EXPECT_EQ(index, data.mKeypoints.size());
  }
}

// A picture with the canvas's own size and aspect needs neither turning nor bars, so the record
// can be compared directly with the configured size and the full canvas.
TEST(ImageTargetTrainerRunTest, LandscapeWithMatchingPhysicalSize) {
  const fs::path dir = tempDir();
  const GrayImage picture = blockPicture(640, 480, 11);
  const fs::path path = writePicture(picture, dir / "landscape.pgm");
  ImageTargetTrainer trainer(configWithSize(0.4, 0.3), trainingCalibration());
  ASSERT_TRUE(trainer.train(path, "Landscape"));

  EXPECT_EQ(trainer.mPaddingMode, ImageTargetTrainer::kPaddingNone);
  EXPECT_EQ(trainer.mPaddingOffset, Point2i(0, 0));
  EXPECT_EQ(trainer.mPhysicalSizeState, ImageTargetTrainer::kPhysicalSizeGiven);
  const ImageTargetDetectableData* data = record(trainer, "Landscape");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(trainer.mTargets.size(), 1u);
  EXPECT_EQ(data->mTargetName, "Landscape");
  EXPECT_EQ(data->mTargetPhysicalSize, Eigen::Vector2d(0.4, 0.3));

  // The pyramid of the training defaults.
  const Size levels[] = {{640, 480}, {533, 399}, {444, 332}, {369, 276},
                         {307, 229}, {255, 190}, {212, 158}, {176, 131}};
  // The table depends on the default level count and ratio, so changing either default means
  // changing it too.
  ASSERT_EQ(data->mImages.size(), 8u);
  for (std::size_t l = 0; l < 8; ++l) EXPECT_EQ(data->mImages[l].size(), levels[l]) << l;

  // Random blocks leave no cell short of corners.
  EXPECT_GT(trainer.mTrackabilityScore, 0.5f);
  EXPECT_LE(trainer.mTrackabilityScore, 1.0f);
  EXPECT_EQ(trainer.getTrackabilityScore(), trainer.mTrackabilityScore);
  // Recomputing the score from the detector's final keypoints ties the three copies together: the
  // trainer's field, its getter and the record.
  EXPECT_EQ(trainer.mTrackabilityScore, trainer.computeTrackabilityScore(trainer.mDetector->mKeyPoints));
  EXPECT_EQ(data->mTrackabilityScore, trainer.mTrackabilityScore);
  EXPECT_EQ(data->mDetectabilityScore, 0.0f);
  ASSERT_FALSE(data->mKeypoints.empty());

  // Camera at the training resolution with the principal point at the centre.
  const CameraCalibration& camera = data->mCameraCalibration;
  EXPECT_EQ(camera.mResolution, Eigen::Vector2i(640, 480));
  EXPECT_EQ(camera.mPrincipalPoint, Eigen::Vector2d(320.0, 240.0));
  EXPECT_EQ(camera.mFocalLength, Eigen::Vector2d(kFx, kFy));
  EXPECT_EQ(camera.mInverseFocalLength, Eigen::Vector2d(1.0 / kFx, 1.0 / kFy));
  EXPECT_EQ(camera.mIntrinsics(0, 2), 320.0);
  EXPECT_EQ(camera.mIntrinsics(1, 2), 240.0);
  EXPECT_TRUE(camera.mDistortion.isZero(0.0));
  EXPECT_FALSE(camera.mUseUndistortionMap);

  TargetGeometry g;
  // The same call with the run's own inputs must reproduce the stored values bit for bit, hence
  // the exact comparisons that follow.
  trainer.computeTargetGeometry(g, Eigen::Vector2d(0.4, 0.3), Eigen::Vector2d(640, 480), Eigen::Vector2d(0, 0));
  EXPECT_EQ(data->mTargetLeftTopObjPoint, g.mLeftTopObjPoint);
  EXPECT_EQ(data->mTargetRightBottomObjPoint, g.mRightBottomObjPoint);
  EXPECT_EQ(data->mTargetCenter, g.mCenter);
  EXPECT_EQ(data->mFactorFromImageToPhysics, g.mFactorFromImageToPhysics);
  expectRecordFollowsDetector(trainer, *data);

  // The overlay: 0.7 of the (unblurred) picture plus 0.3 of the heat-map.
  const ZELKVision::RGBImage overlay = trainer.getTargetImage(true);
  ASSERT_EQ(overlay.size(), Size(640, 480));
  // The full image is handed out without copying, so it shares its pixels with the trainer's
  // overlay.
  EXPECT_TRUE(overlay.sharesBufferWith(trainer.mHeatmapOverlay));
  ASSERT_EQ(trainer.mHeatmap.size(), Size(640, 480));
  std::int64_t off = 0;
  for (std::int32_t y = 0; y < 480; ++y) {
    for (std::int32_t x = 0; x < 640; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double v = 0.7 * picture.at(x, y)[0] + 0.3 * trainer.mHeatmap.at(x, y)[c];
        // One grey step is allowed for rounding. Deviations are counted and checked once at the
        // end, which avoids up to 921600 separate messages.
        if (std::abs(overlay.at(x, y)[c] - v) > 1.0) ++off;
      }
    }
  }
  EXPECT_EQ(off, 0);
  EXPECT_EQ(trainer.getTargetImage(false).size(), Size(640, 480));
}

// Trains the portrait, and separately a copy turned by the test's own code with its physical size
// swapped by hand. Both runs must agree, which checks the direction of the turn as well as the
// swap.
TEST(ImageTargetTrainerRunTest, PortraitIsTurnedClockwiseWithItsPhysicalSizeSwapped) {
  const fs::path dir = tempDir();
  const GrayImage portrait = blockPicture(480, 640, 23);
  const fs::path portraitPath = writePicture(portrait, dir / "portrait.png");
  const fs::path landscapePath = writePicture(turnClockwise(portrait), dir / "landscape.pgm");

  ImageTargetTrainer turned(configWithSize(0.3, 0.4), trainingCalibration());
  ASSERT_TRUE(turned.train(portraitPath, "P"));
  ImageTargetTrainer reference(configWithSize(0.4, 0.3), trainingCalibration());
  ASSERT_TRUE(reference.train(landscapePath, "P"));

  const ImageTargetDetectableData* a = record(turned, "P");
  const ImageTargetDetectableData* b = record(reference, "P");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(turned.mPaddingMode, ImageTargetTrainer::kPaddingNone);
  ASSERT_FALSE(a->mImages.empty());
  ASSERT_FALSE(b->mImages.empty());
  // Random blocks have no symmetry, so a turn the other way or a mirrored picture would not give
  // equal bytes.
  EXPECT_TRUE(sameBytes(a->mImages[0], b->mImages[0]));
  EXPECT_EQ(a->mKeypoints.size(), b->mKeypoints.size());
  EXPECT_EQ(turned.mTrackabilityScore, reference.mTrackabilityScore);
  // The geometry works on the turned (swapped) size ...
  EXPECT_EQ(a->mFactorFromImageToPhysics, b->mFactorFromImageToPhysics);
  // The long side of 0.4 has become the width, as in the reference run.
  EXPECT_NEAR(a->mTargetRightBottomObjPoint.x() - a->mTargetLeftTopObjPoint.x(), 0.4, 1e-12);
  // ... while the stored physical size is the configured one.
  EXPECT_EQ(a->mTargetPhysicalSize, Eigen::Vector2d(0.3, 0.4));
}

TEST(ImageTargetTrainerRunTest, SquareIsPaddedLeftAndRight) {
  const fs::path dir = tempDir();
  // 480 x 480 already fits the canvas height, so the scale is 1 and the picture covers columns 80
  // to 559.
  const fs::path path = writePicture(blockPicture(480, 480, 5), dir / "square.pgm");
  ImageTargetTrainer trainer(TrainerConfig(), trainingCalibration());
  ASSERT_TRUE(trainer.train(path, "Square"));
  EXPECT_EQ(trainer.mPaddingMode, ImageTargetTrainer::kPaddingLeftRight);
  EXPECT_EQ(trainer.mPaddingOffset, Point2i(80, 0));
  EXPECT_EQ(trainer.mPhysicalSizeState, ImageTargetTrainer::kPhysicalSizeDefault);

  const ImageTargetDetectableData* data = record(trainer, "Square");
  ASSERT_NE(data, nullptr);
  ASSERT_FALSE(data->mImages.empty());
  const GrayImage& level0 = data->mImages[0];
  ASSERT_EQ(level0.size(), Size(640, 480));
  // The 5-tap blur reaches two pixels into the bars, no further.
  EXPECT_TRUE(zeroBand(level0, 0, 78, 0, 480));
  // The picture ends before column 560, and the blur adds two columns, so zeros start at 562.
  EXPECT_TRUE(zeroBand(level0, 562, 640, 0, 480));
  EXPECT_FALSE(zeroBand(level0, 80, 560, 0, 480));

  // The detector keeps the padding plus its own 15 pixels free, so the strong
  // edges between picture and bars yield no keypoint.
  ASSERT_FALSE(data->mKeypoints.empty());
  for (const TargetKeypoint& k : data->mKeypoints) {
    // 95 is the offset 80 plus the 15 pixels kept free, and 545 below is 560 - 15.
    EXPECT_GE(k.mImagePoint.x(), 95.0);
    EXPECT_LE(k.mImagePoint.x(), 545.0);
  }
  // 640 canvas pixels for a picture of 480 pixels and width 1.
  EXPECT_NEAR(data->mTargetPhysicalSize.x(), 640.0 / 480.0, 1e-12);
  EXPECT_EQ(data->mTargetPhysicalSize.y(), 1.0);
  // Without a physical size the picture is 1 wide and as high as its aspect.
  EXPECT_NEAR(data->mTargetRightBottomObjPoint.x() - data->mTargetLeftTopObjPoint.x(), 1.0, 1e-12);
  EXPECT_NEAR(data->mTargetRightBottomObjPoint.y() - data->mTargetLeftTopObjPoint.y(), 1.0, 1e-12);
  expectRecordFollowsDetector(trainer, *data);

  EXPECT_EQ(trainer.getTargetImage(true).size(), Size(640, 480));
  // Without padding the result is cut down to the picture's own 480 columns. Its horizontal offset
  // of 80 marks where that part begins in the full canvas.
  const ZELKVision::RGBImage inner = trainer.getTargetImage(false);
  EXPECT_EQ(inner.size(), Size(480, 480));
  EXPECT_EQ(inner.mOffsetX, 80);
}

TEST(ImageTargetTrainerRunTest, WideIsPaddedTopAndBottom) {
  const fs::path dir = tempDir();
  // Scale 0.5 turns 1280 x 640 into 640 x 320, covering rows 80 to 399. Blocks of 14 pixels become
  // 7 pixels on the canvas, the size used in most of the other runs.
  const fs::path path = writePicture(blockPicture(1280, 640, 8, 14), dir / "wide.pgm");
  ImageTargetTrainer trainer(configWithSize(0.5, 0.25), trainingCalibration());
  ASSERT_TRUE(trainer.train(path, "Wide"));
  EXPECT_EQ(trainer.mPaddingMode, ImageTargetTrainer::kPaddingTopBottom);
  EXPECT_EQ(trainer.mPaddingOffset, Point2i(0, 80));
  const ImageTargetDetectableData* data = record(trainer, "Wide");
  ASSERT_NE(data, nullptr);
  ASSERT_FALSE(data->mImages.empty());
  EXPECT_TRUE(zeroBand(data->mImages[0], 0, 640, 0, 78));
  // The last picture row is 399 and the blur reaches row 401, so the band starts at 402.
  EXPECT_TRUE(zeroBand(data->mImages[0], 0, 640, 402, 480));
  ASSERT_FALSE(data->mKeypoints.empty());
  for (const TargetKeypoint& k : data->mKeypoints) {
    // The limits are the same distances as for the square, now by rows: 80 + 15 = 95 and 400 - 15
    // = 385.
    EXPECT_GE(k.mImagePoint.y(), 95.0);
    EXPECT_LE(k.mImagePoint.y(), 385.0);
  }
  // 480 canvas rows at 0.25 m per 320 picture rows.
  EXPECT_EQ(data->mTargetPhysicalSize.x(), 0.5);
  // 480 * 0.25 / 320 = 0.375. The stored size covers the canvas with its bars, while the object
  // corners checked next cover the picture alone.
  EXPECT_NEAR(data->mTargetPhysicalSize.y(), 0.375, 1e-12);
  EXPECT_NEAR(data->mTargetRightBottomObjPoint.y() - data->mTargetLeftTopObjPoint.y(), 0.25, 1e-12);
  expectRecordFollowsDetector(trainer, *data);
}

struct AspectCase {
  std::uint32_t width;
  std::uint32_t height;
  double physicalWidth;
  double physicalHeight;
  // Whether train() is expected to accept the picture with this physical size.
  bool trains;
};

// The picture's width over height is compared with that of the physical size after turning, and a
// difference above 0.02 is refused. 509 / 500 = 1.018 passes. A NaN passes because comparing it
// with the limit is never true, and 0.4 / 0.0 is infinite and fails.
TEST(ImageTargetTrainerRunTest, AspectTestAgainstThePhysicalSize) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const AspectCase cases[] = {
      {640, 480, 1.0, 1.0, false},    // the default size fits only nearly square pictures
      {500, 500, 1.0, 1.0, true},
      {500, 500, 1.0199, 1.0, true},  // within 0.02
      {500, 500, 1.0201, 1.0, false},
      {509, 500, 1.0, 1.0, true},
      {510, 500, 1.0, 1.0, false},    // 1.02 - 1 in doubles lies just above 0.02
      {480, 640, 0.4, 0.3, false},    // turned, the size would have to be swapped too
      {480, 640, 0.3, 0.4, true},
      {640, 480, nan, 0.3, true},     // not a number passes
      {640, 480, 0.4, 0.0, false},    // an infinite aspect does not
  };
  const fs::path dir = tempDir();
  int index = 0;
  for (const AspectCase& c : cases) {
    const fs::path path = writePicture(flatPicture(c.width, c.height, 90), dir / ("p" + std::to_string(index++) + ".pgm"));
    ImageTargetTrainer trainer(configWithSize(c.physicalWidth, c.physicalHeight), trainingCalibration());
    // The state is default for 1 x 1 and given otherwise. A successful run must leave it as it
    // was, while a refused one replaces it with the mismatch state.
    const std::int32_t stateBefore = trainer.mPhysicalSizeState;
    EXPECT_EQ(trainer.train(path, "A"), c.trains) << c.width << "x" << c.height << " " << c.physicalWidth;
    if (c.trains) {
      EXPECT_EQ(trainer.mPhysicalSizeState, stateBefore);
      EXPECT_NE(record(trainer, "A"), nullptr);
    } else {
      EXPECT_EQ(trainer.mPhysicalSizeState, ImageTargetTrainer::kPhysicalSizeMismatch);
      EXPECT_TRUE(trainer.mTargets.empty());
      // The padding mode was never assigned, so the refusal comes before the picture is fitted to
      // the canvas.
      EXPECT_EQ(trainer.mPaddingMode, ImageTargetTrainer::kPaddingNotAssigned);
    }
  }
}

// A picture without corners is not an error: the run succeeds, and the record holds a full
// pyramid, no keypoints and a score of 0.
TEST(ImageTargetTrainerRunTest, FlatPictureTrainsWithScoreZero) {
  const fs::path dir = tempDir();
  const fs::path path = writePicture(flatPicture(640, 480, 128), dir / "flat.pgm");
  ImageTargetTrainer trainer(configWithSize(0.4, 0.3), trainingCalibration());
  ASSERT_TRUE(trainer.train(path, "Flat"));
  EXPECT_EQ(trainer.mTrackabilityScore, 0.0f);
  const ImageTargetDetectableData* data = record(trainer, "Flat");
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->mKeypoints.empty());
  EXPECT_EQ(data->mImages.size(), 8u);
  EXPECT_EQ(data->mTrackabilityScore, 0.0f);
  // No keypoint, no heat-map.
  EXPECT_FALSE(trainer.mHeatmap.hasBuffer());
  EXPECT_TRUE(trainer.getTargetImage(true).isEmpty());
  // Both forms of the target image depend on the overlay, so callers must be ready for an empty
  // image after a successful run.
  EXPECT_TRUE(trainer.getTargetImage(false).isEmpty());
}

TEST(ImageTargetTrainerRunTest, PicturesThatCannotBeTrainedAnswerFalse) {
  const fs::path dir = tempDir();
  {
    std::ofstream junk(dir / "junk.png", std::ios::binary);
    junk << "certainly not a picture";
  }
  { std::ofstream empty(dir / "empty.pgm", std::ios::binary); }
  {
    // A header that claims ten billion pixels and brings none.
    std::ofstream huge(dir / "huge.pgm", std::ios::binary);
    // The header promises 100000 * 100000 pixels and 64 bytes follow. The run has to end with
    // false, not with an exception from a huge allocation.
    huge << "P5\n100000 100000\n255\n" << std::string(64, 'x');
  }
  // The file itself is valid, but its aspect of 2 is far from the default 1 x 1 size, so this case
  // fails in the aspect test and not while loading.
  writePicture(flatPicture(1, 2, 10), dir / "tall.pgm");  // turned to 2 x 1: aspect 2
  for (const char* name : {"missing.pgm", "missing.png", "junk.png", "empty.pgm", "huge.pgm", "tall.pgm"}) {
    // A new trainer for each name keeps one failure from affecting the next.
    ImageTargetTrainer trainer(TrainerConfig(), trainingCalibration());
    EXPECT_FALSE(trainer.train(dir / name, "X")) << name;
    EXPECT_TRUE(trainer.mTargets.empty()) << name;
  }
  // Of the right physical shape, but less than one canvas row high once
  // fitted: nothing to resize into.
  const fs::path line = writePicture(flatPicture(2000, 1, 10), dir / "line.pgm");
  // 2000 x 1 as physical size passes the aspect test, so the run reaches the resize: 0.32 * 1 row
  // is cut to 0 rows.
  ImageTargetTrainer trainer(configWithSize(2000.0, 1.0), trainingCalibration());
  EXPECT_FALSE(trainer.train(line, "X"));
  EXPECT_TRUE(trainer.mTargets.empty());
  // fitImageToTargetAspect() on its own reports bars at top and bottom for this picture. The
  // trainer's member must still be unassigned after the failed run.
  EXPECT_EQ(trainer.mPaddingMode, ImageTargetTrainer::kPaddingNotAssigned);
}

TEST(ImageTargetTrainerRunTest, TinyAndLargePicturesTrain) {
  const fs::path dir = tempDir();
  {
    // One pixel: padded to a flat square, no corners.
    const fs::path path = writePicture(flatPicture(1, 1, 77), dir / "one.pgm");
    ImageTargetTrainer trainer(TrainerConfig(), trainingCalibration());
    ASSERT_TRUE(trainer.train(path, "One"));
    // The single pixel is scaled by 480 into a 480 x 480 square, which leaves 160 columns, 80 on
    // each side.
    EXPECT_EQ(trainer.mPaddingOffset, Point2i(80, 0));
    EXPECT_EQ(trainer.mTrackabilityScore, 0.0f);
    ASSERT_NE(record(trainer, "One"), nullptr);
  }
  {
    // A portrait sliver of matching physical shape: turned, it is one canvas
    // row high between bars wider than the detector's reach.
    const fs::path path = writePicture(blockPicture(3, 1000, 4, 1), dir / "sliver.pgm");
    // Turned, the picture is 1000 x 3. Scale 0.64 leaves floor(1.92) = 1 row, and the other 479
    // rows give the offset 479 >> 1 = 239.
    ImageTargetTrainer trainer(configWithSize(3.0, 1000.0), trainingCalibration());
    ASSERT_TRUE(trainer.train(path, "Sliver"));
    EXPECT_EQ(trainer.mPaddingMode, ImageTargetTrainer::kPaddingTopBottom);
    EXPECT_EQ(trainer.mPaddingOffset, Point2i(0, 239));
    ASSERT_NE(record(trainer, "Sliver"), nullptr);
    EXPECT_TRUE(record(trainer, "Sliver")->mKeypoints.empty());
  }
  {
    // Scale 0.2 turns the blocks of 35 pixels into blocks of 7, so corners survive the reduction.
    const fs::path path = writePicture(blockPicture(3200, 2400, 3, 35), dir / "large.pgm");
    ImageTargetTrainer trainer(configWithSize(0.4, 0.3), trainingCalibration());
    ASSERT_TRUE(trainer.train(path, "Large"));
    EXPECT_EQ(trainer.mPaddingMode, ImageTargetTrainer::kPaddingNone);
    const ImageTargetDetectableData* data = record(trainer, "Large");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->mImages[0].size(), Size(640, 480));
    EXPECT_FALSE(data->mKeypoints.empty());
  }
}

TEST(ImageTargetTrainerRunTest, BrokenTrainingResolutionAnswersFalse) {
  const fs::path dir = tempDir();
  const fs::path path = writePicture(flatPicture(500, 500, 10), dir / "square.pgm");
  TrainerConfig config;
  // Only a width is given and the height is missing. The square picture passes the aspect test
  // with the default size, so the false answer comes from the resolution.
  config.mImageTrainingResolution.mValue = {640};
  ImageTargetTrainer trainer(config, trainingCalibration());
  EXPECT_FALSE(trainer.train(path, "X"));
  EXPECT_TRUE(trainer.mTargets.empty());
}

TEST(ImageTargetTrainerRunTest, PyramidThatStopsEarlyTrainsWithTheLevelsMade) {
  // Ratio 0.5 with the default 8 levels: the eighth level would be 5 x 3,
  // below the 5-pixel minimum, so the build stops after seven levels and the
  // run goes on with them.
  const fs::path dir = tempDir();
  const fs::path path = writePicture(blockPicture(640, 480, 29), dir / "short.pgm");
  TrainerConfig config = configWithSize(0.4, 0.3);
  config.mImagePyramidResizeRatio.mValue = 0.5;
  // The test needs more levels requested than can be made. A smaller default would let the build
  // finish and leave nothing to check.
  ASSERT_EQ(config.mImagePyramidLevel.mValue, 8);
  ImageTargetTrainer trainer(config, trainingCalibration());
  ASSERT_TRUE(trainer.train(path, "Short"));
  const ImageTargetDetectableData* data = record(trainer, "Short");
  ASSERT_NE(data, nullptr);

  std::vector<Size> expected{Size(640, 480)};
  // Each size is computed from the one before, already cut to whole pixels: 640 x 480, 320 x 240,
  // 160 x 120, 80 x 60, 40 x 30, 20 x 15, 10 x 7. The next would be 5 x 3, and its height ends the
  // loop.
  for (;;) {
    const auto w = static_cast<std::int32_t>(static_cast<double>(expected.back().width) * 0.5);
    const auto h = static_cast<std::int32_t>(static_cast<double>(expected.back().height) * 0.5);
    if (w < 5 || h < 5) break;
    expected.emplace_back(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  }
  ASSERT_EQ(expected.size(), 7u);
  // The same build on its own reports the early stop.
  ZELKVision::ImagePyramid pyramid(8, 0.5);
  // A false result here does not mean an empty pyramid: the seven finished levels stay in mLevels.
  // The trainer has to take the level count from there and not from its configuration.
  EXPECT_FALSE(pyramid.build(blockPicture(640, 480, 29), true, 5, 1.0, false));
  EXPECT_EQ(pyramid.mLevels.size(), expected.size());
  ASSERT_EQ(data->mImages.size(), expected.size());
  for (std::size_t l = 0; l < expected.size(); ++l) EXPECT_EQ(data->mImages[l].size(), expected[l]) << l;
  ASSERT_FALSE(data->mKeypoints.empty());
  expectRecordFollowsDetector(trainer, *data);
}

TEST(ImageTargetTrainerRunTest, CameraMovesToTheCanvasCentreAndKeepsItsLens) {
  const fs::path dir = tempDir();
  const fs::path path = writePicture(flatPicture(640, 480, 60), dir / "flat.pgm");
  CameraCalibration calibration;
  calibration.mResolution = Eigen::Vector2i(1280, 960);
  calibration.mFocalLength = Eigen::Vector2d(600.0, 610.0);
  // Values that do not match the focal lengths, so the expected 1 / 600 and 1 / 610 can only come
  // from recomputing them.
  calibration.mInverseFocalLength = Eigen::Vector2d(0.5, 0.5);  // stale on purpose
  calibration.mPrincipalPoint = Eigen::Vector2d(10.0, 20.0);
  calibration.mIntrinsics << 600.0, 0.0, 10.0, 0.0, 610.0, 20.0, 0.0, 0.0, 1.0;
  ZELKSDK::DistortionCoefficients d;
  d << 0.05, -0.01, 0.0, 0.0, 0.0;
  calibration.setDistortion(d);
  ImageTargetTrainer trainer(configWithSize(0.4, 0.3), calibration);
  ASSERT_TRUE(trainer.train(path, "Cam"));
  const ImageTargetDetectableData* data = record(trainer, "Cam");
  ASSERT_NE(data, nullptr);
  // The trainer's own camera and the record's copy must both carry the changes; updating only one
  // of them would fail here.
  const CameraCalibration* cameras[] = {&trainer.mCamera, &data->mCameraCalibration};
  for (const CameraCalibration* camera : cameras) {
    EXPECT_EQ(camera->mResolution, Eigen::Vector2i(640, 480));
    // The resolution is halved from 1280 x 960, but the focal lengths stay at 600 and 610: the
    // camera is moved to the canvas centre and not rescaled.
    EXPECT_EQ(camera->mFocalLength, Eigen::Vector2d(600.0, 610.0));
    EXPECT_EQ(camera->mInverseFocalLength, Eigen::Vector2d(1.0 / 600.0, 1.0 / 610.0));
    EXPECT_EQ(camera->mPrincipalPoint, Eigen::Vector2d(320.0, 240.0));
    Eigen::Matrix3d k;
    k << 600.0, 0.0, 320.0, 0.0, 610.0, 240.0, 0.0, 0.0, 1.0;
    EXPECT_EQ(camera->mIntrinsics, k);
    EXPECT_EQ(camera->mDistortion, d);
    EXPECT_FALSE(camera->mUseUndistortionMap);
  }
  // The canvas centre is the principal point: the target centre is the axis.
  EXPECT_EQ(data->mTargetCenter, Eigen::Vector2d(0.0, 0.0));
  // The extent is still 0.4 with a lens that distorts, because the factor is taken from the
  // undistorted corners.
  EXPECT_NEAR(data->mTargetRightBottomObjPoint.x() - data->mTargetLeftTopObjPoint.x(), 0.4, 1e-12);
}

struct PhysicalCase {
  std::uint32_t width;
  std::uint32_t height;
  double physicalWidth;
  double physicalHeight;
  // Expected size in the record: the configured one, enlarged along the padded axis by the width
  // of the bars in physical units.
  Eigen::Vector2d stored;
};

TEST(ImageTargetTrainerRunTest, StoredPhysicalSizeIncludesThePadding) {
  // stored = configured + offset * 2 * (L / side) * (configured width / w),
  // L / side in doubles.
  const PhysicalCase cases[] = {
      // Narrower than the canvas: L / side = 400 / 480 still counts.
      {400, 400, 1.0, 1.0, {1.0 + 80.0 * 2.0 * (400.0 / 480.0) / 400.0, 1.0}},
      // Fits on its height with offset (20, 0); L / side = 1000 / 640.
      {1000, 800, 1.25, 1.0, {1.25 + 20.0 * 2.0 * (1000.0 / 640.0) * (1.25 / 1000.0), 1.0}},
      // Bars top and bottom, offset (0, 80).
      {2000, 1000, 0.5, 0.25, {0.5, 0.25 + 80.0 * 2.0 * (2000.0 / 640.0) * (0.5 / 2000.0)}},
      // Turned: the configured (unswapped) size, with the turned picture's width.
      {400, 800, 0.5, 1.0, {0.5 + 0.0, 1.0 + 80.0 * 2.0 * (800.0 / 640.0) * (0.5 / 800.0)}},
  };
  const fs::path dir = tempDir();
  int index = 0;
  for (const PhysicalCase& c : cases) {
    const fs::path path =
        writePicture(flatPicture(c.width, c.height, 90), dir / ("p" + std::to_string(index++) + ".pgm"));
    // Each case's physical size has the aspect of its picture, since train() would otherwise
    // refuse it before any size is stored.
    ImageTargetTrainer trainer(configWithSize(c.physicalWidth, c.physicalHeight), trainingCalibration());
    ASSERT_TRUE(trainer.train(path, "S")) << c.width << "x" << c.height;
    const ImageTargetDetectableData* data = record(trainer, "S");
    ASSERT_NE(data, nullptr);
    // Worked out, the padded sides are 1 + 1 / 3, 1.25 + 40 * 1.5625 * 0.00125 = 1.328125, 0.25 +
    // 0.125 = 0.375 and 1 + 0.125 = 1.125. In the turned case the bars add to the height, because
    // the stored size keeps the portrait's order.
    EXPECT_NEAR(data->mTargetPhysicalSize.x(), c.stored.x(), 1e-12) << c.width << "x" << c.height;
    EXPECT_NEAR(data->mTargetPhysicalSize.y(), c.stored.y(), 1e-12) << c.width << "x" << c.height;
  }
}

TEST(ImageTargetTrainerRunTest, SameNameTwiceKeepsTheFirstRecord) {
  const fs::path dir = tempDir();
  const fs::path dark = writePicture(flatPicture(500, 500, 40), dir / "dark.pgm");
  const fs::path light = writePicture(flatPicture(500, 500, 220), dir / "light.pgm");
  ImageTargetTrainer trainer(TrainerConfig(), trainingCalibration());
  ASSERT_TRUE(trainer.train(dark, "Same"));
  // The second run under the same name also answers true although its record is not kept, so the
  // result alone does not tell whether the target was replaced.
  ASSERT_TRUE(trainer.train(light, "Same"));
  ASSERT_TRUE(trainer.train(light, "Other"));
  ASSERT_EQ(trainer.mTargets.size(), 2u);
  // The centre pixel lies inside the picture and away from the bars, so it keeps the source value:
  // 40 for the first picture, 220 for the second.
  EXPECT_LT(record(trainer, "Same")->mImages[0].at(320, 240)[0], 60);
  EXPECT_GT(record(trainer, "Other")->mImages[0].at(320, 240)[0], 200);
}

TEST(ImageTargetTrainerRunTest, SynthesisSwitchedOnStillTrainsThePicture) {
  const fs::path dir = tempDir();
  const fs::path path = writePicture(blockPicture(640, 480, 2), dir / "mvg.pgm");
  TrainerConfig config = configWithSize(0.4, 0.3);
  // Switches the synthetic views on; the default configuration used elsewhere in these tests does
  // not append keypoints to the record.
  config.mConfigMVGEnabled.mValue = true;
  ImageTargetTrainer trainer(config, trainingCalibration());
  ASSERT_TRUE(trainer.train(path, "M"));
  const ImageTargetDetectableData* data = record(trainer, "M");
  ASSERT_NE(data, nullptr);
  // The detector's keypoints must still come first and unchanged. The number of those added behind
  // them is left open, and may be zero.
  expectRecordFollowsDetector(trainer, *data, true);
}

TEST(ImageTargetTrainerRunTest, SaveAfterTrainWritesTheFourFiles) {
  const fs::path dir = tempDir();
  const fs::path path = writePicture(blockPicture(640, 480, 17), dir / "saved.pgm");
  ImageTargetTrainer trainer(configWithSize(0.4, 0.3), trainingCalibration());
  ASSERT_TRUE(trainer.train(path, "Saved"));
  const ImageTargetDetectableData* data = record(trainer, "Saved");
  ASSERT_NE(data, nullptr);

  // The directory exists and a target has been trained, so the only reason for the refusal is the
  // name.
  EXPECT_FALSE(trainer.saveTarget("Other", dir));
  ASSERT_TRUE(trainer.saveTarget("Saved", dir));
  const fs::path folder = dir / "TRACK_Saved";
  // The paths come from the library's own helpers; the fixed file names are checked in the folder
  // tests.
  for (const fs::path& file : {ZELKSDK::imageTargetDescriptionPath(folder), ZELKSDK::imageTargetKeypointPath(folder),
                               ZELKSDK::imageTargetLevelImagePath(folder), ZELKSDK::imageTargetCameraPath(folder)}) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  // Flag byte, count, 112 bytes per keypoint.
  EXPECT_EQ(fs::file_size(ZELKSDK::imageTargetKeypointPath(folder)), 9u + 112u * data->mKeypoints.size());
  std::ifstream kpt(ZELKSDK::imageTargetKeypointPath(folder), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(kpt)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 9u);
  std::uint64_t count = 0;
  // Walks from byte 8 down to byte 1, because the lowest byte is stored first, after the flag. The
  // unsigned cast keeps a byte above 127 from spreading its sign over the upper bits.
  for (int i = 7; i >= 0; --i) count = (count << 8) | static_cast<unsigned char>(bytes[1 + i]);
  EXPECT_EQ(count, data->mKeypoints.size());
  // The level image holds at least the 640 x 480 pixels of level 0.
  EXPECT_GT(fs::file_size(ZELKSDK::imageTargetLevelImagePath(folder)), 640u * 480u);
  std::ifstream json(ZELKSDK::imageTargetDescriptionPath(folder));
  const std::string text((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"mTargetName\": \"Saved\""), std::string::npos);
  // The description counts the 8 pyramid levels of the record, although only level 0 is written to
  // disk.
  EXPECT_NE(text.find("\"mImages.size()\": 8"), std::string::npos);
}

// ---- saving without training ---------------------------------------------------------

TEST(ImageTargetTrainerSaveTest, UnknownNameIsRefused) {
  const fs::path dir = tempDir();
  const ImageTargetTrainer trainer(TrainerConfig(), trainingCalibration());
  EXPECT_FALSE(trainer.saveTarget("never", dir));
  // The unknown name must be noticed before the folder is created, so a refused save leaves no
  // empty folder behind.
  EXPECT_FALSE(fs::exists(dir / "TRACK_never"));
}

}  // namespace
