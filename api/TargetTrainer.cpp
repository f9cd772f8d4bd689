#include "TargetTrainer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <system_error>

#include "Image/ImageOP.h"
#include "ObjectTracker/Trainer/Image/ImageTargetTrainer.h"
#include "ObjectTracker/Trainer/QRCode/QRCodeTargetGenerator.h"
#include "StatusMessage.h"

namespace ZELKSDK {

namespace fs = std::filesystem;

namespace {

// Existence tests never throw: a query that fails for any reason counts as
// "not there".
bool isRegularFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(fs::path(path), error);
}

bool isDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}


}  // namespace

CameraCalibration defaultTrainingCalibration() {
  CameraCalibration calibration;
  const double fx = 321.21015433728;
  const double fy = 320.029337062024;
  calibration.mResolution = Eigen::Vector2i(640, 480);
  calibration.mFocalLength = Eigen::Vector2d(fx, fy);
  calibration.mInverseFocalLength = Eigen::Vector2d(1.0 / fx, 1.0 / fy);
  calibration.mPrincipalPoint = Eigen::Vector2d(320.0, 240.0);
  calibration.mIntrinsics << fx, 0.0, 320.0, 0.0, fy, 240.0, 0.0, 0.0, 1.0;
  calibration.setDistortion(DistortionCoefficients::Zero());
  return calibration;
}

ImageBuffer toImageBuffer(const ZELKVision::RGBImage& image) {
  ImageBuffer buffer;
  buffer.mChannels = 3;
  if (image.isEmpty()) return buffer;
  const std::size_t rowLength = static_cast<std::size_t>(image.mWidth) * 3u;
  buffer.mBytes.resize(rowLength * static_cast<std::size_t>(image.mHeight));
  // Row by row through the pitch, so that a view is handed out as its own
  // rectangle; for a whole picture this is the same single run of bytes.
  for (std::int32_t y = 0; y < image.mHeight; ++y) {
    std::memcpy(buffer.mBytes.data() + rowLength * static_cast<std::size_t>(y), image.row(y), rowLength);
  }
  buffer.mWidth = static_cast<std::uint32_t>(image.mWidth);
  buffer.mHeight = static_cast<std::uint32_t>(image.mHeight);
  buffer.mRowBytes = image.mRowBytes;
  return buffer;
}

TargetTrainer::TargetTrainer() { mConfig.mConfigTargetName.mValue.clear(); }

TargetTrainer::~TargetTrainer() = default;

const ZELKVision::RGBImage* TargetTrainer::picture(bool heatMap) const {
  const ZELKVision::RGBImage& image = heatMap ? mHeatmapImage : mImage;
  if (image.isEmpty()) {
    sendStatusMessage(heatMap ? "ERROR: No heat-map to retrieve" : "ERROR: No image data to retrieve");
    return nullptr;
  }
  return &image;
}

const ZELKVision::RGBImage* TargetTrainer::qrCodePicture() const {
  if (mQRCodeImage.isEmpty()) {
    sendStatusMessage("ERROR: No QRCode image data to retrieve");
    return nullptr;
  }
  return &mQRCodeImage;
}

namespace {
ImageBuffer bufferOf(const ZELKVision::RGBImage* image) { return image ? toImageBuffer(*image) : ImageBuffer(); }
ZELKVision::Size sizeOf(const ZELKVision::RGBImage* image) { return image ? image->size() : ZELKVision::Size(); }
}  // namespace

ImageBuffer TargetTrainer::getImageBuffer() const { return bufferOf(picture(false)); }
ImageBuffer TargetTrainer::getHeatmapBuffer() const { return bufferOf(picture(true)); }
ImageBuffer TargetTrainer::getQRCodeImageBuffer() const { return bufferOf(qrCodePicture()); }
ZELKVision::Size TargetTrainer::getImageSize(bool heatMap) const { return sizeOf(picture(heatMap)); }
ZELKVision::Size TargetTrainer::getQRCodeImageSize() const { return sizeOf(qrCodePicture()); }
bool TargetTrainer::isImageLoaded() const { return picture(false) != nullptr; }

bool TargetTrainer::loadImage(const std::string& imagePath) {
  if (!isRegularFile(imagePath)) {
    sendStatusMessage("ERROR: image file does not exist");
    return false;
  }
  mImagePath = imagePath;
  mImageTrained = false;
  mImage = ZELKVision::RGBImage();  // release the old picture before decoding the new one
  mImage = ZELKVision::loadImageRGB(imagePath);  // decodes with the vertical flip off
  if (!mImage.isEmpty()) {
    sendStatusMessage("SUCCESS: image loaded");
    return true;
  }
  sendStatusMessage("ERROR: image could not be loaded");
  return false;
}

bool TargetTrainer::setTargetName(const std::string& name) {
  if (name.empty()) {
    sendStatusMessage("ERROR: empty name");
    return false;
  }
  if (name.size() >= mMaxTargetNameLength) {
    sendStatusMessage("The provided name is to long. Maximum length is " + std::to_string(mMaxTargetNameLength));
    return false;
  }
  const std::regex pattern(mTargetNamePattern, std::regex::ECMAScript);
  if (!std::regex_match(name, pattern)) {
    sendStatusMessage("The provided name does not match the expected format: " + mTargetNamePattern);
    return false;
  }
  mConfig.mConfigTargetName.mValue = name;
  sendStatusMessage("SUCCESS: Target name set to " + name);
  return true;
}

