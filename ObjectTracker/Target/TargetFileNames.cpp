// Target folder and file names.
#include "ObjectTracker/Target/TargetFileNames.h"

namespace ZELKSDK {

// Builds the paths of target folders and their files from one shared set of constant name pieces.
// The per-file functions choose a stem, suffix and extension and leave the joining to
// targetFilePath, so the writers spell out no file names themselves.
const TargetFileNames& targetFileNames() {
  // A function-local static is built once, on the first call, even when several threads arrive
  // together.
  static const TargetFileNames names;
  return names;
}

std::filesystem::path targetFolderPath(const std::filesystem::path& directory, const std::string& targetName) {
  std::filesystem::path folder = directory / targetFileNames().mFolderPrefix;
  // += appends text without a separator: "out" and "logo" give out/TRACK_logo, where / would give
  // out/TRACK_/logo.
  folder += targetName;
  return folder;
}

// Only the stem is joined as a path component. Folder "f" with "TRACK_IMG_TARGET", "_KPT" and
// ".dat" gives f/TRACK_IMG_TARGET_KPT.dat.
std::filesystem::path targetFilePath(const std::filesystem::path& folder, const std::string& stem,
                                     const std::string& suffix, const std::string& extension) {
  std::filesystem::path file = folder / stem;
  file += suffix;
  file += extension;
  return file;
}

std::filesystem::path imageTargetDescriptionPath(const std::filesystem::path& folder) {
  const TargetFileNames& n = targetFileNames();
  return targetFilePath(folder, n.mImageTargetStem, n.mConfigSuffix, n.mJsonExtension);
}

std::filesystem::path imageTargetKeypointPath(const std::filesystem::path& folder) {
  const TargetFileNames& n = targetFileNames();
  return targetFilePath(folder, n.mImageTargetStem, n.mKeypointSuffix, n.mDatExtension);
}

std::filesystem::path imageTargetLevelImagePath(const std::filesystem::path& folder) {
  const TargetFileNames& n = targetFileNames();
  // Shares the ".dat" extension with the keypoint file, so the suffix alone tells the two apart.
  return targetFilePath(folder, n.mImageTargetStem, n.mImageSuffix, n.mDatExtension);
}

std::filesystem::path imageTargetCameraPath(const std::filesystem::path& folder) {
  const TargetFileNames& n = targetFileNames();
  return targetFilePath(folder, n.mImageTargetStem, n.mCameraSuffix, n.mCamExtension);
}

std::filesystem::path qrCodeTargetDescriptionPath(const std::filesystem::path& folder) {
  const TargetFileNames& n = targetFileNames();
  return targetFilePath(folder, n.mQRCodeTargetStem, n.mConfigSuffix, n.mJsonExtension);
}

std::filesystem::path qrCodeTargetImagePath(const std::filesystem::path& folder) {
  const TargetFileNames& n = targetFileNames();
  return targetFilePath(folder, n.mQRCodeTargetStem, n.mQRImageSuffix, n.mPngExtension);
}

}  // namespace ZELKSDK
