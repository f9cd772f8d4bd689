// The synthetic-view step of the image target trainer: the forward lens model,
// the margin test, the debug image and its file name, and whole training runs
// with the multiple view generator switched on.
//
// The training runs render with OpenGL and need an X display (CI runs them
// under xvfb-run with Mesa's llvmpipe); without one they fail, saying so.
#include "ObjectTracker/Trainer/Image/ImageTargetTrainerSynthesis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Image/ImageIO.h"
#include "ObjectTracker/Trainer/Image/ImageTargetTrainer.h"
#include "ObjectTracker/Trainer/Image/MVGRenderer.h"
#include "support/GLDriverPin.h"
#include "TargetTrainer.h"
#include "support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;
using ZELKSDK::CameraCalibration;
using ZELKSDK::DistortionCoefficients;
using ZELKSDK::ImageTargetDetectableData;
using ZELKSDK::ImageTargetTrainer;
using ZELKSDK::TargetKeypoint;
using ZELKSDK::TrainerConfig;
using ZELKVision::GrayImage;
using ZELKVision::GrayPixel;
using ZELKVision::Point2i;
using ZELKVision::RGBImage;
using ZELKVision::Size;

constexpr double kFx = 321.21015433728;
constexpr double kFy = 320.029337062024;

CameraCalibration trainingCalibration() { return ZELKSDK::defaultTrainingCalibration(); }

fs::path tempDir() { return ZELKTest::testScratchDirectory("MVGSynthesisTest"); }

bool haveDisplay() {
  ZELKSDK::MVGRenderer probe;
  return probe.initWindow(64, 48, false);
}

std::string displayHint() {
  const char* display = std::getenv("DISPLAY");
  return std::string("no OpenGL 3.3 core context could be created (DISPLAY=") +
         (display != nullptr ? display : "<unset>") +
         "); run the rendering tests under xvfb-run -a -s \"-screen 0 1280x1024x24\" with LIBGL_ALWAYS_SOFTWARE=1";
}

// ---- forward lens model ------------------------------------------------------------

TEST(DistortPointTest, WithoutDistortionThePointStays) {
  const Eigen::Vector2d p(0.31, -0.27);
  EXPECT_EQ(ZELKSDK::distortPoint(p, DistortionCoefficients::Zero()), p);
}

TEST(DistortPointTest, HandComputedRadialAndTangentialTerms) {
  DistortionCoefficients d;
  d << 0.1, 0.0, 0.01, 0.02, 0.0;  // k1, k2, p1, p2, k3
  // r2 = 0.29, radial 1.029; x: 0.5145 + 0.02 * 0.79 + 0.01 * 0.1; y: 0.2058 + 0.01 * 0.37 + 0.02 * 0.1.
  const Eigen::Vector2d q = ZELKSDK::distortPoint(Eigen::Vector2d(0.5, 0.2), d);
  EXPECT_NEAR(q.x(), 0.5313, 1e-12);
  EXPECT_NEAR(q.y(), 0.2115, 1e-12);
  DistortionCoefficients higher;
  higher << 0.0, 0.5, 0.0, 0.0, 2.0;
  // r2 = 0.25: radial 1 + 0.5 * 0.0625 + 2 * 0.015625 = 1.0625.
  const Eigen::Vector2d r = ZELKSDK::distortPoint(Eigen::Vector2d(0.3, -0.4), higher);
  EXPECT_NEAR(r.x(), 0.31875, 1e-12);
  EXPECT_NEAR(r.y(), -0.425, 1e-12);
}

TEST(DistortPointTest, UndistortionInvertsIt) {
  DistortionCoefficients d;
  d << -0.21, 0.05, 0.003, -0.002, 0.01;
  for (const Eigen::Vector2d& p : {Eigen::Vector2d(0.2, 0.1), Eigen::Vector2d(-0.4, 0.3), Eigen::Vector2d(0.0, -0.5)}) {
    const Eigen::Vector2d distorted = ZELKSDK::distortPoint(p, d);
    const Eigen::Vector2d back = CameraCalibration::undistortPoint(distorted, d, nullptr, 20, 1e-12);
    EXPECT_NEAR(back.x(), p.x(), 1e-9);
    EXPECT_NEAR(back.y(), p.y(), 1e-9);
  }
}

