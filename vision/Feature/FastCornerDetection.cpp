// FastCornerDetector: configuration, the cell views, the per-cell detection
// with the adaptive threshold, the parallel loop over the cells and the
// scanner entry points.
#include "Feature/FastCornerDetector.h"

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <optional>

#include "Common/Log.h"
#include "Common/Profiler.h"
#include "Feature/FastScanner.h"

namespace ZELKVision {
namespace {

constexpr std::size_t kReservedCorners = 8500;

// Cells per grid as the configuration defines it: a signed 32-bit product.
std::int32_t cellCount(const FastCornerDetectorConfig& config) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(config.gridCols) * config.gridRows);
}

using ScanKernel = void (*)(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::vector<Corner>&,
                            std::uint8_t);

void runKernel(ScanKernel kernel, std::vector<Corner>& list, const GrayImage& image, std::uint8_t threshold) {
  list.clear();
  try {
    if (list.capacity() < kReservedCorners) list.reserve(kReservedCorners);
    if (image.isEmpty()) return;
    kernel(reinterpret_cast<const std::uint8_t*>(image.mData), image.mWidth, image.mHeight,
           static_cast<std::int32_t>(image.mRowBytes), list, threshold);
  } catch (...) {
    // Out of memory while appending: report no corners rather than a part.
    list.clear();
  }
}

}  // namespace

void FastCornerDetector::setConfig(const FastCornerDetectorConfig& config) {
  // Every cell count divides the feature count later on.
  if (config.gridCols < 1 || config.gridRows < 1) {
    ZELK_LOG_VISION("The detection grid needs at least one column and one row");
    return;
  }
  const std::int64_t cells = cellCount(config);
  if (config.nFeatures < static_cast<std::uint64_t>(cells)) {
    ZELK_LOG_VISION("The expected number of corners is fewer than the number of grid bins");
    return;
  }
  mConfig = config;
}

template <bool WithNonMaxSuppression>
void FastCornerDetector::detectAVX2(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                    std::int32_t rowBytes, std::vector<Corner>& list, std::uint8_t threshold) {
  if (WithNonMaxSuppression) {
    avx2::detectMaxima(pixels, width, height, rowBytes, list, threshold);
  } else {
    avx2::detectCorners(pixels, width, height, rowBytes, list, threshold);
  }
}

template void FastCornerDetector::detectAVX2<true>(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t,
                                                   std::vector<Corner>&, std::uint8_t);
template void FastCornerDetector::detectAVX2<false>(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t,
                                                    std::vector<Corner>&, std::uint8_t);

void FastCornerDetector::runAVX2(FastCornerLists& lists, const GrayImage& image, std::uint8_t threshold,
                                 bool withNonMaxSuppression) {
#if defined(ZELK_PROFILING)
  // The profiler's record list is not shared between threads, and this runs
  // inside the parallel loop over the cells: record only outside of it.
  std::optional<Profiler::ScopedBlock> block;
  if (!omp_in_parallel()) block.emplace("ZELKVision::FastCornerDetector::runAVX2");
#endif
  if (withNonMaxSuppression) {
    runKernel(&FastCornerDetector::detectAVX2<true>, lists.maxima, image, threshold);
  } else {
    runKernel(&FastCornerDetector::detectAVX2<false>, lists.corners, image, threshold);
  }
}

void FastCornerDetector::runScalar(FastCornerLists& lists, const GrayImage& image, std::uint8_t threshold,
                                   bool withNonMaxSuppression) {
  if (withNonMaxSuppression) {
    runKernel(&scalar::detectMaxima, lists.maxima, image, threshold);
  } else {
    runKernel(&scalar::detectCorners, lists.corners, image, threshold);
  }
}

