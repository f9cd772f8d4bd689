// Target records: the polymorphic Target base, the trained image target with
// its keypoints, and the generated QR-code target.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Image/Image.h"
#include "ObjectTracker/Trainer/Image/CameraCalibration.h"

namespace ZELKSDK {

// Records are owned through a pointer to Target (the trainers' maps hold
// std::unique_ptr<Target>), so they are destroyed through the virtual
// destructor.  They are never copied.
class Target {
 public:
  static constexpr int kType = 0;

  Target() = default;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  // Type code of the record kind: 0 Target, 1 ImageTargetDetectableData,
  // 2 QRCodeTargetDetectableData.
  virtual int getType() const { return kType; }
  virtual ~Target() = default;

  std::string mTargetName = "unknown";
  // Physical width, then height, in metres.
  Eigen::Vector2d mTargetPhysicalSize = Eigen::Vector2d::Zero();
};

// One trained keypoint: one detected keypoint paired with one of its
// descriptor levels.
struct TargetKeypoint {
  Eigen::Vector2d mImagePoint = Eigen::Vector2d::Zero();     // level-0 pixels of the training image
  Eigen::Vector2d mDetectedPoint = Eigen::Vector2d::Zero();  // where it was detected, pixels
  Eigen::Vector2d mObjectPoint = Eigen::Vector2d(-1.0, -1.0); // target units; (-1, -1) until normalised
  float mScore = 0.0f;                                       // FAST score
  std::int32_t mLevel = 0;                                   // pyramid level of the descriptor, 0 finest
  std::array<std::uint8_t, 32> mDescriptor{};                // 256-bit ORB descriptor at that level
};

struct ImageTargetDetectableData : public Target {
  static constexpr int kType = 1;
  int getType() const override { return kType; }

  Eigen::Vector2d mTargetLeftTopObjPoint = Eigen::Vector2d::Zero();
  Eigen::Vector2d mTargetCenter = Eigen::Vector2d::Zero();
  Eigen::Vector2d mFactorFromImageToPhysics = Eigen::Vector2d::Zero();
  Eigen::Vector2d mTargetRightBottomObjPoint = Eigen::Vector2d::Zero();
  std::vector<TargetKeypoint> mKeypoints;
  // Pyramid level images, level 0 first; a trained record holds at least level 0.
  std::vector<ZELKVision::GrayImage> mImages;
  CameraCalibration mCameraCalibration;
  float mTrackabilityScore = 0.0f;  // 0 to 1
  float mDetectabilityScore = 0.0f; // always 0
};

struct QRCodeTargetDetectableData : public Target {
  static constexpr int kType = 2;
  int getType() const override { return kType; }

  ZELKVision::GrayImage mQRImage;  // the rendered code, empty until generated
  std::int32_t mPixelPerBlock = 15; // pixels per QR module of mQRImage
};

}  // namespace ZELKSDK
