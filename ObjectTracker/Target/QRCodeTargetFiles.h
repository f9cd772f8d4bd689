// The QR-code target folder: the writer of TRACK_<name> with its JSON
// description and the QR image as PNG, and the serialiser of the description.
#pragma once

#include <filesystem>

#include <cereal/archives/json.hpp>

#include "ObjectTracker/Target/Target.h"

namespace ZELKSDK {

// Writes directory/TRACK_<mTargetName>/ with
//   TRACK_QRCODE_TARGET_CONFIG.json  description (cereal JSON archive)
//   TRACK_QRCODE_TARGET_IMG.png      mQRImage as 8-bit grey PNG, no flip
// The folder is created with its parents or reused; other files in it are
// left alone.  Both files are written under temporary names first and replace
// the old ones only once both are complete, so a failed save keeps the files
// of an earlier one.  False for an empty directory path (nothing is created),
// a folder that cannot be created, a description that cannot be written or an
// image that cannot be written (an empty image included).  Never throws.
bool saveQRCodeTargetFiles(const std::filesystem::path& directory, const QRCodeTargetDetectableData& record) noexcept;

// The members of the description's record object, in order: "Version" (2),
// "Target Name", "Target Width (m)", "Target Height (m)", "Pixel per Block".
void saveQRCodeTargetInfo(cereal::JSONOutputArchive& archive, const QRCodeTargetDetectableData& record);

}  // namespace ZELKSDK
