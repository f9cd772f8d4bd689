// Raster drawing on 8-bit RGB images: thick points, clipped lines (Bresenham
// or an anti-aliased walk), midpoint circles and closed polygons.
#pragma once

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <vector>

#include "Image/Image.h"
#include "Image/Point2i.h"

namespace ZELKVision {

// Three bytes written to a pixel's channels in the order given.
using Color = Pixel<unsigned char, 3>;

// Every routine writes in place and clips or skips what falls outside the
// image; none allocates an image.  Pixel (x, y) is image.at(x, y).

// size 1: the pixel; 2: the 2x2 square right/below (needs 1 <= x < w-1 and
// 1 <= y < h-1); 3: the 3x3 square (same condition); any other size: with
// r = size >> 1, the square of side 2r+1 when it lies inside.  A point that
// fails its condition is not drawn at all (never clipped); negative sizes draw
// nothing.
void DrawPoint(RGBImage& image, Point2i point, const Color& color, std::int8_t size);

// Cohen-Sutherland clipping of p0-p1 to 0..w-1 x 0..h-1.  True with the
// clipped segment in q0, q1; false when no part of it lies in the image.
bool ClipLine(const RGBImage& image, Point2i p0, Point2i p1, Point2i& q0, Point2i& q1);

// Bresenham (or the anti-aliased walk) from p0 to p1 after clipping.  The
// thickness is handed to DrawPoint as a signed byte (128 and above draw
// nothing).  False for an empty image or a segment wholly outside.
bool DrawLine(RGBImage& image, Point2i p0, Point2i p1, const Color& color, std::uint8_t thickness,
              bool antiAliased = false);

// Midpoint circle; every circle point inside the image is drawn with
// DrawPoint and the thickness.  False only for an empty image.
bool DrawCircle(RGBImage& image, Point2i centre, const Color& color, std::uint32_t radius, std::int8_t thickness);

// The edges i -> i+1 and the closing edge 0 -> n-1, without anti-aliasing.
// False for an empty image or fewer than 3 vertices.
bool DrawPolygon(RGBImage& image, const std::vector<Point2i>& vertices, const Color& color, std::uint8_t thickness);

// One anti-aliased plot: per channel the sum of trunc(neighbour * K) over the
// 3x3 neighbours inside the image plus trunc(colour * centreWeight),
// saturated to 255, drawn at (x, y) with DrawPoint and the thickness.
void BlurPixel(RGBImage& stamp, const float weights[3][3], float centreWeight, const Color& color,
               std::int8_t thickness, std::int32_t x, std::int32_t y);

// [a, b, a] / (2a + b) with s = 2 sigma^2, n = s * 3.1415927,
// a = exp(-2 / s) / n, b = exp(-1 / s) / n, in single precision.
std::array<float, 3> GaussianWeights3(float sigma);

// Each coordinate truncated toward zero (saturated to the int32 range; NaN
// gives 0).  The offset variant adds the offset after truncating.
Point2i toPoint2i(double x, double y);
Point2i toPoint2i(const Eigen::Vector2d& point);
Point2i toPoint2iWithOffset(const Eigen::Vector2d& point, Point2i offset);
Point2i toPoint2iWithOffset(double x, double y, Point2i offset);

}  // namespace ZELKVision
