// FastCornerDetector: keypoint selection on the grid (quota per cell, distance
// mask, border, fill-up from the leftovers), its variant for synthetic views
// binned through the inverse homography, and the propagation up the pyramid.
#include "Feature/FastCornerDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Image/ImagePyramid.h"

namespace ZELKVision {
namespace {

// max(1, nFeatures / cells), an unsigned division; a grid without cells (which
// setConfig refuses) counts as one cell.
std::uint64_t cellQuota(const FastCornerDetectorConfig& config) {
  const std::int64_t cells = static_cast<std::int64_t>(config.gridCols) * config.gridRows;
  const std::uint64_t divisor = cells >= 1 ? static_cast<std::uint64_t>(cells) : 1u;
  return std::max<std::uint64_t>(1u, config.nFeatures / divisor);
}

std::size_t totalCorners(const std::vector<std::vector<Corner>>& lists) {
  std::size_t total = 0;
  for (const auto& list : lists) total += list.size();
  return total;
}

// Room for the leftovers without asking for more than can ever arrive (a huge
// nFeatures must not make reserve() throw).
std::size_t leftoverRoom(std::uint64_t nFeatures, std::size_t total) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(nFeatures, total));
}

// Truncation toward zero into a signed 32-bit value; false for NaN, infinity
// and values beyond the integer range.
bool truncateToInt32(double value, std::int32_t& out) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

std::int32_t addWrapped(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// One bin index of the warped selection: trunc(factor * (position - border)),
// capped at last; false when it falls before the first bin (or is undefined).
bool binIndex(double factor, std::int32_t position, std::int32_t border, std::int32_t last, std::int32_t& out) {
  const double scaled = factor * static_cast<double>(static_cast<std::int64_t>(position) - border);
  if (!(scaled > -1.0)) return false;  // also NaN
  out = scaled >= static_cast<double>(last) ? last : static_cast<std::int32_t>(scaled);
  return true;
}

}  // namespace

// ---- mask ----------------------------------------------------------------------

void FastCornerDetector::markOccupied(const Point2i& point, std::int32_t distance) {
  if (mOccupancyMask.isEmpty()) return;
  const std::int64_t w = mOccupancyMask.mWidth;
  const std::int64_t h = mOccupancyMask.mHeight;
  const std::int64_t x0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(point.x) - distance);
  const std::int64_t x1 = std::min<std::int64_t>(w - 1, static_cast<std::int64_t>(point.x) + distance);
  const std::int64_t y0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(point.y) - distance);
  const std::int64_t y1 = std::min<std::int64_t>(h - 1, static_cast<std::int64_t>(point.y) + distance);
  if (x0 > x1) return;
  std::uint8_t* base = reinterpret_cast<std::uint8_t*>(mOccupancyMask.mData);
  const std::size_t run = static_cast<std::size_t>(x1 - x0 + 1);
  for (std::int64_t y = y0; y <= y1; ++y) {
    std::memset(base + static_cast<std::ptrdiff_t>(y) * mOccupancyMask.mStride + x0, 255, run);
  }
}

namespace {

// True when (x, y) lies in the mask and is still free; a position outside the
// mask is never free.
bool maskFree(const GrayImage& mask, std::int32_t x, std::int32_t y) {
  if (mask.isEmpty() || x < 0 || y < 0 || x >= mask.mWidth || y >= mask.mHeight) return false;
  const std::uint8_t* base = reinterpret_cast<const std::uint8_t*>(mask.mData);
  return base[static_cast<std::ptrdiff_t>(y) * mask.mStride + x] == 0;
}

// mBorderX <= x < W - mBorderX and the same for y (which, with non-negative
// borders, includes 0 <= x < W and 0 <= y < H), as 64-bit comparisons.
bool insideBorder(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t borderX,
                  std::int32_t borderY) {
  const std::int64_t bx = borderX;
  const std::int64_t by = borderY;
  return x >= 0 && y >= 0 && x < w && y < h && x >= bx && x < static_cast<std::int64_t>(w) - bx && y >= by &&
         y < static_cast<std::int64_t>(h) - by;
}

}  // namespace

