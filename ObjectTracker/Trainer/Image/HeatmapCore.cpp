/*
 * Accumulates cone-shaped stamps in a float grid and turns the result into colours. A grid is
 * created first, then stamped, rendered and freed. The running maximum stored beside the cells
 * links these steps: stamping raises it and rendering divides by it. Centres whose whole 9 x 9
 * stamp fits on the grid go to a kernel without bounds checks, and those nearer the edge take the
 * clipped path. Whether the AVX2 or the scalar kernel runs is settled at build time.
 */
#include "ObjectTracker/Trainer/Image/HeatmapCore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace ZELKSDK {

namespace {

// 9 / 2 = 4: the cells a stamp reaches on either side of its centre.
constexpr std::uint32_t kHalfSide = kHeatmapStampSide / 2;

// Computed on the first call and kept for the life of the program, so pointers into the array stay
// valid.
const std::array<float, kHeatmapStampSide * kHeatmapStampSide>& stampCells() {
  static const std::array<float, kHeatmapStampSide * kHeatmapStampSide> cells = [] {
    std::array<float, kHeatmapStampSide * kHeatmapStampSide> c{};
    for (std::uint32_t j = 0; j < kHeatmapStampSide; ++j) {
      for (std::uint32_t i = 0; i < kHeatmapStampSide; ++i) {
        // The cast comes before the subtraction: in unsigned arithmetic 0 - 4 would wrap instead
        // of giving -4.
        const double di = static_cast<double>(i) - kHalfSide;
        const double dj = static_cast<double>(j) - kHalfSide;
        const double v = 1.0 - std::sqrt(di * di + dj * dj) / 5.0;
        // For i = 0, j = 4 the distance is 4 and the value 1 - 4 / 5 = 0.2. A corner lies about
        // 5.66 away, which would be negative, so it is cut to 0.
        c[j * kHeatmapStampSide + i] = static_cast<float>(std::max(0.0, v));
      }
    }
    return c;
  }();
  return cells;
}

// Runs from red at no heat through yellow and green to blue at the maximum.
constexpr HeatmapColor kColors[kHeatmapColorCount] = {
    {215, 60, 81, 255},  {215, 60, 81, 255},  {243, 111, 68, 255}, {253, 176, 94, 255}, {254, 224, 144, 255},
    {250, 255, 164, 255}, {230, 245, 150, 255}, {175, 220, 163, 255}, {102, 194, 165, 255}, {53, 135, 187, 255},
    {43, 112, 199, 255},  {33, 92, 209, 255},  {23, 62, 219, 255},  {13, 42, 229, 255},  {8, 32, 239, 255},
    {5, 22, 249, 255},    {3, 12, 255, 255},
};

// The vector kernel is chosen once; the build targets AVX2, so this only
// matters for a build without it.
inline void addStamp9x9(float* grid, std::size_t pitch, const float* stamp, float* max) {
#if defined(__AVX2__)
  avx2::addStamp9x9(grid, pitch, stamp, max);
#else
  scalar::addStamp9x9(grid, pitch, stamp, max);
#endif
}

// The built-in stamp at (x, y); wholly inside the grid takes the kernel.
inline void addDefaultStamp(Heatmap* heatmap, std::uint32_t x, std::uint32_t y) {
  const std::uint64_t w = heatmap->mWidth;
  const std::uint64_t h = heatmap->mHeight;
  // On a grid 20 wide, x from 4 to 15 passes; x = 16 would need column 20 and is clipped instead.
  // Both lower bounds must hold before the subtractions below, which are unsigned.
  if (x >= kHalfSide && y >= kHalfSide && static_cast<std::uint64_t>(x) + kHalfSide < w &&
      static_cast<std::uint64_t>(y) + kHalfSide < h) {
    float* origin = heatmap->mBuffer + (static_cast<std::size_t>(y - kHalfSide) * w + (x - kHalfSide));
    addStamp9x9(origin, static_cast<std::size_t>(w), stampCells().data(), &heatmap->mMax);
    return;
  }
  addHeatmapPointWithStamp(heatmap, x, y, defaultHeatmapStamp());
}

}  // namespace

const HeatmapStamp& defaultHeatmapStamp() {
  static const HeatmapStamp stamp{stampCells().data(), kHeatmapStampSide, kHeatmapStampSide};
  return stamp;
}

const HeatmapColor* defaultHeatmapColors() { return kColors; }

