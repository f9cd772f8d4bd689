// TargetTrainer: the one object behind the C interface.  It validates the
// host's input, reports every outcome as a status text, drives the image
// trainer and the QR-code generator and copies pictures out as ImageBuffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Image/Image.h"
#include "ObjectTracker/Trainer/Image/CameraCalibration.h"
#include "TrainerConfig.h"

namespace ZELKSDK {

class ImageTargetTrainer;
class QRCodeTargetGenerator;

// A flat RGB copy of a picture: width * height * 3 bytes, rows top to bottom
// without gaps.  mRowBytes 0 marks an empty buffer.
struct ImageBuffer {
  std::vector<std::uint8_t> mBytes;
  std::uint32_t mWidth = 0;
  std::uint32_t mHeight = 0;
  std::uint8_t mChannels = 3;
  std::uint32_t mRowBytes = 0;

  bool isEmpty() const { return mBytes.empty() || mRowBytes == 0; }
};

ImageBuffer toImageBuffer(const ZELKVision::RGBImage& image);

// The fixed camera that every training gets: 640 x 480, fx 321.21015433728,
// fy 320.029337062024, principal point at the centre, no distortion.
CameraCalibration defaultTrainingCalibration();

class TargetTrainer {
 public:
  TargetTrainer();
  ~TargetTrainer();
  TargetTrainer(const TargetTrainer&) = delete;
  TargetTrainer& operator=(const TargetTrainer&) = delete;

  bool loadImage(const std::string& imagePath);
  bool setTargetName(const std::string& name);
  bool setImageSizePhysical(float width, float height);
  bool setQRCodeSizePhysical(float size);
  bool setQRCodeSizeToGenerate(std::uint32_t pixels);
  bool targetFilesExist(const std::string& directory);
  bool trainImage();
  bool saveImage(const std::string& directory);
  bool generateQRCode();
  bool saveQRCode(const std::string& directory);

  ImageBuffer getImageBuffer() const;
  ImageBuffer getHeatmapBuffer() const;
  ImageBuffer getQRCodeImageBuffer() const;
  // The same answers as the getters above (status text included) without
  // copying the pixels: the sizes, 0 x 0 when the picture is missing.
  ZELKVision::Size getImageSize(bool heatMap) const;
  ZELKVision::Size getQRCodeImageSize() const;
  // True when a picture is loaded; sends the getter's text when not.
  bool isImageLoaded() const;

  bool isImageTrained() const { return mImageTrained; }
  bool isQRCodeGenerated() const { return mQRCodeGenerated; }
  float imageTargetScore() const { return mImageTargetScore; }
  const TrainerConfig& config() const { return mConfig; }

 private:
  bool hasTargetName() const { return !mConfig.mConfigTargetName.mValue.empty(); }
  const std::string& targetName() const { return mConfig.mConfigTargetName.mValue; }
  bool checkSaveRequest(bool hasObject, const char* missingObjectText, const std::string& directory) const;
  // The picture a getter hands out, or null after sending its missing text.
  const ZELKVision::RGBImage* picture(bool heatMap) const;
  const ZELKVision::RGBImage* qrCodePicture() const;

  TrainerConfig mConfig;
  std::string mTargetNamePattern = "[a-zA-Z0-9-_]+";
  std::uint8_t mMaxTargetNameLength = 38;
  std::string mImagePath;
  bool mImageTrained = false;
  float mImageTargetScore = 0.0f;
  ZELKVision::RGBImage mImage;
  ZELKVision::RGBImage mHeatmapImage;
  std::unique_ptr<ImageTargetTrainer> mImageTargetTrainer;
  ZELKVision::RGBImage mQRCodeImage;
  bool mQRCodeGenerated = false;
  std::uint8_t mMaxQRCodeModulePixels = 150;
  std::unique_ptr<QRCodeTargetGenerator> mQRCodeTargetGenerator;
};

}  // namespace ZELKSDK
