// Heat-map core: a float grid that accumulates cone stamps around points and
// remembers its maximum, the built-in 9 x 9 stamp, the colour table and the
// renderer that maps every cell through the table into 4-byte colours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZELKSDK {

// Width x height floats, row by row, all 0 at creation.  mMax is the largest
// value any cell has reached so far (0 at creation).
struct Heatmap {
  float* mBuffer = nullptr;
  float mMax = 0.0f;
  std::uint32_t mWidth = 0;
  std::uint32_t mHeight = 0;
};

// Width x height floats, row by row; odd sides give the stamp a centre cell.
struct HeatmapStamp {
  const float* mBuffer = nullptr;
  std::uint32_t mWidth = 0;
  std::uint32_t mHeight = 0;
};

// One colour, bytes in the order R, G, B, A.
struct HeatmapColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
};
static_assert(sizeof(HeatmapColor) == 4, "a heat-map colour is four packed bytes");

// mCount colours; index 0 stands for no heat, index mCount - 1 for the maximum.
struct HeatmapColorScheme {
  HeatmapColor* mColors = nullptr;
  std::uint64_t mCount = 0;
};

// The built-in stamp: 9 x 9 cells, cell (i, j) = max(0, 1 - sqrt((i-4)^2 + (j-4)^2) / 5)
// rounded once to single precision (centre 1.0, corners 0).
constexpr std::uint32_t kHeatmapStampSide = 9;
const HeatmapStamp& defaultHeatmapStamp();

// The built-in table of 17 colours (entries 0 and 1 are the same colour).
constexpr std::size_t kHeatmapColorCount = 17;
const HeatmapColor* defaultHeatmapColors();

// A zeroed grid of width x height floats with max 0, or nullptr when the
// allocation fails.  A grid whose cell count does not fit in 32 bits is refused
// too (nullptr), so that no cell index can wrap.
Heatmap* createHeatmap(std::uint32_t width, std::uint32_t height);

// Frees the buffer and the record; nullptr is accepted.
void freeHeatmap(Heatmap* heatmap);
void freeHeatmap(HeatmapColorScheme* scheme);

// A scheme holding a copy of count colours, or nullptr when an allocation fails
// (nothing is left allocated then).
HeatmapColorScheme* createHeatmapColorScheme(const HeatmapColor* colors, std::uint64_t count);

// Adds the stamp centred on cell (x, y), clipped to the grid.  Positions at or
// beyond the width or height add nothing; positions left of or above the grid
// arrive here as large unsigned values and are dropped the same way.  Within
// the stamp the cells are visited row by row, column by column, and max takes
// every new cell value that is strictly greater than it.
void addHeatmapPointWithStamp(Heatmap* heatmap, std::uint32_t x, std::uint32_t y, const HeatmapStamp& stamp);

// addHeatmapPointWithStamp with the built-in stamp; stamps that lie wholly on
// the grid take the vector kernel below, which gives the same values.
void addHeatmapPoint(Heatmap* heatmap, std::uint32_t x, std::uint32_t y);

// Stamps the built-in stamp once per offset around (px, py): offset k is
// placed at (px + dx[k], py + dy[k]) as by addHeatmapPoint, in order k = 0 ...
// count - 1, so every cell receives its additions in the same order and ends
// with the same value, and max is the same, as with count calls of
// addHeatmapPoint.  The sums are taken in 64 bits; centres left of, above or
// beyond the grid are dropped whole.
void addHeatmapPointCloud(Heatmap* heatmap, std::int32_t px, std::int32_t py, const std::int32_t* dx,
                          const std::int32_t* dy, std::size_t count);

// Renders every cell, row by row, into width x height colours:
//   s = max when max > 0, else 1; v = min(s, cell) / s;
//   index = trunc(v * (count - 1) + 0.5), all in float (so rounded half up).
// Where the built-in stamp cannot lead (a negative cell from a caller's own
// stamp, an infinite max) the float index may be negative, NaN or past the
// table: negative and NaN take colour 0, past the table the last colour, so
// that no read leaves the table.
// When buffer is nullptr a buffer is allocated (release it with
// freeHeatmapRender); nullptr is returned when that allocation fails or when
// the scheme holds no colour.  A grid of height 0 leaves the buffer untouched.
HeatmapColor* renderHeatmap(const Heatmap* heatmap, const HeatmapColorScheme* scheme, HeatmapColor* buffer);
void freeHeatmapRender(HeatmapColor* buffer);

// ---- kernels ----------------------------------------------------------------
// The grid is width x height floats in contiguous rows; stamp is sw x sh
// floats, row by row.  Cell (i, j) of a stamp centred on (x, y) lands on grid
// cell (x - sw/2 + i, y - sh/2 + j).  Every new cell value strictly greater
// than *max becomes *max (so *max never takes a NaN or a -0 over +0).

// Any stamp, clipped to the grid; a centre at or beyond the width or height
// adds nothing.  Bounds are taken in 64 bits, so no sum can wrap.
void addStampClipped(float* grid, std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y,
                     const float* stamp, std::uint32_t sw, std::uint32_t sh, float* max);

// The scalar and the AVX2 versions below give the same bits in every cell and
// in *max.
namespace scalar {
// A 9 x 9 stamp wholly inside the grid: grid points to the cell under stamp
// cell (0, 0), grid rows lie pitch floats apart.
void addStamp9x9(float* grid, std::size_t pitch, const float* stamp, float* max);
// A 9 x 9 stamp at (px + dx[k], py + dy[k]) for k = 0 ... count - 1 in turn;
// centres left of or above the grid, or beyond it, are dropped; stamps near
// the edges are clipped.
void addStampCloud9x9(float* grid, std::uint32_t width, std::uint32_t height, const float* stamp, std::int32_t px,
                      std::int32_t py, const std::int32_t* dx, const std::int32_t* dy, std::size_t count,
                      float* max);
}  // namespace scalar
namespace avx2 {
void addStamp9x9(float* grid, std::size_t pitch, const float* stamp, float* max);
// Keeps the maximum in registers across the whole cloud.  Taking the maximum
// of a set is exact and independent of order, so this gives the same *max as
// the running test; the cells get their additions in the same order.
void addStampCloud9x9(float* grid, std::uint32_t width, std::uint32_t height, const float* stamp, std::int32_t px,
                      std::int32_t py, const std::int32_t* dx, const std::int32_t* dy, std::size_t count,
                      float* max);
}  // namespace avx2

}  // namespace ZELKSDK