bool TargetTrainer::setImageSizePhysical(float width, float height) {
  // Only values of 0 or below are refused; a NaN passes and is stored.
  if (width <= 0.0f || height <= 0.0f) {
    sendStatusMessage("Error: physical image dimensions do not fit");
    return false;
  }
  mConfig.mObjectPhysicalWidth.mValue = static_cast<double>(width);
  mConfig.mObjectPhysicalHeight.mValue = static_cast<double>(height);
  return true;
}

bool TargetTrainer::setQRCodeSizePhysical(float size) {
  if (size <= 0.0f) {
    sendStatusMessage("Error: physical qr code dimensions do not fit");
    return false;
  }
  mConfig.mQRCodePhysicalSize.mValue = static_cast<double>(size);
  return true;
}

bool TargetTrainer::setQRCodeSizeToGenerate(std::uint32_t pixels) {
  constexpr std::uint32_t kModules = 25;
  mQRCodeGenerated = false;
  if (pixels < kModules) {
    sendStatusMessage("ERROR: minimum size of QR code is " + std::to_string(kModules));
    return false;
  }
  const std::uint32_t largest = static_cast<std::uint32_t>(mMaxQRCodeModulePixels) * kModules;
  if (pixels > largest) {
    sendStatusMessage("ERROR: maximum size of QR code is " + std::to_string(largest));
    return false;
  }
  if (pixels % kModules != 0) {
    sendStatusMessage("WARNING: QR code size got reset to: " + std::to_string((pixels / kModules) * kModules));
  }
  mConfig.mQRCodePatternPixelSize.mValue = static_cast<std::int32_t>(pixels / kModules);
  sendStatusMessage("SUCCESS: QR code pixel size set");
  return true;
}

bool TargetTrainer::targetFilesExist(const std::string& directory) {
  if (directory.empty()) {
    sendStatusMessage("ERROR: given path is empty");
    return false;
  }
  if (!hasTargetName()) {
    sendStatusMessage("ERROR: no target name set");
    return false;
  }
  return isDirectory(fs::path(directory + "/" + targetName()));
}

bool TargetTrainer::trainImage() {
  if (!hasTargetName()) {
    sendStatusMessage("ERROR: no target name set");
    return false;
  }
  if (mImagePath.empty()) {
    sendStatusMessage("ERROR: no image path set");
    return false;
  }
  if (mImage.isEmpty()) {
    sendStatusMessage("ERROR: empty image");
    return false;
  }
  mImageTrained = false;
  mConfig.mConfigTargetType.mValue = "Image";

  auto trainer = std::make_unique<ImageTargetTrainer>(mConfig, defaultTrainingCalibration());
  mImageTargetTrainer = std::move(trainer);

  mImageTrained = mImageTargetTrainer->train(fs::path(mImagePath), targetName());
  if (mImageTrained) {
    mHeatmapImage = mImageTargetTrainer->getTargetImage(true).clone();
    mImageTargetScore = mImageTargetTrainer->getTrackabilityScore();
    sendStatusMessage("SUCCESS: image trained");
  } else {
    sendStatusMessage("ERROR: image could not be trained");
  }
  return mImageTrained;
}

// The checks both savers make, in their order.  The test is on the object,
// not on the flag: after a failed training or a newer loadImage the object of
// the last run is still asked to save.
bool TargetTrainer::checkSaveRequest(bool hasObject, const char* missingObjectText,
                                     const std::string& directory) const {
  if (!hasTargetName()) {
    sendStatusMessage("ERROR: no target name set");
    return false;
  }
  if (!hasObject) {
    sendStatusMessage(missingObjectText);
    return false;
  }
  if (!isDirectory(fs::path(directory))) {
    sendStatusMessage("ERROR: directory does not exist");
    return false;
  }
  return true;
}

bool TargetTrainer::saveImage(const std::string& directory) {
  if (!checkSaveRequest(mImageTargetTrainer != nullptr, "ERROR: image not trained yet", directory)) return false;
  if (mImageTargetTrainer->saveTarget(targetName(), fs::path(directory))) {
    sendStatusMessage("SUCCESS: Trainer data saved");
    return true;
  }
  sendStatusMessage("ERROR: Could not save trainer data");
  return false;
}

bool TargetTrainer::generateQRCode() {
  if (!hasTargetName()) {
    sendStatusMessage("ERROR: no target name set");
    return false;
  }
  if (mConfig.mQRCodePatternPixelSize.mValue < 1) {
    sendStatusMessage("ERROR: QR code size not set");
    return false;
  }
  auto generator = std::make_unique<QRCodeTargetGenerator>(&mConfig);
  mQRCodeTargetGenerator = std::move(generator);
  if (!mQRCodeTargetGenerator->run(targetName())) {
    sendStatusMessage("ERROR: Failed to generate QR Code target data");
    return false;
  }
  const QRCodeTargetDetectableData* target = mQRCodeTargetGenerator->getTarget(targetName());
  mQRCodeImage = target != nullptr ? ZELKVision::ConvertGrayToRGB(target->mQRImage) : ZELKVision::RGBImage();
  if (!mQRCodeImage.isEmpty()) {
    mQRCodeGenerated = true;
    return true;
  }
  sendStatusMessage("ERROR: Failed to generate QR Code target image");
  return false;
}

bool TargetTrainer::saveQRCode(const std::string& directory) {
  if (!checkSaveRequest(mQRCodeTargetGenerator != nullptr, "ERROR: QR code not generated yet", directory)) {
    return false;
  }
  if (mQRCodeTargetGenerator->saveTarget(targetName(), fs::path(directory))) {
    sendStatusMessage("SUCCESS: QR code saved");
    return true;
  }
  sendStatusMessage("ERROR: QR code could not be saved");
  return false;
}

}  // namespace ZELKSDK
