// Writer of the image target folder for the tracking runtime.
#include "ObjectTracker/Target/ImageTargetFiles.h"

#include <string>

#include <cereal/types/string.hpp>

#include "ObjectTracker/Target/TargetFileNames.h"
#include "ObjectTracker/Target/TargetFileWriter.h"

namespace ZELKSDK {

// Turns one trained image target record into the four files of its folder. saveImageTargetFiles
// builds the folder path, then passes one serialiser per file to a PendingTargetFiles object,
// which holds everything under temporary names until commit. The description is text JSON; the
// keypoints, level image and camera each get a portable binary archive of their own. The binary
// layouts carry no field names, so the order of the writes is the format and a reader has to
// follow it exactly.
void saveImageTargetInfo(const ImageTargetDetectableData& record, cereal::JSONOutputArchive& archive) {
  archive(cereal::make_nvp("mTargetName", record.mTargetName));
  saveVector2dJSON(archive, "mTargetPhysicalSize", record.mTargetPhysicalSize);
  // Only the number of pyramid levels is recorded here. The level-image file holds level 0 alone,
  // so a record with 4 levels says 4 although one image is stored.
  archive(cereal::make_nvp("mImages.size()", static_cast<std::uint64_t>(record.mImages.size())));
  saveVector2dJSON(archive, "mTargetLeftTopObjPoint", record.mTargetLeftTopObjPoint);
  saveVector2dJSON(archive, "mTargetRightBottomObjPoint", record.mTargetRightBottomObjPoint);
  saveVector2dJSON(archive, "mTargetCenter", record.mTargetCenter);
  saveVector2dJSON(archive, "mFactorFromImageToPhysics", record.mFactorFromImageToPhysics);
  archive(cereal::make_nvp("mTrackabilityScore", static_cast<double>(record.mTrackabilityScore)),
          cereal::make_nvp("mDetectabilityScore", static_cast<double>(record.mDetectabilityScore)));
}

// Each point takes 4 + 4 + 16 = 24 bytes (rows, columns, two doubles), so a keypoint is 3 * 24 + 4
// + 4 + 32 = 112 bytes. An empty vector writes a count of 0 and nothing after it.
void saveKeypoints(cereal::PortableBinaryOutputArchive& archive, const std::vector<TargetKeypoint>& keypoints) {
  archive(cereal::make_size_tag(static_cast<cereal::size_type>(keypoints.size())));
  for (const TargetKeypoint& keypoint : keypoints) {
    saveMatrix(archive, keypoint.mImagePoint);
    saveMatrix(archive, keypoint.mDetectedPoint);
    saveMatrix(archive, keypoint.mObjectPoint);
    archive(static_cast<std::int32_t>(keypoint.mLevel), keypoint.mScore);
    // Raw bytes without a size tag: the reader has to know the length of 32.
    archive(cereal::binary_data(keypoint.mDescriptor.data(), keypoint.mDescriptor.size()));
  }
}

// An image without a buffer is written as a valid header with size 0 x 0 and no pixels, not as an
// error.
void saveLevelImage(cereal::PortableBinaryOutputArchive& archive, const ZELKVision::GrayImage& image) {
  // Written as a compact W x H block whatever the pitch of the image's buffer.
  const bool hasBuffer = image.hasBuffer() && image.mData != nullptr;
  const std::int32_t width = hasBuffer && image.mWidth > 0 ? image.mWidth : 0;
  const std::int32_t height = hasBuffer && image.mHeight > 0 ? image.mHeight : 0;
  const std::uint32_t channels = 1;
  const std::uint32_t rowBytes = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(sizeof(ZELKVision::GrayPixel));
  archive(channels, rowBytes);
  saveMatrix(archive, Eigen::Matrix<std::int32_t, 2, 1>(width, height));
  // Widened before multiplying: 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits.
  const std::uint64_t count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  archive(cereal::make_size_tag(static_cast<cereal::size_type>(count)));
  for (std::int32_t y = 0; y < height; ++y) {
    // Fetching each row through row(y) leaves any padding between rows out of the file. With
    // height 0 the loop does not run, so row is not called on an image without a buffer.
    archive(cereal::binary_data(image.row(y), static_cast<std::size_t>(width) * sizeof(ZELKVision::GrayPixel)));
  }
}

// The sizes are 16 for the resolution (8 of header, two int32), 24 each for focal length and
// principal point, and 48 for the distortion: 112 bytes, or 113 with the archive's flag byte. K
// and the inverse focal length are not written.
void saveCameraCalibration(cereal::PortableBinaryOutputArchive& archive, const CameraCalibration& camera) {
  saveMatrix(archive, camera.mResolution);
  saveMatrix(archive, camera.mFocalLength);
  saveMatrix(archive, camera.mPrincipalPoint);
  saveMatrix(archive, camera.mDistortion);
}

bool saveImageTargetFiles(const std::filesystem::path& directory, const ImageTargetDetectableData& record) noexcept {
  try {
    // The level-image file holds level 0; a record without one has nothing
    // to write there.
    if (record.mImages.empty()) return false;

    const std::filesystem::path folder = targetFolderPath(directory, record.mTargetName);
    if (!createTargetFolder(folder)) return false;

    // Every early return below runs this object's destructor, which removes the temporaries
    // written so far.
    PendingTargetFiles files;
    if (!files.writeStream(imageTargetDescriptionPath(folder), false, [&record](std::ostream& stream) {
          writeJSONDescription(stream, [&record](cereal::JSONOutputArchive& archive) {
            saveImageTargetInfo(record, archive);
          });
        })) {
      return false;
    }
    if (!files.writeStream(imageTargetKeypointPath(folder), true, [&record](std::ostream& stream) {
          // Constructing the archive writes the leading flag byte, so each binary file needs
          // exactly one archive.
          cereal::PortableBinaryOutputArchive archive(stream);
          saveKeypoints(archive, record.mKeypoints);
        })) {
      return false;
    }
    if (!files.writeStream(imageTargetLevelImagePath(folder), true, [&record](std::ostream& stream) {
          cereal::PortableBinaryOutputArchive archive(stream);
          saveLevelImage(archive, record.mImages.front());
        })) {
      return false;
    }
    if (!files.writeStream(imageTargetCameraPath(folder), true, [&record](std::ostream& stream) {
          cereal::PortableBinaryOutputArchive archive(stream);
          saveCameraCalibration(archive, record.mCameraCalibration);
        })) {
      return false;
    }
    // Camera, level image, keypoints, then the description last.
    return files.commit();
  } catch (...) {
    return false;
  }
}

}  // namespace ZELKSDK
