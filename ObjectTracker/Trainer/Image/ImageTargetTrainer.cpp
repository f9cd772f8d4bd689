// The image target trainer: set-up, adaptive padding and the training run.
#include "ObjectTracker/Trainer/Image/ImageTargetTrainer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

#include "Common/Log.h"
#include "Common/Profiler.h"
#include "Image/ImageIO.h"
#include "Image/ImagePyramid.h"
#include "Image/Resize.h"
#include "ObjectTracker/Target/ImageTargetFiles.h"
#include "ObjectTracker/Trainer/Image/HeatmapGenerator.h"

namespace ZELKSDK {

using ZELKVision::GrayImage;
using ZELKVision::KeyPoint;
using ZELKVision::Point2i;
using ZELKVision::RGBImage;
using ZELKVision::Size;

namespace {

// The grid of the score leaves this many pixels free on every side of the
// training canvas, as the detector's grid does.
constexpr double kScoreBorder = 15.0;

// Largest aspect difference between the physical size and the picture that
// still counts as the same shape.
constexpr double kAspectTolerance = 0.02;

// Quarter turn clockwise: the turned pixel (x, y) is the old pixel
// (y, oldHeight - 1 - x).  Empty when the new image cannot be made.
GrayImage rotateClockwise(const GrayImage& src) {
  GrayImage out;
  if (src.isEmpty()) return out;
  // Width and height trade places here, so a 600 x 800 source needs an 800 x 600 target.
  if (!out.create(Size(static_cast<std::uint32_t>(src.mHeight), static_cast<std::uint32_t>(src.mWidth)))) {
    return GrayImage();
  }
  const std::int32_t oldHeight = src.mHeight;
  for (std::int32_t y = 0; y < out.mHeight; ++y) {
    auto* dst = out.row(y);
    // For a source 4 wide and 3 high, the new top-left pixel (0, 0) comes from the old bottom-left
    // (0, 2), and the new top-right (2, 0) from the old top-left (0, 0).
    for (std::int32_t x = 0; x < out.mWidth; ++x) dst[x] = src.at(y, oldHeight - 1 - x);
  }
  return out;
}

// A cell index from a position, truncated toward zero and limited to
// [0, count - 1].  Done in double first, so that a position that maps to an
// infinite or undefined cell cannot reach an integer conversion.
std::int64_t cellIndex(double position, std::int64_t count, double extent) {
  // With an extent of 610 (a 640-pixel side less both borders) and 8 cells, position 320 gives 305
  // * 8 / 610 = 4, so cell 4. Position 630 gives about 8.07, which the upper limit below brings
  // back to cell 7.
  double cell = std::trunc((position - kScoreBorder) * static_cast<double>(count) / extent);
  // The negated test catches NaN as well as negative values, since every comparison with NaN is
  // false. A plain "cell < 0" would let NaN through to the integer conversion.
  if (!(cell >= 0.0)) cell = 0.0;
  const double last = static_cast<double>(count - 1);
  if (cell > last) cell = last;
  return static_cast<std::int64_t>(cell);
}

}  // namespace

// The copy into mConfig has to come first, because loadConfiguration reads its settings from that
// member and not from the parameter.
ImageTargetTrainer::ImageTargetTrainer(const TrainerConfig& config, const CameraCalibration& calibration)
    : mConfig(config) {
  loadConfiguration();
  loadCameraCalibration(calibration);
}

ImageTargetTrainer::~ImageTargetTrainer() = default;

void ImageTargetTrainer::loadConfiguration() {
  ZELK_LOG_SDK("Image Target Trainer - Loading configuration ... ");

  // Going through a signed 64-bit integer gives a negative setting a defined result: -1 wraps
  // round to the largest unsigned count.
  mImageDetectorConfig.nFeatures =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(mConfig.mImageFASTNumber.mValue));
  mImageDetectorConfig.threshold = mConfig.mImageFASTThreshold.mValue;
  mImageDetectorConfig.gridRows = mConfig.mImageGridRow.mValue;
  mImageDetectorConfig.gridCols = mConfig.mImageGridCol.mValue;
  mPyramidLevels = static_cast<std::uint8_t>(mConfig.mImagePyramidLevel.mValue);
  mPyramidRatio = mConfig.mImagePyramidResizeRatio.mValue;
  const std::vector<std::int32_t>& resolution = mConfig.mImageTrainingResolution.mValue;
  // A resolution list without both sides leaves a zero canvas, which every
  // training run then refuses.
  if (resolution.size() >= 2) {
    mTrainingWidth = static_cast<std::uint32_t>(resolution[0]);
    mTrainingHeight = static_cast<std::uint32_t>(resolution[1]);
  }

