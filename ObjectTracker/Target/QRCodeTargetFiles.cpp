// Writer of the QR-code target folder for the tracking runtime.
#include "ObjectTracker/Target/QRCodeTargetFiles.h"

#include <cstdint>
#include <string>

#include <cereal/types/string.hpp>

#include "Image/ImageIO.h"
#include "ObjectTracker/Target/TargetFileNames.h"
#include "ObjectTracker/Target/TargetFileWriter.h"

namespace ZELKSDK {

namespace {
// The description format version the tracking runtime expects of QR targets.
constexpr std::int32_t kQRCodeTargetDescriptionVersion = 2;
}  // namespace

// Writes a generated QR-code target as a JSON description plus a PNG of the code.
// saveQRCodeTargetFiles creates the folder, writes the description as a stream and the image
// through a writer that takes a file name, then commits both. The image is renamed first and the
// description last, because commit works backwards through the order of writing.
void saveQRCodeTargetInfo(cereal::JSONOutputArchive& archive, const QRCodeTargetDetectableData& record) {
  archive(cereal::make_nvp("Version", kQRCodeTargetDescriptionVersion),
          cereal::make_nvp("Target Name", record.mTargetName),
          cereal::make_nvp("Target Width (m)", static_cast<double>(record.mTargetPhysicalSize(0))),
          cereal::make_nvp("Target Height (m)", static_cast<double>(record.mTargetPhysicalSize(1))),
          cereal::make_nvp("Pixel per Block", static_cast<std::int32_t>(record.mPixelPerBlock)));
}

bool saveQRCodeTargetFiles(const std::filesystem::path& directory, const QRCodeTargetDetectableData& record) noexcept {
  try {
    // An empty path joined with the prefix would give the relative folder TRACK_<name> in the
    // current working directory, so it is refused before anything is created.
    if (directory.empty()) return false;

    const std::filesystem::path folder = targetFolderPath(directory, record.mTargetName);
    // A folder created here stays behind if a later step fails; only the temporary files are
    // removed.
    if (!createTargetFolder(folder)) return false;

    PendingTargetFiles files;
    if (!files.writeStream(qrCodeTargetDescriptionPath(folder), false, [&record](std::ostream& stream) {
          writeJSONDescription(stream, [&record](cereal::JSONOutputArchive& archive) {
            saveQRCodeTargetInfo(archive, record);
          });
        })) {
      return false;
    }
    // The temporary name keeps the ".png" ending, which selects the format.
    if (!files.writeFile(qrCodeTargetImagePath(folder), [&record](const std::filesystem::path& temporaryPath) {
          // The image writer's own result decides first; writeFile then also checks that a regular
          // file exists under the temporary name.
          return ZELKVision::SaveGrayImageFile(record.mQRImage, temporaryPath.string(), false, 80);
        })) {
      return false;
    }
    return files.commit();
  } catch (...) {
    return false;
  }
}

}  // namespace ZELKSDK