Heatmap* createHeatmap(std::uint32_t width, std::uint32_t height) {
  // The cell count must be representable in 32 bits: a product that wrapped
  // would leave a buffer smaller than the grid that the stamps address.
  const std::uint64_t cells = static_cast<std::uint64_t>(width) * height;
  // 65535 x 65537 cells still pass, 65536 x 65536 is one too many.
  if (cells > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  Heatmap* heatmap = new (std::nothrow) Heatmap();
  if (heatmap == nullptr) return nullptr;
  // The trailing () zeroes the cells; stamping adds to what is there. A grid with a zero side
  // still gets a non-null buffer and counts as created.
  heatmap->mBuffer = new (std::nothrow) float[static_cast<std::size_t>(cells)]();
  if (heatmap->mBuffer == nullptr) {
    delete heatmap;
    return nullptr;
  }
  heatmap->mMax = 0.0f;
  heatmap->mWidth = width;
  heatmap->mHeight = height;
  return heatmap;
}

void freeHeatmap(Heatmap* heatmap) {
  if (heatmap == nullptr) return;
  delete[] heatmap->mBuffer;
  delete heatmap;
}

void freeHeatmap(HeatmapColorScheme* scheme) {
  if (scheme == nullptr) return;
  delete[] scheme->mColors;
  delete scheme;
}

HeatmapColorScheme* createHeatmapColorScheme(const HeatmapColor* colors, std::uint64_t count) {
  // Keeps the byte count passed to memcpy from overflowing where size_t is narrower than 64 bits.
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(HeatmapColor)) return nullptr;
  // A null table is accepted when count is 0; the scheme then has no colours and renderHeatmap
  // refuses it.
  if (count > 0 && colors == nullptr) return nullptr;
  HeatmapColorScheme* scheme = new (std::nothrow) HeatmapColorScheme();
  if (scheme == nullptr) return nullptr;
  scheme->mColors = new (std::nothrow) HeatmapColor[static_cast<std::size_t>(count)];
  if (scheme->mColors == nullptr) {
    delete scheme;
    return nullptr;
  }
  if (count > 0) std::memcpy(scheme->mColors, colors, static_cast<std::size_t>(count) * sizeof(HeatmapColor));
  scheme->mCount = count;
  return scheme;
}

void addHeatmapPointWithStamp(Heatmap* heatmap, std::uint32_t x, std::uint32_t y, const HeatmapStamp& stamp) {
  if (heatmap == nullptr || heatmap->mBuffer == nullptr || stamp.mBuffer == nullptr) return;
  addStampClipped(heatmap->mBuffer, heatmap->mWidth, heatmap->mHeight, x, y, stamp.mBuffer, stamp.mWidth,
                  stamp.mHeight, &heatmap->mMax);
}

void addHeatmapPoint(Heatmap* heatmap, std::uint32_t x, std::uint32_t y) {
  if (heatmap == nullptr || heatmap->mBuffer == nullptr) return;
  addDefaultStamp(heatmap, x, y);
}

void addHeatmapPointCloud(Heatmap* heatmap, std::int32_t px, std::int32_t py, const std::int32_t* dx,
                          const std::int32_t* dy, std::size_t count) {
  if (heatmap == nullptr || heatmap->mBuffer == nullptr || count == 0 || dx == nullptr || dy == nullptr) return;
#if defined(__AVX2__)
  avx2::addStampCloud9x9(heatmap->mBuffer, heatmap->mWidth, heatmap->mHeight, stampCells().data(), px, py, dx, dy,
                         count, &heatmap->mMax);
#else
  scalar::addStampCloud9x9(heatmap->mBuffer, heatmap->mWidth, heatmap->mHeight, stampCells().data(), px, py, dx, dy,
                           count, &heatmap->mMax);
#endif
}

HeatmapColor* renderHeatmap(const Heatmap* heatmap, const HeatmapColorScheme* scheme, HeatmapColor* buffer) {
  // Checked before any allocation, so a refused call leaves nothing to free. It also guarantees
  // mCount - 1 below does not wrap.
  if (heatmap == nullptr || scheme == nullptr || scheme->mColors == nullptr || scheme->mCount == 0) return nullptr;
  const std::size_t cells = static_cast<std::size_t>(heatmap->mWidth) * heatmap->mHeight;
  if (buffer == nullptr) {
    buffer = new (std::nothrow) HeatmapColor[cells > 0 ? cells : 1];
    if (buffer == nullptr) return nullptr;
  }
  if (heatmap->mHeight == 0 || heatmap->mBuffer == nullptr) return buffer;
  // An unstamped grid has max 0; dividing by 1 instead gives 0 for its cells, hence colour 0, and
  // avoids 0 / 0.
  const float saturation = heatmap->mMax > 0.0f ? heatmap->mMax : 1.0f;
  const float steps = static_cast<float>(scheme->mCount - 1);
  const std::uint64_t last = scheme->mCount - 1;
  const HeatmapColor* colors = scheme->mColors;
  const float* src = heatmap->mBuffer;
  for (std::size_t i = 0; i < cells; ++i) {
    // With max 2.0, a cell of 0.5 and 17 colours: v = 0.25, times 16 is 4, plus 0.5 is 4.5, so
    // colour 4.
    const float v = std::min(saturation, src[i]) / saturation;
    const float f = v * steps + 0.5f;
    // The conversion is only defined inside the table's range: a negative cell
    // (possible with a caller's own stamp) and NaN take colour 0, anything past
    // the end the last colour.
    std::uint64_t index = 0;
    // NaN fails the first test and keeps index 0, as do values below 1, which would truncate to 0
    // anyway. The upper bound is tested before the cast because converting an oversized float is
    // undefined.
    if (f >= 1.0f) index = f < static_cast<float>(last) + 1.0f ? static_cast<std::uint64_t>(f) : last;
    if (index > last) index = last;
    buffer[i] = colors[index];
  }
  return buffer;
}