  // Exact comparisons on purpose: only the untouched default counts as "no
  // physical size given" (a NaN counts as given).
  if (mConfig.mObjectPhysicalWidth.mValue != 1.0 || mConfig.mObjectPhysicalHeight.mValue != 1.0) {
    // One changed side is enough to get here, so 1.0 x 0.5 counts as given. computeTargetGeometry
    // uses the configured size in this state alone; in the other two it falls back to a width of
    // 1.
    mPhysicalSizeState = kPhysicalSizeGiven;
  }

  ZELK_LOG_SDK("Image Target Trainer - Training image resolution is : {} x {}", mTrainingWidth, mTrainingHeight);
  ZELK_LOG_SDK("Image Target Trainer - Object physical size : {} x {}", mConfig.mObjectPhysicalWidth.mValue,
               mConfig.mObjectPhysicalHeight.mValue);
  ZELK_LOG_SDK("Image Target Trainer - Number of feature per frame : {}", mImageDetectorConfig.nFeatures);
  ZELK_LOG_SDK("Image Target Trainer - FAST Corner response threshold : {}", mImageDetectorConfig.threshold);
  ZELK_LOG_SDK("Image Target Trainer - Minimun distance among corners : {}", mImageDetectorConfig.minDistance);
  ZELK_LOG_SDK("Image Target Trainer - Multi-scale level : {}", mPyramidLevels);
  ZELK_LOG_SDK("Image Target Trainer - Resize ratio : {}", mPyramidRatio);
  ZELK_LOG_SDK("Image Target Trainer - Image Bin Grid : {} x {}", mImageDetectorConfig.gridRows,
               mImageDetectorConfig.gridCols);

  // Starts from the finished image settings, so a detector field that is not overwritten below has
  // the same value in both configurations. The copy therefore has to stay after the image settings
  // are filled in.
  mMVGDetectorConfig = mImageDetectorConfig;
  mMVGDetectorConfig.nFeatures =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(mConfig.mMVGTrainerExtractorNumber.mValue));
  mMVGDetectorConfig.threshold = mConfig.mMVGTrainerExtractorThreshold.mValue;
  mMVGDetectorConfig.minDistance = static_cast<std::int8_t>(mConfig.mMVGTrainerExtractorMinDist.mValue);
  mMVGDetectorConfig.gridRows = mConfig.mMVGTrainerGridRow.mValue;
  mMVGDetectorConfig.gridCols = mConfig.mMVGTrainerGridCol.mValue;
  mMVGPyramidRatio = mConfig.mMVGTrainerExtractorPyramidRatio.mValue;
  mMVGPyramidLevels = static_cast<std::uint8_t>(mConfig.mMVGTrainerExtractorPyramidLevel.mValue);

  // The synthetic-view settings are loaded whether or not the feature is enabled. The flag decides
  // here only whether they are logged, and in runTraining whether synthesizeKeypoints is called.
  if (mConfig.mConfigMVGEnabled.mValue) {
    ZELK_LOG_SDK("Image Target Trainer (MVG) - Number of feature per frame : {}", mMVGDetectorConfig.nFeatures);
    ZELK_LOG_SDK("Image Target Trainer (MVG) - FAST Corner response threshold : {}", mMVGDetectorConfig.threshold);
    ZELK_LOG_SDK("Image Target Trainer (MVG) - Minimun distance among corners : {}", mMVGDetectorConfig.minDistance);
    ZELK_LOG_SDK("Image Target Trainer (MVG) - Multi-scale level : {}", mMVGPyramidLevels);
    ZELK_LOG_SDK("Image Target Trainer (MVG) - Resize ratio : {}", mMVGPyramidRatio);
    ZELK_LOG_SDK("Image Target Trainer (MVG) - Image Bin Grid : {} x {}", mMVGDetectorConfig.gridRows,
                 mMVGDetectorConfig.gridCols);
  }

  ZELK_LOG_SDK("Image Target Trainer - Loading configuration : Success.");
}

