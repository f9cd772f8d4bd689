// ImageTargetTrainer: turns one picture into a trained image target (multi-scale
// FAST corners with ORB descriptors, trackability score, heat-map, keypoints in
// target units) and writes the trained record as an image target folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Feature/FastCornerDetector.h"
#include "Image/Image.h"
#include "Image/Point2i.h"
#include "ObjectTracker/Target/Target.h"
#include "ObjectTracker/Trainer/Image/CameraCalibration.h"
#include "TrainerConfig.h"

namespace ZELKSDK {

// The target's frame, computed once per training run.  The centre and the
// corners it derives from are undistorted normalised camera coordinates; the
// object points are in physical units (metres when a physical size was given)
// relative to the centre.  Every value is -1 until computed.
struct TargetGeometry {
  Eigen::Vector2d mLeftTopObjPoint = Eigen::Vector2d(-1.0, -1.0);
  Eigen::Vector2d mRightBottomObjPoint = Eigen::Vector2d(-1.0, -1.0);
  Eigen::Vector2d mCenter = Eigen::Vector2d(-1.0, -1.0);
  Eigen::Vector2d mFactorFromImageToPhysics = Eigen::Vector2d(-1.0, -1.0);
};

class ImageTargetTrainer {
 public:
  // Values of mPaddingMode.
  static constexpr std::int32_t kPaddingNotAssigned = -1;
  static constexpr std::int32_t kPaddingLeftRight = 0;  // bars left and right
  static constexpr std::int32_t kPaddingTopBottom = 1;  // bars top and bottom
  static constexpr std::int32_t kPaddingNone = 2;

  // Values of mPhysicalSizeState.
  static constexpr std::int32_t kPhysicalSizeDefault = 0;   // 1.0 x 1.0
  static constexpr std::int32_t kPhysicalSizeGiven = 1;
  static constexpr std::int32_t kPhysicalSizeMismatch = 2;  // the picture did not match it

  // Copies the configuration, reads it into the working fields and takes over
  // the calibration's intrinsics and distortion.
  ImageTargetTrainer(const TrainerConfig& config, const CameraCalibration& calibration);
  ~ImageTargetTrainer();
  ImageTargetTrainer(const ImageTargetTrainer&) = delete;
  ImageTargetTrainer& operator=(const ImageTargetTrainer&) = delete;

  void loadConfiguration();
  void loadCameraCalibration(const CameraCalibration& calibration);

  // The training run: reloads the picture at imagePath as grey, turns a
  // portrait picture to landscape, checks it against the physical size, pads it
  // into the training resolution, detects the keypoints, rates them, draws the
  // heat-map, normalises the keypoints and stores the record under targetName
  // (an existing record of that name is kept).  False on any failure; never
  // throws.
  bool train(const std::filesystem::path& imagePath, const std::string& targetName);

  // Writes the record stored under targetName as the folder
  // directory/TRACK_<targetName>; false when no such record exists or the
  // writer fails.
  bool saveTarget(const std::string& targetName, const std::filesystem::path& directory) const;

  // padded true: the overlay itself (the padded picture at training resolution
  // with the heat-map blended over it, sharing its pixels).  padded false: the
  // view of the picture inside the padding; empty when there is no overlay.
  ZELKVision::RGBImage getTargetImage(bool padded) const;

  float getTrackabilityScore() const { return mTrackabilityScore; }
  float getDetectabilityScore() const { return mDetectabilityScore; }

  // Fits the picture into a zero-filled canvas of the training size, keeping
  // its aspect: the side that fits is scaled to the canvas, the other is
  // centred with bars (an odd padding leaves its extra pixel right or bottom).
  // offset and mode are written once computed, padded only when the resize
  // succeeds; an empty picture (or a canvas that cannot be made) leaves all
  // three alone.
  bool fitImageToTargetAspect(const ZELKVision::GrayImage& picture, ZELKVision::GrayImage& padded,
                              ZELKVision::Point2i& offset, std::int32_t& mode) const;

