// FastCornerDetector: construction, the grid layout and the detection pipeline.
#include "Feature/FastCornerDetector.h"

#include <cstddef>
#include <cstring>

#include "Feature/OrbDescriptorExtractor.h"
#include "Image/ImagePyramid.h"

namespace ZELKVision {
namespace {

// Zeroes every byte of the mask as Image::fill would, a row at a time with
// memset rather than pixel by pixel.
void clearMask(GrayImage& mask) {
  if (!mask.mBuffer || mask.mData == nullptr) return;
  if (mask.isContiguous()) {
    std::memset(static_cast<void*>(mask.mBuffer->data()), 0, mask.mBuffer->size() * sizeof(GrayPixel));
    return;
  }
  if (mask.mWidth <= 0 || mask.mHeight <= 0) return;
  for (std::int32_t y = 0; y < mask.mHeight; ++y) {
    std::memset(static_cast<void*>(mask.row(y)), 0, static_cast<std::size_t>(mask.mWidth) * sizeof(GrayPixel));
  }
}

}  // namespace

FastCornerDetector::FastCornerDetector() = default;

// Members go in reverse order: cells, mask, cell lists, leftovers, keypoints
// and last the extractor with its pattern table.
FastCornerDetector::~FastCornerDetector() = default;

void FastCornerDetector::setImageSize(Size imageSize, Size border) {
  if (static_cast<std::uint32_t>(mOccupancyMask.mWidth) != imageSize.width ||
      static_cast<std::uint32_t>(mOccupancyMask.mHeight) != imageSize.height) {
    mOccupancyMask.resize(imageSize);
  }
  const std::int32_t width = static_cast<std::int32_t>(imageSize.width);
  const std::int32_t height = static_cast<std::int32_t>(imageSize.height);
  mCellWidth = (width - 30) / mConfig.gridCols;
  mCellHeight = (height - 30) / mConfig.gridRows;

  const std::size_t cells =
      static_cast<std::size_t>(mConfig.gridCols) * static_cast<std::size_t>(mConfig.gridRows);
  mCellCorners.resize(cells);
  mCells.reserve(mCells.size() + cells);
  for (std::int32_t row = 0; row < mConfig.gridRows; ++row) {
    for (std::int32_t col = 0; col < mConfig.gridCols; ++col) {
      GridCell cell;
      cell.x = 15 + col * mCellWidth;
      cell.y = 15 + row * mCellHeight;
      cell.index = row * mConfig.gridCols + col;
      mCells.push_back(cell);
    }
  }

  mOrbExtractor = std::make_unique<OrbDescriptorExtractor>(mConfig.precomputeRotations);
  mBorderX = static_cast<std::int32_t>(border.width) + 15;
  mBorderY = static_cast<std::int32_t>(border.height) + 15;
}

void FastCornerDetector::detect(const ImagePyramid& pyramid, const std::optional<Eigen::Matrix3d>& homography) {
  clearMask(mOccupancyMask);
  mLeftovers.clear();
  mKeyPoints.clear();
  mCellCorners.resize(static_cast<std::size_t>(mConfig.gridCols) * static_cast<std::size_t>(mConfig.gridRows));
  if (pyramid.mLevels.empty()) return;

  setCellViews(pyramid.mLevels[0]);

  detectCells();

  if (homography) {
    selectOnGridWarped(*homography);
  } else {
    selectOnGrid();
  }
  propagateToLevels(pyramid);
  if (mConfig.computeDescriptors) computeDescriptors(pyramid);
}

}  // namespace ZELKVision