// Training later reads the focal length and the distortion taken over here, but replaces the
// resolution and the principal point with those of the training canvas.
void ImageTargetTrainer::loadCameraCalibration(const CameraCalibration& calibration) {
  mCamera.loadCameraCalibration(calibration);
  ZELK_LOG("Image Target Trainer - Loading camera calibration : Success. ");
}

bool ImageTargetTrainer::fitImageToTargetAspect(const GrayImage& picture, GrayImage& padded, Point2i& offset,
                                                std::int32_t& mode) const {
  if (picture.isEmpty()) return false;
  GrayImage canvas;
  if (!canvas.create(Size(mTrainingWidth, mTrainingHeight))) return false;

  const double trainingW = static_cast<double>(mTrainingWidth);
  const double trainingH = static_cast<double>(mTrainingHeight);
  const double w = static_cast<double>(picture.mWidth);
  const double h = static_cast<double>(picture.mHeight);

  bool widthFits;
  // Both branches ask whether the picture is at least as wide in shape as the canvas. On a 640 x
  // 480 canvas, 1000 x 500 has 2.0 >= 1.33, so its width fits; 480 x 480 has 1.0 >= 0.75 in the
  // inverted ratios, so its height fits.
  if (picture.mWidth > picture.mHeight) {
    widthFits = w / h >= trainingW / trainingH;
  } else {
    widthFits = !(h / w >= trainingH / trainingW);
  }

  // Total padding of the side that does not fit; the fitting side has none.
  std::int64_t padX = 0;
  std::int64_t padY = 0;
  if (widthFits) {
    const double scale = trainingW / w;
    // For 1000 x 500 on 640 x 480 the scale is 0.64 and the length 320, which leaves 160 rows of
    // padding. The limit to the canvas side keeps the padding from going negative through
    // rounding.
    const std::int64_t length = std::min(static_cast<std::int64_t>(std::floor(scale * h)),
                                         static_cast<std::int64_t>(mTrainingHeight));
    padY = static_cast<std::int64_t>(mTrainingHeight) - length;
  } else {
    const double scale = trainingH / h;
    const std::int64_t length = std::min(static_cast<std::int64_t>(std::floor(scale * w)),
                                         static_cast<std::int64_t>(mTrainingWidth));
    padX = static_cast<std::int64_t>(mTrainingWidth) - length;
  }

  // Half of the total goes before the picture, so 160 rows give an offset of 80. A total of 1
  // gives an offset of 0 and therefore kPaddingNone below, although the region is still one pixel
  // shorter than the canvas.
  const Point2i fitOffset(static_cast<std::int32_t>(padX >> 1), static_cast<std::int32_t>(padY >> 1));
  std::int32_t fitMode = kPaddingNone;
  if (fitOffset.x == 0 && fitOffset.y > 0) {
    fitMode = kPaddingTopBottom;
  } else if (fitOffset.x > 0 && fitOffset.y == 0) {
    fitMode = kPaddingLeftRight;
  }

  // Written before the resize, so a caller that gets false from a failed resize may already hold a
  // new offset and mode. runTraining passes locals for this reason and copies them to the members
  // only on success.
  offset = fitOffset;
  mode = fitMode;

  const Size region(static_cast<std::uint32_t>(static_cast<std::int64_t>(mTrainingWidth) - padX),
                    static_cast<std::uint32_t>(static_cast<std::int64_t>(mTrainingHeight) - padY));
  // The view is a window onto the canvas pixels, so resizing into it fills the canvas in place and
  // leaves the bars at their zero fill.
  GrayImage view = canvas.subImage(fitOffset, region);
  if (!ZELKVision::ResizeImage(picture, view)) return false;

  padded = canvas;
  return true;
}

