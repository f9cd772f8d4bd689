// Target records: defaults, type codes and release through the base pointer.
#include "ObjectTracker/Target/Target.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

using ZELKSDK::ImageTargetDetectableData;
using ZELKSDK::QRCodeTargetDetectableData;
using ZELKSDK::Target;

// Builds the target records directly and checks what a holder of a Target pointer depends on: the
// starting values, the code from getType(), and full release of the derived parts on deletion. The
// last two tests reach the derived records through base pointers, so they work only while
// getType() and the destructor are virtual. Buffer release is read from the share counts of two
// local images.
TEST(TargetRecordsTest, DefaultsOfEveryRecord) {
  const Target base;
  EXPECT_EQ(base.mTargetName, "unknown");
  EXPECT_EQ(base.mTargetPhysicalSize, Eigen::Vector2d(0.0, 0.0));

  const ImageTargetDetectableData image;
  EXPECT_EQ(image.mTargetName, "unknown");
  EXPECT_EQ(image.mTargetPhysicalSize, Eigen::Vector2d(0.0, 0.0));
  EXPECT_EQ(image.mTargetLeftTopObjPoint, Eigen::Vector2d(0.0, 0.0));
  EXPECT_EQ(image.mTargetCenter, Eigen::Vector2d(0.0, 0.0));
  EXPECT_EQ(image.mFactorFromImageToPhysics, Eigen::Vector2d(0.0, 0.0));
  EXPECT_EQ(image.mTargetRightBottomObjPoint, Eigen::Vector2d(0.0, 0.0));
  EXPECT_TRUE(image.mKeypoints.empty());
  EXPECT_TRUE(image.mImages.empty());
  EXPECT_EQ(image.mTrackabilityScore, 0.0f);
  EXPECT_EQ(image.mDetectabilityScore, 0.0f);
  const ZELKSDK::CameraCalibration& camera = image.mCameraCalibration;
  EXPECT_EQ(camera.mIntrinsics, Eigen::Matrix3d::Identity());
  EXPECT_EQ(camera.mResolution, Eigen::Vector2i(0, 0));
  EXPECT_EQ(camera.mFocalLength, Eigen::Vector2d(0.0, 0.0));
  EXPECT_EQ(camera.mInverseFocalLength, Eigen::Vector2d(0.0, 0.0));
  EXPECT_EQ(camera.mPrincipalPoint, Eigen::Vector2d(0.0, 0.0));
  // A tolerance of 0.0 asks for exact zeros; the default one would also let tiny values pass.
  EXPECT_TRUE(camera.mDistortion.isZero(0.0));
  EXPECT_FALSE(camera.mUseUndistortionMap);
  EXPECT_TRUE(camera.mUndistortionMap.empty());

  const QRCodeTargetDetectableData qr;
  EXPECT_EQ(qr.mTargetName, "unknown");
  EXPECT_EQ(qr.mPixelPerBlock, 15);
  EXPECT_FALSE(qr.mQRImage.hasBuffer());

  const ZELKSDK::TargetKeypoint keypoint;
  // A keypoint starts at (-1, -1), not at the origin like the points above, so an unset one
  // differs from one at (0, 0).
  EXPECT_EQ(keypoint.mObjectPoint, Eigen::Vector2d(-1.0, -1.0));
  EXPECT_EQ(keypoint.mLevel, 0);
  EXPECT_EQ(keypoint.mScore, 0.0f);
  for (std::uint8_t b : keypoint.mDescriptor) EXPECT_EQ(b, 0);
}

TEST(TargetRecordsTest, TypeCodesAlsoThroughTheBase) {
  const std::unique_ptr<Target> records[] = {std::make_unique<Target>(),
                                             std::make_unique<ImageTargetDetectableData>(),
                                             std::make_unique<QRCodeTargetDetectableData>()};
  // The array index is the expected code, so the order of the list matters: Target is 0, the image
  // record 1 and the QR record 2.
  for (int code = 0; code < 3; ++code) EXPECT_EQ(records[code]->getType(), code);
}

TEST(TargetRecordsTest, DeletionThroughTheBaseReleasesImages) {
  // The records hold shares of these buffers; deleting through Target must
  // run the derived destructors and drop them (the sanitizer build also
  // reports any leak).
  ZELKVision::GrayImage level(ZELKVision::Size(8, 6));
  ZELKVision::GrayImage code(ZELKVision::Size(25, 25));
  {
    std::unique_ptr<Target> image = std::make_unique<ImageTargetDetectableData>();
    auto& data = static_cast<ImageTargetDetectableData&>(*image);
    data.mImages.push_back(level);
    data.mImages.push_back(level);
    data.mKeypoints.resize(100);
    data.mCameraCalibration.mUndistortionMap.resize(48);
    std::unique_ptr<Target> qr = std::make_unique<QRCodeTargetDetectableData>();
    static_cast<QRCodeTargetDetectableData&>(*qr).mQRImage = code;
    // Three shares are the local level and the two entries of mImages; code has two, the local one
    // and mQRImage. A count of 1 after the block then shows that the vector and the image member
    // were destroyed.
    EXPECT_EQ(level.useCount(), 3);
    EXPECT_EQ(code.useCount(), 2);
  }
  EXPECT_EQ(level.useCount(), 1);
  EXPECT_EQ(code.useCount(), 1);
}

}  // namespace