// ---- selection -----------------------------------------------------------------

void FastCornerDetector::selectOnGrid() {
  const std::int32_t w = mOccupancyMask.mWidth;
  const std::int32_t h = mOccupancyMask.mHeight;
  const std::uint64_t quota = cellQuota(mConfig);
  const std::uint64_t wanted = mConfig.nFeatures;
  mLeftovers.reserve(mLeftovers.size() + leftoverRoom(wanted, totalCorners(mCellCorners)));

  const std::size_t lists = std::min(mCellCorners.size(), mCells.size());
  for (std::size_t i = 0; i < lists; ++i) {
    const GridCell& cell = mCells[i];
    std::uint64_t accepted = 0;
    for (Corner& corner : mCellCorners[i]) {
      corner.x = addWrapped(corner.x, cell.x);
      corner.y = addWrapped(corner.y, cell.y);
      if (accepted >= quota) {
        mLeftovers.push_back(corner);
        continue;
      }
      if (!insideBorder(corner.x, corner.y, w, h, mBorderX, mBorderY) || !maskFree(mOccupancyMask, corner.x, corner.y)) {
        continue;
      }
      mKeyPoints.emplace_back(corner);
      markOccupied(Point2i(corner.x, corner.y), mConfig.minDistance);
      ++accepted;
    }
  }

  if (mKeyPoints.size() >= wanted) {
    mKeyPoints.erase(mKeyPoints.begin() + static_cast<std::ptrdiff_t>(wanted), mKeyPoints.end());
    return;
  }
  // Fill-up: earlier cells first, each cell's leftovers by descending score;
  // the border is not applied again.
  for (const Corner& corner : mLeftovers) {
    if (mKeyPoints.size() >= wanted) break;
    if (!maskFree(mOccupancyMask, corner.x, corner.y)) continue;
    mKeyPoints.emplace_back(corner);
    markOccupied(Point2i(corner.x, corner.y), mConfig.minDistance);
  }
}

