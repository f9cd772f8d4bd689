// The names of target folders and of the files in them: the constant pieces
// and the joining rules by which the tracking runtime finds a target's files.
#pragma once

#include <filesystem>
#include <string>

namespace ZELKSDK {

struct TargetFileNames {
  const std::string mFolderPrefix = "TRACK_";                 // folder = directory/TRACK_<name>
  const std::string mImageTargetStem = "TRACK_IMG_TARGET";
  const std::string mQRCodeTargetStem = "TRACK_QRCODE_TARGET";
  const std::string mConfigSuffix = "_CONFIG";                // JSON description
  const std::string mKeypointSuffix = "_KPT";                 // image target keypoints
  const std::string mImageSuffix = "_IMG";                    // image target level image
  const std::string mQRImageSuffix = "_IMG";                  // QR image (its own constant)
  const std::string mCameraSuffix = "_CAM";                   // image target camera
  const std::string mJsonExtension = ".json";
  const std::string mDatExtension = ".dat";
  const std::string mCamExtension = ".cam";
  const std::string mPngExtension = ".png";
};

// The one set of pieces, built on first use.  The library's static
// initialiser calls this before it creates the TargetTrainer, so the pieces
// are destroyed only after the trainer at unload.
const TargetFileNames& targetFileNames();

// directory joined with "TRACK_" as a path (no doubled separator when the
// directory ends in one), then the target name appended as plain text.
std::filesystem::path targetFolderPath(const std::filesystem::path& directory, const std::string& targetName);

// folder joined with the stem as a path, then suffix and extension appended.
std::filesystem::path targetFilePath(const std::filesystem::path& folder, const std::string& stem,
                                     const std::string& suffix, const std::string& extension);

// The files of an image target folder.
std::filesystem::path imageTargetDescriptionPath(const std::filesystem::path& folder); // TRACK_IMG_TARGET_CONFIG.json
std::filesystem::path imageTargetKeypointPath(const std::filesystem::path& folder);    // TRACK_IMG_TARGET_KPT.dat
std::filesystem::path imageTargetLevelImagePath(const std::filesystem::path& folder);  // TRACK_IMG_TARGET_IMG.dat
std::filesystem::path imageTargetCameraPath(const std::filesystem::path& folder);      // TRACK_IMG_TARGET_CAM.cam

// The files of a QR-code target folder.
std::filesystem::path qrCodeTargetDescriptionPath(const std::filesystem::path& folder); // TRACK_QRCODE_TARGET_CONFIG.json
std::filesystem::path qrCodeTargetImagePath(const std::filesystem::path& folder);       // TRACK_QRCODE_TARGET_IMG.png

}  // namespace ZELKSDK