  // The four object corners (z = 0, divided by the geometry's factor) and the
  // four image corners of the picture inside the padding, clockwise from the
  // left-top.  False, with the lists filled but unshifted, while the padding
  // mode is unassigned.
  bool getPaddedTargetCorners(const TargetGeometry& geometry, const ZELKVision::Point2i& paddingOffset,
                              std::vector<Eigen::Vector3d>& objectCorners,
                              std::vector<Eigen::Vector2d>& imageCorners) const;

  // The share of grid cells (Image.Grid.Row x Image.Grid.Col, inside a 15-pixel
  // border of the training canvas) that are filled to the expected count
  // Image.FAST.Number / cells, each cell counting at most 1.  0 for an empty
  // grid.
  float computeTrackabilityScore(const std::vector<ZELKVision::KeyPoint>& keypoints) const;

  // The target's frame from the canvas size, the padding offset and the
  // physical size (used only while mPhysicalSizeState is kPhysicalSizeGiven;
  // otherwise the width is 1 and the height follows the picture's aspect).
  void computeTargetGeometry(TargetGeometry& geometry, const Eigen::Vector2d& physicalSize,
                             const Eigen::Vector2d& canvasSize, const Eigen::Vector2d& paddingOffset) const;

  // Object point of every keypoint: its undistorted level-0 position relative
  // to the centre, times the factor.
  void normalizeKeypoints(const TargetGeometry& geometry, ImageTargetDetectableData& record) const;

  // Heat-map of the points over the grey picture and the picture with the
  // heat-map blended over it; false (outputs untouched) for an empty picture
  // or no points.
  bool generateHeatmap(const ZELKVision::GrayImage& picture, const std::vector<ZELKVision::Point2i>& points,
                       ZELKVision::RGBImage& heatmap, ZELKVision::RGBImage& overlay) const;

  // Field order follows the data model; destruction runs in reverse, so the
  // overlay goes first and the configuration last.
  TrainerConfig mConfig;
  std::uint32_t mTrainingWidth = 0;
  std::uint32_t mTrainingHeight = 0;
  ZELKVision::Point2i mPaddingOffset;
  std::int32_t mPaddingMode = kPaddingNotAssigned;
  std::int32_t mPhysicalSizeState = kPhysicalSizeDefault;
  std::uint8_t mPyramidLevels = 1;
  std::uint8_t mMVGPyramidLevels = 1;
  double mPyramidRatio = 1.0;
  double mMVGPyramidRatio = 1.0;
  std::map<std::string, std::unique_ptr<ImageTargetDetectableData>> mTargets;
  std::unique_ptr<ZELKVision::FastCornerDetector> mDetector;
  ZELKVision::FastCornerDetectorConfig mImageDetectorConfig;
  ZELKVision::FastCornerDetectorConfig mMVGDetectorConfig;
  CameraCalibration mCamera;
  ZELKVision::RGBImage mHeatmap;
  ZELKVision::RGBImage mHeatmapOverlay;
  float mTrackabilityScore = 0.0f;
  float mDetectabilityScore = 0.0f;

  // FAST corners with ORB descriptors of one synthetic view, found with the
  // synthetic-view detector settings on a fresh pyramid of the view; H carries
  // padded-picture pixels onto view pixels and makes the grid selection work
  // in picture coordinates.
  std::vector<ZELKVision::KeyPoint> detectViewKeypoints(const ZELKVision::GrayImage& view,
                                                        const Eigen::Matrix3d& H) const;

 private:
  bool runTraining(const std::filesystem::path& imagePath, const std::string& targetName);

  // Adds keypoints found in synthetic views of the padded picture to the
  // record.  Reached only with Config.MVG.Enabled; false, adding nothing, when
  // the views cannot be rendered (no display, no OpenGL 3.3 context).
  bool synthesizeKeypoints(const ZELKVision::GrayImage& paddedImage, const ZELKVision::Point2i& paddingOffset,
                           const TargetGeometry& geometry, ImageTargetDetectableData& record);
};

}  // namespace ZELKSDK