RGBImage ImageTargetTrainer::getTargetImage(bool padded) const {
  if (padded) return mHeatmapOverlay;
  // The offset comes off twice, once for each bar: a 640 x 480 overlay with offset (0, 80) gives a
  // 640 x 320 view starting at row 80. Signed 64-bit arithmetic lets an offset too large for the
  // overlay show up as a size of zero or less instead of wrapping.
  const std::int64_t w = static_cast<std::int64_t>(mHeatmapOverlay.mWidth) - 2 * std::int64_t(mPaddingOffset.x);
  const std::int64_t h = static_cast<std::int64_t>(mHeatmapOverlay.mHeight) - 2 * std::int64_t(mPaddingOffset.y);
  if (mHeatmapOverlay.isEmpty() || w <= 0 || h <= 0) return RGBImage();
  return mHeatmapOverlay.subImage(mPaddingOffset, Size(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)));
}

bool ImageTargetTrainer::getPaddedTargetCorners(const TargetGeometry& geometry, const Point2i& paddingOffset,
                                                std::vector<Eigen::Vector3d>& objectCorners,
                                                std::vector<Eigen::Vector2d>& imageCorners) const {
  const Eigen::Vector2d& lt = geometry.mLeftTopObjPoint;
  const Eigen::Vector2d& rb = geometry.mRightBottomObjPoint;
  const Eigen::Vector2d& f = geometry.mFactorFromImageToPhysics;
  // Both lists are rebuilt from empty in the same order, so entry i of one corresponds to entry i
  // of the other.
  objectCorners.clear();
  objectCorners.emplace_back(lt.x(), lt.y(), 0.0);
  objectCorners.emplace_back(rb.x(), lt.y(), 0.0);
  objectCorners.emplace_back(rb.x(), rb.y(), 0.0);
  objectCorners.emplace_back(lt.x(), rb.y(), 0.0);
  for (Eigen::Vector3d& corner : objectCorners) {
    // Undoes the scaling of computeTargetGeometry: the object point was (tl - c) * factor, so
    // dividing by the factor gives back tl - c, the corner in undistorted normalised coordinates
    // relative to the centre.
    corner.x() /= f.x();
    corner.y() /= f.y();
  }

  // Corners are pixel positions, not sizes, so the last column of a 640-pixel canvas is 639.
  const double right = static_cast<double>(mTrainingWidth) - 1.0;
  const double bottom = static_cast<double>(mTrainingHeight) - 1.0;
  imageCorners.clear();
  imageCorners.emplace_back(0.0, 0.0);
  imageCorners.emplace_back(right, 0.0);
  imageCorners.emplace_back(right, bottom);
  imageCorners.emplace_back(0.0, bottom);

  // The direction of the shift comes from the member mPaddingMode but its amount from the
  // parameter, so the caller has to pass the offset that belongs to the same training run.
  const Eigen::Vector2d o(static_cast<double>(paddingOffset.x), static_cast<double>(paddingOffset.y));
  switch (mPaddingMode) {
    case kPaddingNotAssigned:
      ZELK_LOG_SDK("Image Target Trainer - Adaptive image padding was assigned wrong.");
      return false;
    // The top corners move down and the bottom corners up. Offset (0, 80) on a 640 x 480 canvas
    // gives (0, 80), (639, 80), (639, 399) and (0, 399). Adding the whole vector is enough, as the
    // x part of the offset is 0 in this mode.
    case kPaddingTopBottom:
      imageCorners[0] += o;
      imageCorners[1] += o;
      imageCorners[2] -= o;
      imageCorners[3] -= o;
      break;
    // The left corners move right and the right corners left: offset (80, 0) on a 640-pixel width
    // puts them at x = 80 and x = 559.
    case kPaddingLeftRight:
      imageCorners[0] += o;
      imageCorners[3] += o;
      imageCorners[1] -= o;
      imageCorners[2] -= o;
      break;
    // Without padding the picture covers the canvas, so the canvas corners stand as they are.
    default:
      break;
  }
  return true;
}

