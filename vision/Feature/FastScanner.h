// FAST-9 scanner kernels on raw grey pixels: the AVX2 scan and its scalar twin,
// same signatures, same lists.  Also the corner response M of one pixel.
//
// After E. Rosten and T. Drummond, "Machine learning for high-speed corner
// detection", ECCV 2006.
//
// Definition (per pixel, exact integer arithmetic on unsigned 8-bit values):
// - circle: the 16 offsets of makeCircleOffsets(); a circle pixel x is brighter
//   when x > c + t and darker when x < c - t (strict);
// - corner at t: 9 cyclically consecutive circle pixels all brighter or all
//   darker;
// - response M: max over the 16 arcs of 9 of max(min(x - c), min(c - x)); a
//   pixel is a corner at t exactly when M > t, so a corner's M is t + 1 .. 255.
// Scan range: rows 3 .. height - 4, columns 3 .. width - 4 (the whole circle
// lies in the image); fewer than 7 rows or columns give nothing.
// detectCorners appends every corner as (x, y, 0).  detectMaxima appends the
// corners whose M is strictly greater than the M of each of their 8 neighbours
// (non-corners and the unscanned rows/columns 2 and size - 3 count as 0), as
// (x, y, M).  Both append in row-major order and never empty the list first;
// both make room for at least 8500 corners before scanning.  The scans that
// allocate scratch per call (both AVX2 ones and the scalar detectMaxima)
// append nothing when that fails.
#pragma once

#include <cstdint>
#include <vector>

#include "Feature/FastCornerDetector.h"

namespace ZELKVision {

// Circle table extended by positions 0 to 7 again, so that every arc of 9 is 9
// consecutive entries.
void makeExtendedCircleOffsets(std::int32_t rowBytes, std::int32_t offsets[24]);

// Corner response M of the pixel at `centre` (-255 .. 255).  Reads the centre
// and its 16 circle pixels only.
std::int32_t cornerResponse(const std::uint8_t* centre, const std::int32_t* offsets);

namespace scalar {

void detectCorners(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                   std::vector<Corner>& list, std::uint8_t threshold);
void detectMaxima(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                  std::vector<Corner>& list, std::uint8_t threshold);

}  // namespace scalar

// Requires AVX2, BMI1, BMI2 and SSE4.1; no processor check is made.
namespace avx2 {

void detectCorners(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                   std::vector<Corner>& list, std::uint8_t threshold);
void detectMaxima(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                  std::vector<Corner>& list, std::uint8_t threshold);

// The same value as ZELKVision::cornerResponse, all 16 arcs in one register.
std::int32_t cornerResponse(const std::uint8_t* centre, const std::int32_t* offsets);

// cornerResponse of count pixels (at most 16 are used) at once, one pixel a
// 16-bit lane; responses[j] belongs to centres[j].
void cornerResponses(const std::uint8_t* const* centres, std::int32_t count, const std::int32_t* offsets,
                     std::int32_t* responses);

}  // namespace avx2

}  // namespace ZELKVision
