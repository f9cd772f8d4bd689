// The image target folder: the writer of TRACK_<name> with its JSON
// description and its keypoint, level-image and camera files, and the
// serialisers of their contents.
#pragma once

#include <cstdint>
#include <filesystem>
#include <type_traits>
#include <vector>

#include <Eigen/Core>
#include <cereal/archives/json.hpp>
#include <cereal/archives/portable_binary.hpp>

#include "ObjectTracker/Target/Target.h"

namespace ZELKSDK {

// Writes directory/TRACK_<mTargetName>/ with
//   TRACK_IMG_TARGET_CONFIG.json  description (cereal JSON archive)
//   TRACK_IMG_TARGET_KPT.dat      flag byte, uint64 count, 112 bytes per keypoint
//   TRACK_IMG_TARGET_IMG.dat      flag byte and the level-0 image only
//   TRACK_IMG_TARGET_CAM.cam      flag byte and the camera values, 113 bytes
// (portable binary archives, little-endian).  The folder is created with its
// parents or reused; other files in it are left alone.  Every file is written
// under a temporary name first and the four replace the old ones only once
// all are complete, so a failed save keeps the files of an earlier one.
// True when all four files were written; false on any failure (folder not
// created, a file not opened or not fully written, no level image).  Never
// throws.
bool saveImageTargetFiles(const std::filesystem::path& directory, const ImageTargetDetectableData& record) noexcept;

// The members of the description's record object, in order: mTargetName,
// mTargetPhysicalSize(0/1), mImages.size(), mTargetLeftTopObjPoint(0/1),
// mTargetRightBottomObjPoint(0/1), mTargetCenter(0/1),
// mFactorFromImageToPhysics(0/1), mTrackabilityScore, mDetectabilityScore
// (scores widened to double).
void saveImageTargetInfo(const ImageTargetDetectableData& record, cereal::JSONOutputArchive& archive);

// Size tag (uint64 count) then per keypoint: mImagePoint, mDetectedPoint,
// mObjectPoint (each as saveMatrix), mLevel (int32), mScore (float), the 32
// descriptor bytes.  The level goes before the score.
void saveKeypoints(cereal::PortableBinaryOutputArchive& archive, const std::vector<TargetKeypoint>& keypoints);

// Channel count (uint32, 1), row length in bytes (uint32), size as saveMatrix
// of int32 (W, H), pixel count (uint64), then the pixels row by row.
void saveLevelImage(cereal::PortableBinaryOutputArchive& archive, const ZELKVision::GrayImage& image);

// mResolution, focal length, principal point, distortion, each as saveMatrix.
void saveCameraCalibration(cereal::PortableBinaryOutputArchive& archive, const CameraCalibration& camera);

// A fixed-size column vector of int32, float or double: rows (int32),
// columns (int32), then the elements in index order.
template <typename Derived>
void saveMatrix(cereal::PortableBinaryOutputArchive& archive, const Eigen::MatrixBase<Derived>& matrix) {
  using Scalar = typename Derived::Scalar;
  static_assert(Derived::RowsAtCompileTime > 0 && Derived::ColsAtCompileTime == 1,
                "saveMatrix writes fixed-size column vectors");
  static_assert(std::is_same<Scalar, std::int32_t>::value || std::is_same<Scalar, float>::value ||
                    std::is_same<Scalar, double>::value,
                "saveMatrix writes int32, float or double elements");
  archive(static_cast<std::int32_t>(matrix.rows()), static_cast<std::int32_t>(matrix.cols()));
  for (Eigen::Index i = 0; i < matrix.rows(); ++i) {
    const Scalar value = matrix(i, 0);
    archive(value);
  }
}

}  // namespace ZELKSDK