void FastCornerDetector::selectOnGridWarped(const Eigen::Matrix3d& homography) {
  const std::int32_t w = mOccupancyMask.mWidth;
  const std::int32_t h = mOccupancyMask.mHeight;
  const std::int32_t cols = std::max<std::int32_t>(1, mConfig.gridCols);
  const std::int32_t rows = std::max<std::int32_t>(1, mConfig.gridRows);
  const std::uint64_t quota = cellQuota(mConfig);
  const std::uint64_t wanted = mConfig.nFeatures;

  // Inverse by cofactors divided by the determinant.
  const Eigen::Matrix3d& m = homography;
  Eigen::Matrix3d cof;
  cof(0, 0) = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
  cof(0, 1) = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
  cof(0, 2) = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
  cof(1, 0) = m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2);
  cof(1, 1) = m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0);
  cof(1, 2) = m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1);
  cof(2, 0) = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
  cof(2, 1) = m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2);
  cof(2, 2) = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
  const double det = m(0, 0) * cof(0, 0) + m(0, 1) * cof(0, 1) + m(0, 2) * cof(0, 2);
  Eigen::Matrix3d g;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) g(r, c) = cof(c, r) / det;
  }

  const double fx = static_cast<double>(mConfig.gridCols) / static_cast<double>(w);
  const double fy = static_cast<double>(mConfig.gridRows) / static_cast<double>(h);

  std::vector<std::int64_t> counters(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), 0);
  const std::size_t firstLeftover = mLeftovers.size();
  const std::size_t room = leftoverRoom(wanted, totalCorners(mCellCorners));
  mLeftovers.reserve(firstLeftover + room);
  std::vector<Point2i> mappedLeftovers;
  mappedLeftovers.reserve(room);

  const std::size_t lists = std::min(mCellCorners.size(), mCells.size());
  for (std::size_t i = 0; i < lists; ++i) {
    const GridCell& cell = mCells[i];
    for (Corner& corner : mCellCorners[i]) {
      corner.x = addWrapped(corner.x, cell.x);
      corner.y = addWrapped(corner.y, cell.y);
      const double x = corner.x;
      const double y = corner.y;
      const double u = g(0, 0) * x + g(0, 1) * y + g(0, 2);
      const double v = g(1, 0) * x + g(1, 1) * y + g(1, 2);
      const double z = g(2, 0) * x + g(2, 1) * y + g(2, 2);
      std::int32_t mx = 0;
      std::int32_t my = 0;
      std::int32_t col = 0;
      std::int32_t row = 0;
      // A point that maps to no pixel coordinate, or before the first column
      // or row of bins, has no counter and no mask entry: it is passed over.
      if (!truncateToInt32(u / z, mx) || !truncateToInt32(v / z, my) || !binIndex(fx, mx, mBorderX, cols - 1, col) ||
          !binIndex(fy, my, mBorderY, rows - 1, row)) {
        continue;
      }
      std::int64_t& count = counters[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
                                     static_cast<std::size_t>(col)];
      if (static_cast<std::uint64_t>(count) >= quota) {
        mLeftovers.push_back(corner);
        mappedLeftovers.emplace_back(mx, my);
        continue;
      }
      if (!insideBorder(mx, my, w, h, mBorderX, mBorderY) || !maskFree(mOccupancyMask, mx, my)) continue;
      mKeyPoints.emplace_back(corner);
      markOccupied(Point2i(mx, my), mConfig.minDistance);
      ++count;
    }
  }

  if (mKeyPoints.size() >= wanted) {
    mKeyPoints.erase(mKeyPoints.begin() + static_cast<std::ptrdiff_t>(wanted), mKeyPoints.end());
    return;
  }
  for (std::size_t k = 0; k < mappedLeftovers.size(); ++k) {
    if (mKeyPoints.size() >= wanted) break;
    const Point2i& mapped = mappedLeftovers[k];
    if (!maskFree(mOccupancyMask, mapped.x, mapped.y)) continue;
    mKeyPoints.emplace_back(mLeftovers[firstLeftover + k]);
    markOccupied(mapped, mConfig.minDistance);
  }
}

// ---- levels --------------------------------------------------------------------

void FastCornerDetector::propagateToLevels(const ImagePyramid& pyramid) {
  const std::size_t levels = std::min(pyramid.mLevels.size(), pyramid.mScales.size());
  if (levels < 2) return;
  const std::int32_t threshold = mConfig.minThreshold;
  std::vector<Corner> corners;
  std::vector<std::size_t> owners;
  corners.reserve(mKeyPoints.size());
  owners.reserve(mKeyPoints.size());
  for (std::size_t l = 1; l < levels; ++l) {
    const GrayImage& image = pyramid.mLevels[l];
    const double scale = pyramid.mScales[l];
    corners.clear();
    owners.clear();
    for (std::size_t i = 0; i < mKeyPoints.size(); ++i) {
      const KeyPoint& kp = mKeyPoints[i];
      if (kp.level < static_cast<std::int64_t>(l) - 1) continue;
      std::int32_t x = 0;
      std::int32_t y = 0;
      // The score reads the radius-3 circle: a position closer than 3 pixels
      // to the level's edge cannot be scored and counts as no corner there.
      if (image.isEmpty() || !truncateToInt32(scale * kp.levelZeroPosition.x(), x) ||
          !truncateToInt32(scale * kp.levelZeroPosition.y(), y) || !image.isInside(Point2i(x, y), Point2i(3, 3))) {
        continue;
      }
      corners.emplace_back(x, y, 0);
      owners.push_back(i);
    }
    cornerScores(image, corners, static_cast<std::uint32_t>(threshold));
    for (std::size_t k = 0; k < corners.size(); ++k) {
      if (corners[k].score > threshold) mKeyPoints[owners[k]].level = static_cast<std::int8_t>(l);
    }
  }
}

}  // namespace ZELKVision
