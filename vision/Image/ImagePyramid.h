// ImagePyramid: one grey picture at several scales (level 0 the picture or its
// blurred copy, each further level the previous one resized by a fixed ratio),
// with the scale of every level and its inverse; and BuildImagePyramid beneath.
#pragma once

#include <cstdint>
#include <vector>

#include "Image/ConvolutionFilter.h"
#include "Image/Image.h"

namespace ZELKVision {

// Appends src (shared, not copied) and then numLevels - 1 levels, each the last
// one resized to trunc(side * ratio) with ResizeImage.  levels is not emptied
// first.  Returns false for an empty src (levels untouched), for a level side
// below 5 ("Size is too small") or a failed resize; the levels made so far stay.
bool BuildImagePyramid(const GrayImage& src, std::vector<GrayImage>& levels, std::uint8_t numLevels, double ratio);

class ImagePyramid {
 public:
  std::uint8_t mNumLevels = 0;
  double mResizeRatio = 0.0;
  std::vector<GrayImage> mLevels;
  std::vector<double> mScales;     // 1, r, r * r, ...
  std::vector<double> mInvScales;  // 1, 1 / r, (1 / r) / r, ...
  ConvolutionWorkImages mWorkImages;  // kept across builds

  ImagePyramid() = default;
  ImagePyramid(std::uint8_t numLevels, double resizeRatio) : mNumLevels(numLevels), mResizeRatio(resizeRatio) {}

  // Drops the old levels and scales, fills the scale lists (mNumLevels
  // entries, at least one) and builds the levels; with blur, level 0 is
  // GaussianBlur(image, kernelSize, sigma, useFixedPoint) using mWorkImages.
  bool build(const GrayImage& image, bool blur, std::uint8_t kernelSize, double sigma, bool useFixedPoint);
};

}  // namespace ZELKVision