// ---- margin and file name ----------------------------------------------------------

TEST(MVGMarginTest, TruncatedPositionsAgainstTheMargin) {
  struct Case {
    double x, y;
    double mx, my;
    bool kept;
  };
  const double nan = std::nan("");
  const double inf = INFINITY;
  const Case cases[] = {
      {639.0, 10.0, 0, 0, true},    // u = W - 1
      {639.99, 10.0, 0, 0, true},   // truncates to W - 1
      {640.0, 10.0, 0, 0, false},   // u = W
      {-0.5, 10.0, 0, 0, true},     // truncates toward zero to 0
      {-1.0, 10.0, 0, 0, false},
      {10.0, 479.5, 0, 0, true},
      {10.0, 480.0, 0, 0, false},
      {80.0, 0.0, 80, 0, true},     // left edge of an 80-pixel bar
      {79.9, 0.0, 80, 0, false},
      {559.9, 0.0, 80, 0, true},    // W - 80 - 1
      {560.0, 0.0, 80, 0, false},
      {300.0, 19.0, 0, 20, false},
      {300.0, 459.0, 0, 20, true},
      {nan, 10.0, 0, 0, false},
      {10.0, inf, 0, 0, false},
      {-inf, 10.0, 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZELKSDK::insideMVGMargin(Eigen::Vector2d(c.x, c.y), Eigen::Vector2d(c.mx, c.my), 640.0, 480.0), c.kept)
        << c.x << ", " << c.y << " margin " << c.mx << ", " << c.my;
  }
}

TEST(MVGDebugNameTest, NameNumberAndSeparators) {
  EXPECT_EQ(ZELKSDK::mvgDebugImageName("SampleTarget", 0), "SampleTarget_MVG_00000.png");
  EXPECT_EQ(ZELKSDK::mvgDebugImageName("T-1_x", 42), "T-1_x_MVG_00042.png");
  EXPECT_EQ(ZELKSDK::mvgDebugImageName("T", 123456), "T_MVG_123456.png");
  EXPECT_EQ(ZELKSDK::mvgDebugImageName("T", 4294967295u), "T_MVG_4294967295.png");
  // A separator cannot lead the file out of the current directory.
  EXPECT_EQ(ZELKSDK::mvgDebugImageName("../up/x\\y", 7), ".._up_x_y_MVG_00007.png");
  EXPECT_EQ(ZELKSDK::mvgDebugImageName("", 1), "_MVG_00001.png");
}

// ---- debug image ---------------------------------------------------------------------

GrayImage gradient(std::uint32_t w, std::uint32_t h, int step) {
  GrayImage image(Size(w, h));
  for (std::int32_t y = 0; y < image.mHeight; ++y) {
    for (std::int32_t x = 0; x < image.mWidth; ++x) image.at(x, y)[0] = static_cast<unsigned char>((x + y) * step);
  }
  return image;
}

bool isRed(const ZELKVision::RGBPixel& p) { return p[0] == 255 && p[1] == 0 && p[2] == 0; }
bool isGrey(const ZELKVision::RGBPixel& p, int v) { return p[0] == v && p[1] == v && p[2] == v; }