float ImageTargetTrainer::computeTrackabilityScore(const std::vector<KeyPoint>& keypoints) const {
  const std::int64_t cols = mConfig.mImageGridCol.mValue;
  const std::int64_t rows = mConfig.mImageGridRow.mValue;
  // An empty (or negative) grid has no cell to fill.
  if (cols <= 0 || rows <= 0) return 0.0f;
  const std::int64_t cells = rows * cols;

  // Becomes zero or negative on a canvas side of 30 pixels or less; cellIndex still returns a
  // valid index for the quotients this produces.
  const double extentX = static_cast<double>(mTrainingWidth) - 2.0 * kScoreBorder;
  const double extentY = static_cast<double>(mTrainingHeight) - 2.0 * kScoreBorder;
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(cells), 0);
  for (const KeyPoint& keypoint : keypoints) {
    const std::int64_t column = cellIndex(keypoint.position.x(), cols, extentX);
    const std::int64_t row = cellIndex(keypoint.position.y(), rows, extentY);
    ++counts[static_cast<std::size_t>(row * cols + column)];
  }

  // With 1000 features asked for and a 10 x 10 grid, 10 corners are expected in a cell.
  const float expected = static_cast<float>(mConfig.mImageFASTNumber.mValue) / static_cast<float>(cells);
  float sum = 0.0f;
  // The limit of 1 rewards spread over crowding. With 10 expected, a cell holding 5 adds 0.5 and
  // one holding 30 adds just 1, so 50 full and 50 empty cells score 0.5.
  for (const std::uint64_t count : counts) sum += std::min(1.0f, static_cast<float>(count) / expected);
  return sum / static_cast<float>(cells);
}

void ImageTargetTrainer::computeTargetGeometry(TargetGeometry& geometry, const Eigen::Vector2d& physicalSize,
                                               const Eigen::Vector2d& canvasSize,
                                               const Eigen::Vector2d& paddingOffset) const {
  geometry = TargetGeometry();
  const Eigen::Vector2d pictureSize = canvasSize - 2.0 * paddingOffset;
  const Eigen::Vector2d topLeft = paddingOffset;
  // The last pixel inside the picture, hence the extra 1. For a 640 x 480 canvas with offset (0,
  // 80) the corners are (0, 80) and (639, 399).
  const Eigen::Vector2d bottomRight = canvasSize - paddingOffset - Eigen::Vector2d(1.0, 1.0);
  const Eigen::Vector2d centre = canvasSize * 0.5;

  // These conversions use the current mCamera, so runTraining has to move the camera to the
  // training canvas before calling this method. The canvas centre is the point it sets as
  // principal point.
  const Eigen::Vector2d c = mCamera.undistortPixel(centre);
  const Eigen::Vector2d tl = mCamera.undistortPixel(topLeft);
  const Eigen::Vector2d br = mCamera.undistortPixel(bottomRight);

  // Without a usable physical size the target is 1 wide, and a 640 x 320 picture area gets a
  // height of 0.5.
  const Eigen::Vector2d extent = mPhysicalSizeState == kPhysicalSizeGiven
                                     ? physicalSize
                                     : Eigen::Vector2d(1.0, pictureSize.y() / pictureSize.x());
  // Chosen per axis so that the two object points end up exactly one extent apart: a width of 0.4
  // makes right minus left 0.4, whatever the focal length.
  const Eigen::Vector2d factor = extent.cwiseQuotient(br - tl);
  geometry.mLeftTopObjPoint = (tl - c).cwiseProduct(factor);
  geometry.mRightBottomObjPoint = (br - c).cwiseProduct(factor);
  geometry.mCenter = c;
  geometry.mFactorFromImageToPhysics = factor;
}

// Uses the same centre and factor as the target corners, so keypoints and corners share one frame.
// It overwrites the object point of each keypoint in the record, so it has to run after the last
// keypoint was added.
void ImageTargetTrainer::normalizeKeypoints(const TargetGeometry& geometry, ImageTargetDetectableData& record) const {
  for (TargetKeypoint& keypoint : record.mKeypoints) {
    const Eigen::Vector2d u = mCamera.undistortPixel(keypoint.mImagePoint);
    keypoint.mObjectPoint = (u - geometry.mCenter).cwiseProduct(geometry.mFactorFromImageToPhysics);
  }
}

bool ImageTargetTrainer::generateHeatmap(const GrayImage& picture, const std::vector<Point2i>& points,
                                         RGBImage& heatmap, RGBImage& overlay) const {
  return generateHeatmapImages(picture, points, heatmap, overlay);
}

