// QRCodeTargetGenerator: turns a target name into a QR-code target (a version-2
// QR code painted as a grey image) and writes its target folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Image/Image.h"
#include "ObjectTracker/Target/Target.h"

namespace qrcodegen {
class QrCode;
}

namespace ZELKSDK {

class TrainerConfig;

// The symbol every QR-code target uses: version 2, 25 x 25 modules, at error
// correction level M.
constexpr std::int32_t kQRCodeTargetVersion = 2;
constexpr std::int32_t kQRCodeTargetModules = 25;
// Names longer than this are refused before encoding; 38 is the version-2
// level-M capacity in alphanumeric mode (byte mode holds only 26).
constexpr std::size_t kQRCodeTargetMaxNameLength = 38;

// Paints an S x S module grid of the symbol at N pixels per module into a
// (S * N) x (S * N) grey image: dark modules 0, light modules 255, no quiet
// zone (module (0, 0) starts at pixel (0, 0)).  Modules outside the symbol
// count as light.  Empty image when N or S is 0 or the image would exceed the
// image size limits.
ZELKVision::GrayImage renderQRCodeImage(const qrcodegen::QrCode& symbol, std::uint32_t pixelsPerModule,
                                        std::uint32_t moduleCount);

class QRCodeTargetGenerator {
 public:
  // The configuration is the facade's own table, read at each run; not owned.
  explicit QRCodeTargetGenerator(const TrainerConfig* config);
  QRCodeTargetGenerator(const QRCodeTargetGenerator&) = delete;
  QRCodeTargetGenerator& operator=(const QRCodeTargetGenerator&) = delete;
  ~QRCodeTargetGenerator();

  // Encodes the name (qrcodegen's segment choice, level M, version 2, mask 0,
  // no level boost) and paints it at QRCode.Pattern.PixelSize pixels per
  // module; the record under the name (reused when it exists) then holds the
  // name, the image, the pixels per module and QRCode.PhysicalSize as both
  // sides.  False when the name is longer than 38 characters, does not fit
  // into the symbol (more than 26 bytes of a byte-mode name), or the pixel
  // size gives no image (below 1, or too large for an image); the record made
  // or found stays in the map unchanged then.  Never throws.
  bool run(const std::string& name);

  // Writes the named record's target folder into directory (see
  // saveQRCodeTargetFiles).  False when no record has this name.
  bool saveTarget(const std::string& name, const std::filesystem::path& directory) const;

  // The record generated under the name, or nullptr.
  const QRCodeTargetDetectableData* getTarget(const std::string& name) const;

  // Builds the settings diagnostics of a run for the name.
  void logSettings(const std::string& name) const;

 private:
  std::map<std::string, std::unique_ptr<Target>> mTargets;
  const TrainerConfig* mConfig = nullptr;
};

}  // namespace ZELKSDK