TEST(MVGDebugImageTest, ViewLeftPictureRightWithMarks) {
  const GrayImage view = gradient(40, 30, 2);
  const GrayImage picture = gradient(40, 30, 5);
  const std::vector<Point2i> viewPoints = {{10, 10}};
  const std::vector<Point2i> targetPoints = {{20, 15}};
  const std::vector<Eigen::Vector2d> outline = {{2.7, 2.2}, {35.9, 2.0}, {35.0, 25.0}, {2.0, 25.0}};
  const std::vector<Eigen::Vector2d> corners = {{0, 0}, {39, 0}, {39, 29}, {0, 29}};
  const RGBImage debug = ZELKSDK::makeMVGDebugImage(view, picture, viewPoints, targetPoints, outline, corners);
  ASSERT_EQ(debug.size(), Size(80, 30));
  // Untouched pixels: the view left, the picture right, grey in all channels.
  EXPECT_TRUE(isGrey(debug.at(20, 20), (20 + 20) * 2));
  EXPECT_TRUE(isGrey(debug.at(40 + 10, 20), (10 + 20) * 5));
  // Circles of radius 1 around the points (not on them), the target one
  // shifted into the right half.
  EXPECT_TRUE(isRed(debug.at(11, 10)));
  EXPECT_TRUE(isRed(debug.at(10, 9)));
  EXPECT_TRUE(isRed(debug.at(40 + 21, 15)));
  EXPECT_TRUE(isRed(debug.at(40 + 20, 16)));
  EXPECT_FALSE(isRed(debug.at(21, 15)));
  // The outline truncated: a corner at (2, 2) on the left; the picture frame
  // along the right half's edges.
  EXPECT_TRUE(isRed(debug.at(2, 2)));
  EXPECT_TRUE(isRed(debug.at(20, 2)));
  EXPECT_TRUE(isRed(debug.at(40, 12)));
  EXPECT_TRUE(isRed(debug.at(79, 12)));
  EXPECT_TRUE(isRed(debug.at(60, 29)));
}

TEST(MVGDebugImageTest, ASmallerViewIsNotReadBeyondItsEdges) {
  const GrayImage view = gradient(10, 8, 3);
  const GrayImage picture = gradient(40, 30, 1);
  const RGBImage debug = ZELKSDK::makeMVGDebugImage(view, picture, {}, {}, {}, {});
  ASSERT_EQ(debug.size(), Size(80, 30));
  EXPECT_TRUE(isGrey(debug.at(9, 7), (9 + 7) * 3));
  EXPECT_TRUE(isGrey(debug.at(10, 7), 0));
  EXPECT_TRUE(isGrey(debug.at(9, 8), 0));
  EXPECT_TRUE(isGrey(debug.at(40 + 39, 29), 39 + 29));
  const RGBImage noView = ZELKSDK::makeMVGDebugImage(GrayImage(), picture, {}, {}, {}, {});
  EXPECT_TRUE(isGrey(noView.at(5, 5), 0));
  EXPECT_TRUE(ZELKSDK::makeMVGDebugImage(view, GrayImage(), {}, {}, {}, {}).isEmpty());
}

// ---- training runs -------------------------------------------------------------------

// Bright squares on a dark ground: FAST corners only at the square corners,
// whose positions the test knows.  480 x 480, so the default physical size
// 1 x 1 fits and the trainer pads it with 80-pixel bars left and right.
struct SquarePicture {
  GrayImage image;
  std::vector<Eigen::Vector2d> corners;  // in picture pixels
};

SquarePicture squarePicture(std::uint32_t seed) {
  SquarePicture out;
  out.image = GrayImage::createFilled(Size(480, 480), GrayPixel{{40}});
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> side(14, 30);
  std::uniform_int_distribution<int> value(170, 255);
  // One square per cell of a 9 x 9 grid keeps them apart.
  const int cell = 48;
  for (int gy = 0; gy < 9; ++gy) {
    for (int gx = 0; gx < 9; ++gx) {
      const int s = side(engine);
      std::uniform_int_distribution<int> offset(4, cell - s - 4);
      const int x0 = 24 + gx * cell + offset(engine) - 4;
      const int y0 = 24 + gy * cell + offset(engine) - 4;
      const auto v = static_cast<unsigned char>(value(engine));
      for (int y = y0; y < y0 + s; ++y) {
        for (int x = x0; x < x0 + s; ++x) out.image.at(x, y)[0] = v;
      }
      out.corners.emplace_back(x0, y0);
      out.corners.emplace_back(x0 + s - 1, y0);
      out.corners.emplace_back(x0, y0 + s - 1);
      out.corners.emplace_back(x0 + s - 1, y0 + s - 1);
    }
  }
  return out;
}