bool ImageTargetTrainer::saveTarget(const std::string& targetName, const std::filesystem::path& directory) const {
  const auto found = mTargets.find(targetName);
  if (found == mTargets.end() || !found->second) {
    ZELK_LOG("Image Target Trainer - Failed to load a target.");
    return false;
  }
  return saveImageTargetFiles(directory, *found->second);
}

bool ImageTargetTrainer::train(const std::filesystem::path& imagePath, const std::string& targetName) {
  // Whatever a picture does to the stages (an allocation that fails on a huge
  // picture, for one), the caller gets an answer, not an exception.
  try {
    return runTraining(imagePath, targetName);
  } catch (...) {
    // The record enters mTargets at the very end of the run, so an aborted run adds no target. The
    // padding, camera, detector, score and heat-map members may already hold values from that run.
    ZELK_LOG_SDK("Image Target Trainer - Image target training failed.");
    return false;
  }
}

bool ImageTargetTrainer::runTraining(const std::filesystem::path& imagePath, const std::string& targetName) {
  ZELK_LOG_SDK("Image Target Trainer - Start image target training.");

  GrayImage picture;
  GrayImage paddedImage;
  // A local copy, because a portrait picture swaps its sides below while mConfig keeps the order
  // the user gave.
  Eigen::Vector2d physicalSize(mConfig.mObjectPhysicalWidth.mValue, mConfig.mObjectPhysicalHeight.mValue);
  {
    ZELK_PROFILE_BLOCK("Preparing Images");
    picture = ZELKVision::LoadImageFile(imagePath.string());

    // A square picture is not turned. An empty one gets past this test too, since 0 > 0 is false,
    // and reaches the emptiness check further down.
    if (picture.mHeight > picture.mWidth) {
      GrayImage turned = rotateClockwise(picture);
      if (turned.isEmpty()) {
        ZELK_LOG_SDK("Image Target Trainer - Failed to load a image from {}.", imagePath.string());
        return false;
      }
      picture = std::move(turned);
      // The size has to turn with the picture or the aspect check would refuse it: 0.3 x 0.4 with
      // a 600 x 800 picture becomes 0.4 x 0.3 with 800 x 600, both about 1.33.
      std::swap(physicalSize.x(), physicalSize.y());
      ZELK_LOG_SDK("Image Target Trainer - Input image has been rotated 90 degree CW direction.");
    }

    // Written so that a NaN on either side passes, as 0 / 0 of an empty
    // picture does (that one is refused just below).
    const double physicalAspect = physicalSize.x() / physicalSize.y();
    const double pictureAspect = static_cast<double>(picture.mWidth) / static_cast<double>(picture.mHeight);
    // The tolerance is an absolute difference of ratios. Against a picture of 1.333, a physical
    // ratio of 1.35 passes and 1.36 is refused.
    if (std::abs(physicalAspect - pictureAspect) > kAspectTolerance) {
      mPhysicalSizeState = kPhysicalSizeMismatch;
      ZELK_LOG_SDK(
          "Image Target Trainer - Physical size was assigned wrong. Please check input configuration for the object "
          "size again. Aborting Training.");
      return false;
    }

    if (picture.isEmpty()) {
      ZELK_LOG_SDK("Image Target Trainer - Failed to load a image from {}.", imagePath.string());
      return false;
    }

    Point2i offset(0, 0);
    if (picture.size() == Size(mTrainingWidth, mTrainingHeight)) {
      mPaddingMode = kPaddingNone;
      paddedImage = picture;
    } else {
      std::int32_t mode = kPaddingNotAssigned;
      if (!fitImageToTargetAspect(picture, paddedImage, offset, mode)) {
        ZELK_LOG_SDK("Image Target Trainer - Failed to generate adapted image.");
        return false;
      }
      mPaddingMode = mode;
    }
    mPaddingOffset = offset;
  }

  {
    ZELK_PROFILE_BLOCK("Set camera");
    // Builds a camera for the training canvas: the focal length stays, while the principal point
    // moves to the middle, (320, 240) for 640 x 480. The inverse focal length and the matrix
    // repeat the same values and have to be kept in step with them.
    CameraCalibration camera;
    camera.mResolution = Eigen::Vector2i(static_cast<std::int32_t>(mTrainingWidth),
                                         static_cast<std::int32_t>(mTrainingHeight));
    camera.mFocalLength = mCamera.mFocalLength;
    camera.mInverseFocalLength = Eigen::Vector2d(1.0 / camera.mFocalLength.x(), 1.0 / camera.mFocalLength.y());
    camera.mPrincipalPoint =
        Eigen::Vector2d(static_cast<double>(mTrainingWidth) * 0.5, static_cast<double>(mTrainingHeight) * 0.5);
    camera.mIntrinsics << camera.mFocalLength.x(), 0.0, camera.mPrincipalPoint.x(), 0.0, camera.mFocalLength.y(),
        camera.mPrincipalPoint.y(), 0.0, 0.0, 1.0;
    mCamera.copyIntrinsics(camera);
  }

  ZELKVision::ImagePyramid pyramid(mPyramidLevels, mPyramidRatio);
  {
    ZELK_PROFILE_BLOCK("Multi-scale corner extraction");
    // A build that stops early (a level side below 5 pixels, with many levels
    // or a small ratio) keeps the levels it made, and training goes on with
    // those.  Only a missing level 0 cannot be trained: the detector and the
    // level-image file need it.
    pyramid.build(paddedImage, true, 5, 1.0, false);
    // The emptiness test has to come first, since front() on an empty vector is undefined.
    if (pyramid.mLevels.empty() || pyramid.mLevels.front().size() != paddedImage.size()) {
      ZELK_LOG_SDK("Image Target Trainer - Failed to build the image pyramid.");
      return false;
    }
    // A new detector for each run, so no keypoints of an earlier picture can reach the score or
    // the record. Its settings and image size have to be in place before detect is called.
    mDetector = std::make_unique<ZELKVision::FastCornerDetector>();
    mDetector->setConfig(mImageDetectorConfig);
    mDetector->setImageSize(paddedImage.size(), Size(static_cast<std::uint32_t>(mPaddingOffset.x),
                                                     static_cast<std::uint32_t>(mPaddingOffset.y)));
    mDetector->detect(pyramid, std::nullopt);
  }

  {
    ZELK_PROFILE_BLOCK("Score Estimation");
    mTrackabilityScore = computeTrackabilityScore(mDetector->mKeyPoints);
    ZELK_LOG_SDK("Image Target Trainer - Trackability score is {}", mTrackabilityScore);
    ZELK_LOG_SDK("Image Target Trainer - Detectability score is not supported yet.");
  }

  TargetGeometry geometry;
  // Held locally until the run is complete, so an early return or an exception simply discards it.
  auto record = std::make_unique<ImageTargetDetectableData>();
  {
    ZELK_PROFILE_BLOCK("Adding target data");
    computeTargetGeometry(geometry, physicalSize,
                          Eigen::Vector2d(static_cast<double>(paddedImage.mWidth),
                                          static_cast<double>(paddedImage.mHeight)),
                          Eigen::Vector2d(static_cast<double>(mPaddingOffset.x),
                                          static_cast<double>(mPaddingOffset.y)));
    record->mTargetName = targetName;
    record->mImages = pyramid.mLevels;
    std::size_t total = 0;
    // Counted first so that the list is allocated once. The record holds one entry per descriptor,
    // not per corner: a corner with three descriptors becomes three entries with levels 0, 1 and
    // 2, and a corner without descriptors adds none.
    for (const KeyPoint& keypoint : mDetector->mKeyPoints) total += keypoint.descriptors.size();
    record->mKeypoints.reserve(total);
    for (const KeyPoint& keypoint : mDetector->mKeyPoints) {
      for (std::size_t j = 0; j < keypoint.descriptors.size(); ++j) {
        TargetKeypoint trained;
        trained.mImagePoint = keypoint.levelZeroPosition;
        trained.mDetectedPoint = keypoint.position;
        // A placeholder until normalizeKeypoints computes the real value near the end of the run.
        trained.mObjectPoint = Eigen::Vector2d(-1.0, -1.0);
        trained.mScore = static_cast<float>(keypoint.score);
        trained.mLevel = static_cast<std::int32_t>(j);
        trained.mDescriptor = keypoint.descriptors[j].bytes;
        record->mKeypoints.push_back(trained);
      }
    }
  }

  {
    ZELK_PROFILE_BLOCK("Generating Heatmap");
    // Taken before the synthetic views add their keypoints, so the heat-map shows corners of the
    // picture itself. A corner appears once per descriptor and so contributes more than one point
    // when it has several.
    std::vector<Point2i> points;
    points.reserve(record->mKeypoints.size());
    for (const TargetKeypoint& keypoint : record->mKeypoints) {
      points.emplace_back(static_cast<std::int32_t>(keypoint.mImagePoint.x()),
                          static_cast<std::int32_t>(keypoint.mImagePoint.y()));
    }
    RGBImage heatmap;
    RGBImage overlay;
    // A failed heat-map does not fail the training; the two members then keep what they held
    // before.
    if (generateHeatmap(paddedImage, points, heatmap, overlay)) {
      mHeatmap = std::move(heatmap);
      mHeatmapOverlay = std::move(overlay);
    }
  }

  if (mConfig.mConfigMVGEnabled.mValue) {
    ZELK_PROFILE_BLOCK("MVG training");
    // Failure here is logged and training goes on with the keypoints already in the record. The
    // call has to come before normalizeKeypoints, which gives the added keypoints their object
    // points as well.
    if (synthesizeKeypoints(paddedImage, mPaddingOffset, geometry, *record)) {
      ZELK_LOG_SDK("Image Target Trainer (MVG) - keypoints generation success.");
    } else {
      ZELK_LOG_SDK("Image Target Trainer (MVG) - Failed to generate synthetic keypoints from MVG.");
    }
  }

  {
    ZELK_PROFILE_BLOCK("Set object size information");
    // The physical size of the whole canvas: the configured size (never the
    // swapped one) grown by the padding, measured in the picture's metres per
    // canvas pixel.
    const double configuredWidth = mConfig.mObjectPhysicalWidth.mValue;
    const double configuredHeight = mConfig.mObjectPhysicalHeight.mValue;
    const double w = static_cast<double>(picture.mWidth);
    const double h = static_cast<double>(picture.mHeight);
    double length;
    double side;
    if (picture.mWidth > picture.mHeight) {
      length = w;
      side = static_cast<double>(mTrainingWidth);
    } else {
      length = h;
      side = static_cast<double>(mTrainingHeight);
    }
    // The 2 stands for the two bars. For a 1000 x 500 picture of size 0.4 x 0.2 on a 640 x 480
    // canvas, s is 2 * 1.5625 * 0.0004 = 0.00125; offset (0, 80) then adds 0.1 to the height,
    // giving 0.4 x 0.3, the aspect of the canvas.
    const double s = 2.0 * (length / side) * (configuredWidth / w);
    record->mTargetPhysicalSize = Eigen::Vector2d(configuredWidth + static_cast<double>(mPaddingOffset.x) * s,
                                                  configuredHeight + static_cast<double>(mPaddingOffset.y) * s);

    normalizeKeypoints(geometry, *record);

    record->mCameraCalibration.copyIntrinsics(mCamera);
    record->mCameraCalibration.setDistortion(mCamera.mDistortion);
    record->mTargetLeftTopObjPoint = geometry.mLeftTopObjPoint;
    record->mTargetRightBottomObjPoint = geometry.mRightBottomObjPoint;
    record->mTargetCenter = geometry.mCenter;
    record->mFactorFromImageToPhysics = geometry.mFactorFromImageToPhysics;
    record->mTrackabilityScore = mTrackabilityScore;
    record->mDetectabilityScore = mDetectabilityScore;
  }

  // The count has to be read before the record is moved into the map, as the local pointer may be
  // null afterwards.
  ZELK_LOG_SDK("Image Target Trainer - Totally, {} keypoints were trained from {}.", record->mKeypoints.size(),
               imagePath.string());
  // A name trained before keeps its first record; the new one is dropped.
  mTargets.try_emplace(targetName, std::move(record));
  // Also reached when the name was already taken: true then means that the run finished, while
  // saveTarget still writes the first record.
  ZELK_LOG_SDK("Image Target Trainer - Image target training : Success.");
  return true;
}

}  // namespace ZELKSDK
