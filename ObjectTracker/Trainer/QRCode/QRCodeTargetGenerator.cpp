// QR-code target generation with qrcodegen.
#include "ObjectTracker/Trainer/QRCode/QRCodeTargetGenerator.h"

#include <cstring>
#include <vector>

#include <qrcodegen/qrcodegen.hpp>

#include "Common/Log.h"
#include "Common/Profiler.h"
#include "ObjectTracker/Target/QRCodeTargetFiles.h"
#include "api/TrainerConfig.h"

namespace ZELKSDK {

ZELKVision::GrayImage renderQRCodeImage(const qrcodegen::QrCode& symbol, std::uint32_t pixelsPerModule,
                                        std::uint32_t moduleCount) {
  // The side is formed in 64 bits: a 32-bit product could wrap to a small
  // side while the blocks are still placed at x * N, far outside the image.
  const std::uint64_t side = static_cast<std::uint64_t>(moduleCount) * pixelsPerModule;
  if (side == 0 || side > static_cast<std::uint64_t>(ZELKVision::kMaxImagePixels) ||
      side * side > static_cast<std::uint64_t>(ZELKVision::kMaxImagePixels)) {
    return ZELKVision::GrayImage();
  }
  ZELKVision::GrayImage image;
  if (!image.create(ZELKVision::Size(static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side)))) {
    return ZELKVision::GrayImage();
  }
  image.fill(ZELKVision::GrayPixel{{0}});

  const std::size_t n = pixelsPerModule;
  const std::size_t rowLength = static_cast<std::size_t>(side);
  for (std::uint32_t my = 0; my < moduleCount; ++my) {
    // Paint the first pixel row of the module row, then copy it down the block.
    const std::int32_t firstRow = static_cast<std::int32_t>(static_cast<std::size_t>(my) * n);
    unsigned char* first = image.bytes() + static_cast<std::size_t>(firstRow) * image.mRowBytes;
    for (std::uint32_t mx = 0; mx < moduleCount; ++mx) {
      // getModule answers false (light) outside the symbol.
      if (!symbol.getModule(static_cast<int>(mx), static_cast<int>(my))) {
        std::memset(first + static_cast<std::size_t>(mx) * n, 255, n);
      }
    }
    for (std::size_t r = 1; r < n; ++r) {
      std::memcpy(first + r * image.mRowBytes, first, rowLength);
    }
  }
  return image;
}

QRCodeTargetGenerator::QRCodeTargetGenerator(const TrainerConfig* config) : mConfig(config) {}

QRCodeTargetGenerator::~QRCodeTargetGenerator() = default;

void QRCodeTargetGenerator::logSettings(const std::string& name) const {
  ZELK_LOG_SDK("QRCode encode string (same as input target name) : {}", name);
  ZELK_LOG_SDK("QRCode encode version (constant variable) : {}", kQRCodeTargetVersion);
  if (mConfig != nullptr) {
    ZELK_LOG_SDK("QRCode pixel size per pattern : {}", mConfig->mQRCodePatternPixelSize.mValue);
    ZELK_LOG_SDK("QRCode physical size : {}", mConfig->mQRCodePhysicalSize.mValue);
  }
}

bool QRCodeTargetGenerator::run(const std::string& name) {
  try {
    ZELK_LOG_SDK("Start QRCode target generation.");

    QRCodeTargetDetectableData* record = nullptr;
    auto found = mTargets.find(name);
    if (found != mTargets.end()) {
      ZELK_LOG_SDK("Overwrite the existing QRCode target.");
      record = dynamic_cast<QRCodeTargetDetectableData*>(found->second.get());
    }
    if (record == nullptr) {
      auto fresh = std::make_unique<QRCodeTargetDetectableData>();
      record = fresh.get();
      mTargets[name] = std::move(fresh);
    }

    logSettings(name);

    if (name.size() > kQRCodeTargetMaxNameLength) {
      ZELK_LOG_SDK("Target name is too long, please rename your target name under {} character length.",
                   kQRCodeTargetMaxNameLength);
      return false;
    }
    if (mConfig == nullptr) return false;

    ZELK_PROFILE_BLOCK("ZELKSDK::QRCodeTargetGenerator::run");

    const std::vector<qrcodegen::QrSegment> segments = qrcodegen::QrSegment::makeSegments(name.c_str());
    // Throws data_too_long when the text does not fit into version 2 at level M.
    const qrcodegen::QrCode symbol = qrcodegen::QrCode::encodeSegments(
        segments, qrcodegen::QrCode::Ecc::MEDIUM, kQRCodeTargetVersion, kQRCodeTargetVersion, 0, false);

    // The value is a signed table entry; anything below one module pixel
    // would give no image (or, read as unsigned, an enormous one).
    const std::int32_t pixelsPerModule = mConfig->mQRCodePatternPixelSize.mValue;
    if (pixelsPerModule < 1) return false;
    ZELKVision::GrayImage image = renderQRCodeImage(symbol, static_cast<std::uint32_t>(pixelsPerModule),
                                                    static_cast<std::uint32_t>(symbol.getSize()));
    if (image.isEmpty()) return false;

    const double physicalSize = mConfig->mQRCodePhysicalSize.mValue;
    record->mTargetName = name;
    record->mQRImage = image;
    record->mPixelPerBlock = pixelsPerModule;
    record->mTargetPhysicalSize = Eigen::Vector2d(physicalSize, physicalSize);

    ZELK_LOG_SDK("QRCode image output resolution : {} x {}", image.mWidth, image.mHeight);
    ZELK_LOG_SDK("QRCode target generation : Success.");
    return true;
  } catch (...) {
    // qrcodegen::data_too_long, or an allocation failure: no target.
    return false;
  }
}

bool QRCodeTargetGenerator::saveTarget(const std::string& name, const std::filesystem::path& directory) const {
  const QRCodeTargetDetectableData* record = getTarget(name);
  if (record == nullptr) {
    ZELK_LOG_SDK("Failed to save a target.");
    return false;
  }
  return saveQRCodeTargetFiles(directory, *record);
}

const QRCodeTargetDetectableData* QRCodeTargetGenerator::getTarget(const std::string& name) const {
  auto found = mTargets.find(name);
  if (found == mTargets.end()) return nullptr;
  return dynamic_cast<const QRCodeTargetDetectableData*>(found->second.get());
}

}  // namespace ZELKSDK