double nearestCorner(const std::vector<Eigen::Vector2d>& corners, const Eigen::Vector2d& p) {
  double best = 1e9;
  for (const Eigen::Vector2d& c : corners) best = std::min(best, (c - p).norm());
  return best;
}

const ImageTargetDetectableData* record(const ImageTargetTrainer& trainer, const std::string& name) {
  const auto found = trainer.mTargets.find(name);
  return found == trainer.mTargets.end() ? nullptr : found->second.get();
}

class MVGTrainingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) FAIL() << displayHint();
    mDir = tempDir();
    mPicture = squarePicture(7);
    mPath = mDir / "squares.pgm";
    ASSERT_TRUE(ZELKVision::SavePGMFile(mPicture.image, mPath.string()));
  }

  // Trains the picture and returns the record's keypoint count (0 on failure).
  std::size_t trainCount(TrainerConfig config, const std::string& name, bool mvg) {
    config.mConfigMVGEnabled.mValue = mvg;
    ImageTargetTrainer trainer(config, trainingCalibration());
    if (!trainer.train(mPath, name)) return 0;
    const ImageTargetDetectableData* data = record(trainer, name);
    return data == nullptr ? 0 : data->mKeypoints.size();
  }

  fs::path mDir;
  fs::path mPath;
  SquarePicture mPicture;
};

TEST_F(MVGTrainingTest, SyntheticViewsAddKeypointsInsideTheMargin) {
  for (const std::int32_t border : {0, 30}) {
    TrainerConfig config;
    config.mImageBorderThreshold.mValue = border;
    const std::size_t plain = trainCount(config, "Plain", false);
    ASSERT_GT(plain, 0u);

    config.mConfigMVGEnabled.mValue = true;
    ImageTargetTrainer trainer(config, trainingCalibration());
    ASSERT_TRUE(trainer.train(mPath, "Views"));
    ASSERT_EQ(trainer.mPaddingOffset, Point2i(80, 0));
    const ImageTargetDetectableData* data = record(trainer, "Views");
    ASSERT_NE(data, nullptr);
    ASSERT_GT(data->mKeypoints.size(), plain + 100) << "border " << border;

    const double mx = 80.0 + border;
    const double my = 0.0 + border;
    std::size_t nearSquareCorner = 0;
    const std::size_t added = data->mKeypoints.size() - plain;
    for (std::size_t i = plain; i < data->mKeypoints.size(); ++i) {
      const TargetKeypoint& k = data->mKeypoints[i];
      const double u = std::trunc(k.mImagePoint.x());
      const double v = std::trunc(k.mImagePoint.y());
      ASSERT_TRUE(u >= mx && u < 640.0 - mx && v >= my && v < 480.0 - my)
          << "keypoint " << i << " at " << k.mImagePoint.transpose() << ", border " << border;
      EXPECT_EQ(k.mDetectedPoint, k.mImagePoint);
      EXPECT_GE(k.mLevel, 0);
      EXPECT_LT(k.mLevel, 3);
      // Normalised like the picture's own keypoints: undistorted (no
      // distortion here) position relative to the centre, times the factor.
      const Eigen::Vector2d n((k.mImagePoint.x() - 320.0) / kFx, (k.mImagePoint.y() - 240.0) / kFy);
      const Eigen::Vector2d expected = (n - data->mTargetCenter).cwiseProduct(data->mFactorFromImageToPhysics);
      EXPECT_NEAR(k.mObjectPoint.x(), expected.x(), 1e-12);
      EXPECT_NEAR(k.mObjectPoint.y(), expected.y(), 1e-12);
      // Carried back through the view's homography, a corner of a rendered
      // square lands on that square's corner in the padded picture, within
      // the corner's pixel error in a foreshortened view (a wrong mapping
      // would put only about 16 % of them this close to any corner).
      if (nearestCorner(mPicture.corners, k.mImagePoint - Eigen::Vector2d(80.0, 0.0)) < 6.0) ++nearSquareCorner;
    }
    EXPECT_GT(static_cast<double>(nearSquareCorner), 0.95 * static_cast<double>(added))
        << nearSquareCorner << " of " << added << " added keypoints lie on a square corner";
  }
}