void FastCornerDetector::setCellViews(const GrayImage& levelZero) {
  // Each view starts at its cell origin and reaches 6 pixels further, but
  // never closer than 13 pixels to the right or bottom edge.
  const std::int64_t width = levelZero.mWidth;
  const std::int64_t height = levelZero.mHeight;
  for (GridCell& cell : mCells) {
    const std::int64_t left = static_cast<std::int64_t>(cell.x) - 3;
    const std::int64_t top = static_cast<std::int64_t>(cell.y) - 3;
    const std::int64_t viewWidth =
        left + mCellWidth + 6 < width - 15 ? static_cast<std::int64_t>(mCellWidth) + 6 : width - left - 15;
    const std::int64_t viewHeight =
        top + mCellHeight + 6 < height - 15 ? static_cast<std::int64_t>(mCellHeight) + 6 : height - top - 15;
    // Too small a picture gives sides of 0 or less: such a cell has no view.
    if (viewWidth <= 0 || viewHeight <= 0) {
      cell.view = GrayImage();
      continue;
    }
    cell.view = levelZero.subImage(cell.x, cell.y,
                                   Size(static_cast<std::uint32_t>(viewWidth), static_cast<std::uint32_t>(viewHeight)));
  }
}

// All passes of a cell share one scan.  A strict 3x3 maximum of the response
// M at threshold s is a maximum at every higher threshold u with M > u (a
// neighbour that stops being a corner had M <= u < M anyway), and conversely.
// So one suppressed scan at the lowest threshold that any pass may use gives
// every pass its list: the entries with a score above the pass's threshold, in
// the same order.  The scan costs about as much as one at the first pass's
// threshold, since every block that holds a corner is scored in full anyway.
std::vector<Corner> FastCornerDetector::detectInCell(const GridCell& cell) const {
  if (cell.view.isEmpty()) return {};

  const std::uint64_t cells = static_cast<std::uint64_t>(std::max<std::int32_t>(1, cellCount(mConfig)));
  const std::uint64_t target = 2 * std::max<std::uint64_t>(1, mConfig.nFeatures / cells);
  const int first = static_cast<int>(static_cast<std::uint8_t>(mConfig.threshold));

  // The thresholds of the lowered passes: t halves by arithmetic shift, the
  // pass runs at max(minThreshold, t) (the scanner sees its low byte), and the
  // loop ends after the pass with t < minThreshold or the pass of the last
  // iteration, unless one finds the target count first.  Once t stops
  // changing, further passes would only repeat the last one.
  int passes[40];
  int passCount = 0;
  if (mConfig.adaptiveThreshold && mConfig.thresholdIterations >= 1) {
    for (std::int32_t k = 0, t = mConfig.threshold >> 1; passCount < 40; ++k, t >>= 1) {
      passes[passCount++] = static_cast<int>(static_cast<std::uint8_t>(std::max(mConfig.minThreshold, t)));
      if (t < mConfig.minThreshold || k + 1 >= mConfig.thresholdIterations || (t >> 1) == t) break;
    }
  }
  int scanAt = first;
  for (int i = 0; i < passCount; ++i) scanAt = std::min(scanAt, passes[i]);

  // Kept per thread, so that its room for 8500 corners is made once.
  thread_local FastCornerLists scratch;
  scratch.corners.clear();
  runAVX2(scratch, cell.view, static_cast<std::uint8_t>(scanAt), true);

  // above[u]: entries with a score above u, for every byte u.
  std::uint64_t above[256] = {};
  for (const Corner& c : scratch.maxima) ++above[static_cast<std::uint8_t>(c.score - 1)];
  for (int u = 254; u >= 0; --u) above[u] += above[u + 1];

  int keepAbove = first;
  if (passCount > 0 && above[first] < target) {
    for (int i = 0; i < passCount; ++i) {
      keepAbove = passes[i];
      if (above[keepAbove] >= target) break;
    }
  }

  std::vector<Corner> result;
  result.reserve(static_cast<std::size_t>(above[keepAbove]));
  for (const Corner& c : scratch.maxima) {
    if (c.score > keepAbove) result.push_back(c);
  }
  std::sort(result.begin(), result.end(), [](const Corner& a, const Corner& b) { return a.score > b.score; });
  return result;
}

void FastCornerDetector::detectCells() {
  const std::int64_t count =
      static_cast<std::int64_t>(std::min(mCells.size(), mCellCorners.size()));
  if (mConfig.numThreads >= 1) omp_set_num_threads(mConfig.numThreads);
  // Static schedule: every thread takes one contiguous block of cells and
  // writes only their lists.
#pragma omp parallel for schedule(static)
  for (std::int64_t i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    try {
      mCellCorners[at] = detectInCell(mCells[at]);
    } catch (...) {
      mCellCorners[at].clear();
    }
  }
}

}  // namespace ZELKVision