void freeHeatmapRender(HeatmapColor* buffer) { delete[] buffer; }

// Works out which stamp columns [x0, x1) and rows [y0, y1) fall on the grid, then adds just that
// rectangle, so the inner loop needs no bounds test.
void addStampClipped(float* grid, std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y,
                     const float* stamp, std::uint32_t sw, std::uint32_t sh, float* max) {
  // 64-bit bounds: on a grid close to 2^32 cells wide the 32-bit sums x + hw
  // and y + hh could wrap and address cells off the grid.
  const std::uint64_t w = width;
  const std::uint64_t h = height;
  // A centre off the grid drops the whole stamp, even if part of it would overlap the edge.
  if (x >= w || y >= h) return;
  const std::uint64_t hw = sw / 2;
  const std::uint64_t hh = sh / 2;
  // With hw = 4 and x = 2, x0 is 2: stamp column 2 lands on grid column 0.
  const std::uint64_t x0 = x < hw ? hw - x : 0;
  // With w = 20, x = 18 and sw = 9, x1 = 4 - 18 + 20 = 6, so columns 0 to 5 land on grid columns
  // 14 to 19. The unsigned hw - x may wrap, but adding w brings it back into range.
  const std::uint64_t x1 = x + hw < w ? sw : hw - x + w;
  const std::uint64_t y0 = y < hh ? hh - y : 0;
  const std::uint64_t y1 = y + hh < h ? sh : h - y + hh;
  // Also ends the call for a stamp with a zero side.
  if (y0 >= y1 || x0 >= x1) return;
  float m = *max;
  for (std::uint64_t row = y0; row < y1; ++row) {
    float* cells = grid + static_cast<std::size_t>((y - hh + row) * w + (x - hw));
    const float* src = stamp + static_cast<std::size_t>(row * sw);
    for (std::uint64_t col = x0; col < x1; ++col) {
      const float v = cells[col] + src[col];
      cells[col] = v;
      if (v > m) m = v;
    }
  }
  *max = m;
}

namespace scalar {

void addStamp9x9(float* grid, std::size_t pitch, const float* stamp, float* max) {
  float m = *max;
  for (std::uint32_t j = 0; j < kHeatmapStampSide; ++j) {
    float* cells = grid + j * pitch;
    const float* src = stamp + j * kHeatmapStampSide;
    for (std::uint32_t i = 0; i < kHeatmapStampSide; ++i) {
      const float v = cells[i] + src[i];
      cells[i] = v;
      if (v > m) m = v;
    }
  }
  *max = m;
}


void addStampCloud9x9(float* grid, std::uint32_t width, std::uint32_t height, const float* stamp, std::int32_t px,
                      std::int32_t py, const std::int32_t* dx, const std::int32_t* dy, std::size_t count,
                      float* max) {
  for (std::size_t k = 0; k < count; ++k) {
    // Widened before adding, as the sum of two 32-bit values can overflow.
    const std::int64_t x = static_cast<std::int64_t>(px) + dx[k];
    const std::int64_t y = static_cast<std::int64_t>(py) + dy[k];
    // Negative centres must go here, before the casts to unsigned in the clipped call.
    if (x < 0 || y < 0 || x >= width || y >= height) continue;
    if (x >= kHalfSide && y >= kHalfSide && x + kHalfSide < width && y + kHalfSide < height) {
      addStamp9x9(grid + (static_cast<std::size_t>(y - kHalfSide) * width + static_cast<std::size_t>(x - kHalfSide)),
                  width, stamp, max);
    } else {
      addStampClipped(grid, width, height, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), stamp,
                      kHeatmapStampSide, kHeatmapStampSide, max);
    }
  }
}

}  // namespace scalar

}  // namespace ZELKSDK