TEST_F(MVGTrainingTest, AnUnknownDensityAddsNothingAndTrainingGoesOn) {
  TrainerConfig config;
  const std::size_t plain = trainCount(config, "Plain", false);
  config.mMVGRenderDensity.mValue = "min";
  EXPECT_EQ(trainCount(config, "Refused", true), plain);
}

TEST_F(MVGTrainingTest, DebugImagesAreNumberedAcrossRuns) {
  // The counter is process-wide and only debug runs move it; no other test of
  // this program switches debug on, so the first image is number 0.
  ASSERT_EQ(ZELKSDK::gMVGImageCounter, 0u);
  const fs::path before = fs::current_path();
  fs::current_path(mDir);
  TrainerConfig config;
  config.mConfigMVGDebug.mValue = true;
  config.mConfigTargetName.mValue = "Dbg";
  const std::size_t first = trainCount(config, "Dbg", true);
  const std::uint32_t afterFirst = ZELKSDK::gMVGImageCounter;
  const std::size_t second = trainCount(config, "Dbg", true);
  const std::uint32_t afterSecond = ZELKSDK::gMVGImageCounter;
  fs::current_path(before);

  EXPECT_GT(first, 0u);
  EXPECT_EQ(second, first);
  EXPECT_EQ(afterFirst, 26u);   // one image per view of the default density
  EXPECT_EQ(afterSecond, 52u);  // the second run goes on from 26
  for (const std::uint32_t n : {0u, 25u, 26u, 51u}) {
    const fs::path file = mDir / ZELKSDK::mvgDebugImageName("Dbg", n);
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    const RGBImage image = ZELKVision::loadImageRGB(file.string());
    EXPECT_EQ(image.size(), Size(1280, 480)) << file;
  }
  EXPECT_FALSE(fs::exists(mDir / ZELKSDK::mvgDebugImageName("Dbg", 52)));
}

TEST_F(MVGTrainingTest, WithoutDebugNoImageIsWritten) {
  const fs::path before = fs::current_path();
  fs::current_path(mDir);
  const std::uint32_t counter = ZELKSDK::gMVGImageCounter;
  TrainerConfig config;
  config.mConfigTargetName.mValue = "Quiet";
  EXPECT_GT(trainCount(config, "Quiet", true), 0u);
  fs::current_path(before);
  EXPECT_EQ(ZELKSDK::gMVGImageCounter, counter);
  for (const auto& entry : fs::directory_iterator(mDir)) {
    EXPECT_EQ(entry.path().extension(), ".pgm") << entry.path();
  }
}

// Without a display the synthesis fails and the run trains the picture alone.
TEST(MVGTrainingNoDisplayTest, TrainingGoesOnWithoutADisplay) {
  const fs::path dir = tempDir();
  const SquarePicture picture = squarePicture(3);
  const fs::path path = dir / "squares.pgm";
  ASSERT_TRUE(ZELKVision::SavePGMFile(picture.image, path.string()));
  TrainerConfig config;
  ImageTargetTrainer plainTrainer(config, trainingCalibration());
  ASSERT_TRUE(plainTrainer.train(path, "P"));
  const std::size_t plain = record(plainTrainer, "P")->mKeypoints.size();

  const char* display = std::getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  ::unsetenv("DISPLAY");
  config.mConfigMVGEnabled.mValue = true;
  ImageTargetTrainer trainer(config, trainingCalibration());
  const bool trained = trainer.train(path, "P");
  if (display != nullptr) ::setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_TRUE(trained);
  EXPECT_EQ(record(trainer, "P")->mKeypoints.size(), plain);
}

}  // namespace
