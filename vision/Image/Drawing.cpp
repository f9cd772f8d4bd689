/*
 * Draws points, lines, circles and polygon outlines directly into an RGB image, and turns
 * floating-point positions into pixel coordinates. DrawPoint is the common last step: line, circle
 * and blended pixels all reach the image through it. DrawLine clips its endpoints first, then
 * either steps with an integer error term or plots pairs of blended pixels through BlurPixel.
 * BlurPixel reads the image it writes to, so the order and number of its calls affect the result.
 * Bounds tests use 64-bit coordinates, so offsets from extreme int32 positions do not overflow.
 */
#include "Image/Drawing.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "Common/Log.h"

namespace ZELKVision {

namespace {

// One bit per edge, so codes combine: above and to the left is 5. ANDing two codes shows whether
// both points lie beyond the same edge.
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kTop = 4;
constexpr int kBottom = 8;

// Adds no range check of its own. Callers test the coordinates against the image first, which also
// makes the narrowing lossless.
void setPixel(RGBImage& image, std::int64_t x, std::int64_t y, const Color& color) {
  image.at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) = color;
}

// Zero means inside. In a 640 x 480 image, (-3, 500) gives kLeft | kBottom = 9.
int outcode(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  int code = 0;
  if (x < 0) {
    code |= kLeft;
  } else if (x > w - 1) {
    code |= kRight;
  }
  if (y < 0) {
    code |= kTop;
  } else if (y > h - 1) {
    code |= kBottom;
  }
  return code;
}

// Truncation toward zero into int32; a cut point lies between the endpoints,
// so saturation only guards against rounding at the extremes of the range.
std::int32_t truncToInt(double v) {
  // Only NaN differs from itself; it maps to 0 because casting it to an integer is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

bool insideImage(const RGBImage& image, std::int64_t x, std::int64_t y) {
  return x >= 0 && x < image.mWidth && y >= 0 && y < image.mHeight;
}

}  // namespace

// Size 1 is one pixel, 2 a 2 x 2 square with the point at its top left, 3 a centred 3 x 3 square.
// Other sizes use a square of side 2r + 1 with r = size >> 1, so 4 and 5 both give 5 x 5. Sizes 2
// and 3 draw the whole square or nothing; they are not clipped at the border.
void DrawPoint(RGBImage& image, Point2i point, const Color& color, std::int8_t size) {
  if (!image.mBuffer || image.mData == nullptr) return;
  const std::int64_t x = point.x;
  const std::int64_t y = point.y;
  const std::int64_t w = image.mWidth;
  const std::int64_t h = image.mHeight;
  switch (size) {
    case 1:
      if (x >= 0 && x < w && y >= 0 && y < h) setPixel(image, x, y, color);
      return;
    case 2:
      if (x >= 1 && x < w - 1 && y >= 1 && y < h - 1) {
        setPixel(image, x, y, color);
        setPixel(image, x + 1, y, color);
        setPixel(image, x, y + 1, color);
        setPixel(image, x + 1, y + 1, color);
      }
      return;
    case 3:
      if (x >= 1 && x < w - 1 && y >= 1 && y < h - 1) {
        for (std::int64_t yy = y - 1; yy <= y + 1; ++yy)
          for (std::int64_t xx = x - 1; xx <= x + 1; ++xx) setPixel(image, xx, yy, color);
      }
      return;
    default: {
      const std::int32_t r = static_cast<std::int32_t>(size) >> 1;
      // A negative radius passes the test but leaves an empty square.
      if (!image.isInside(point, Point2i(r, r))) return;
      for (std::int64_t yy = y - r; yy <= y + r; ++yy)
        for (std::int64_t xx = x - r; xx <= x + r; ++xx) setPixel(image, xx, yy, color);
      return;
    }
  }
}

// Cohen-Sutherland clipping: an outside endpoint is moved to an image edge until both codes are
// zero. On false, q0 and q1 are left untouched. Cut points are truncated to whole pixels, so the
// clipped line may differ slightly in slope from the original.
bool ClipLine(const RGBImage& image, Point2i p0, Point2i p1, Point2i& q0, Point2i& q1) {
  const std::int64_t w = image.mWidth;
  const std::int64_t h = image.mHeight;
  std::int64_t x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y;
  int c0 = outcode(x0, y0, w, h);
  int c1 = outcode(x1, y1, w, h);
  // Each cut clears the edge it was made at; a handful of rounds suffice, the
  // cap only protects against a degenerate cycle.
  for (int round = 0; (c0 | c1) != 0; ++round) {
    if ((c0 & c1) != 0 || round > 16) return false;
    const int c = c0 != 0 ? c0 : c1;
    const double fx0 = static_cast<double>(x0), fy0 = static_cast<double>(y0);
    const double fx1 = static_cast<double>(x1), fy1 = static_cast<double>(y1);
    std::int64_t x = 0;
    std::int64_t y = 0;
    // One edge is handled per round, and the new outcode brings up any other. The other endpoint
    // lacks this bit, or the AND test would have returned, so the divisor is not zero. In a 100 x
    // 100 image, (50, 50) to (150, 150) has its far end cut at the bottom to (99, 99), which
    // clears the right bit too.
    if (c & kBottom) {
      x = truncToInt(fx0 + static_cast<double>(h - 1 - y0) * (fx1 - fx0) / (fy1 - fy0));
      y = h - 1;
    } else if (c & kTop) {
      x = truncToInt(fx0 - (fx1 - fx0) * fy0 / (fy1 - fy0));
      y = 0;
    } else if (c & kRight) {
      y = truncToInt(fy0 + static_cast<double>(w - 1 - x0) * (fy1 - fy0) / (fx1 - fx0));
      x = w - 1;
    } else {
      y = truncToInt(fy0 - (fy1 - fy0) * fx0 / (fx1 - fx0));
      x = 0;
    }
    // c equals c0 only when the first endpoint was chosen: if c0 is zero, c is the non-zero c1.
    if (c == c0) {
      x0 = x;
      y0 = y;
      c0 = outcode(x0, y0, w, h);
    } else {
      x1 = x;
      y1 = y;
      c1 = outcode(x1, y1, w, h);
    }
  }
  q0 = Point2i(static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0));
  q1 = Point2i(static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1));
  return true;
}

// Returns the weights for offsets -1, 0 and 1, scaled to sum to one; n cancels in that division.
// Sigma 0.5 gives about 0.107, 0.787, 0.107. Sigma must not be zero, or the divisions yield NaN.
std::array<float, 3> GaussianWeights3(float sigma) {
  const float s = 2.0f * sigma * sigma;
  const float n = s * 3.1415927f;
  const float a = std::exp(-2.0f / s) / n;
  const float b = std::exp(-1.0f / s) / n;
  const float sum = 2.0f * a + b;
  return {a / sum, b / sum, a / sum};
}

// Blends the weighted 3 x 3 neighbourhood with the colour's share and stamps the result at (x, y).
// Neighbours outside the image add nothing and the weights are not rescaled. All reads finish
// before DrawPoint writes, but a later call sees this result. With a centre weight of 0.619, a 255
// channel on black becomes 157.
void BlurPixel(RGBImage& stamp, const float weights[3][3], float centreWeight, const Color& color,
               std::int8_t thickness, std::int32_t x, std::int32_t y) {
  if (!stamp.mBuffer || stamp.mData == nullptr) return;
  int sum[3] = {0, 0, 0};
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const std::int64_t nx = static_cast<std::int64_t>(x) + dx;
      const std::int64_t ny = static_cast<std::int64_t>(y) + dy;
      if (!insideImage(stamp, nx, ny)) continue;
      const Color& p = stamp.at(static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny));
      for (int c = 0; c < 3; ++c) sum[c] += static_cast<int>(static_cast<float>(p[c]) * weights[dy + 1][dx + 1]);
    }
  }
  Color out;
  for (int c = 0; c < 3; ++c) {
    sum[c] += static_cast<int>(static_cast<float>(color[c]) * centreWeight);
    // The weights sum to one before the colour's share is added, so the sum
    // can pass 255; it saturates instead of wrapping to a dark pixel.
    out[c] = static_cast<unsigned char>(sum[c] > 255 ? 255 : (sum[c] < 0 ? 0 : sum[c]));
  }
  DrawPoint(stamp, Point2i(x, y), out, thickness);
}

bool DrawLine(RGBImage& image, Point2i p0, Point2i p1, const Color& color, std::uint8_t thickness,
              bool antiAliased) {
  if (image.isEmpty()) return false;
  const std::int8_t size = static_cast<std::int8_t>(thickness);
  if (!image.isInside(p0, Point2i(0, 0)) || !image.isInside(p1, Point2i(0, 0))) {
    Point2i q0, q1;
    if (!ClipLine(image, p0, p1, q0, q1)) return false;
    p0 = q0;
    p1 = q1;
  }

  if (!antiAliased) {
    // Both endpoints lie inside the image now, so no difference overflows.
    const int dx = std::abs(p1.x - p0.x);
    const int dy = std::abs(p1.y - p0.y);
    const int sx = p0.x < p1.x ? 1 : -1;
    const int sy = p0.y < p1.y ? 1 : -1;
    // The error starts at half the longer axis, its sign telling which axis that is. From (0, 0)
    // to (3, 1) it starts at 1 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    int err = (dx > dy ? dx : -dy) / 2;
    Point2i cur = p0;
    for (;;) {
      DrawPoint(image, cur, color, size);
      // Testing after drawing includes both endpoints, and a zero-length line still gets its
      // point.
      if (cur == p1) break;
      // Both tests need the error from before this step; using the updated err in the second would
      // spoil the choice of diagonal steps.
      const int e = err;
      if (e > -dx) {
        err -= dy;
        cur.x += sx;
      }
      if (e < dy) {
        err += dx;
        cur.y += sy;
      }
    }
    return true;
  }

  // The same formula as GaussianWeights3(0.5f) written out: s is 0.5, so the exponents are -4 and
  // -2 and the divisor is pi / 2.
  const float a1 = std::exp(-4.0f) / 1.5707964f;
  const float b1 = std::exp(-2.0f) / 1.5707964f;
  const float norm = 2.0f * a1 + b1;
  const float w1[3] = {a1 / norm, b1 / norm, a1 / norm};
  const std::array<float, 3> g = GaussianWeights3(0.5f);
  float kernel[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) kernel[r][c] = g[r] * w1[c];
  const float centre = kernel[1][1];

  float X0 = static_cast<float>(p0.x), Y0 = static_cast<float>(p0.y);
  float X1 = static_cast<float>(p1.x), Y1 = static_cast<float>(p1.y);
  const bool steep = std::abs(p1.y - p0.y) > std::abs(p1.x - p0.x);
  // Swapping the axes of a steep line keeps the gradient within -1 to 1, so stepping X by one
  // leaves no gaps. plot swaps them back.
  if (steep) {
    std::swap(X0, Y0);
    std::swap(X1, Y1);
  }
  if (X0 > X1) {
    std::swap(X0, X1);
    std::swap(Y0, Y1);
  }
  const float dX = X1 - X0;
  // dX is zero when both endpoints coincide; the substitute gradient only avoids dividing by zero.
  const float gradient = dX == 0.0f ? 1.0f : (Y1 - Y0) / dX;

  auto plot = [&](std::int32_t X, std::int32_t Y) {
    if (steep) {
      BlurPixel(image, kernel, centre, color, size, Y, X);
    } else {
      BlurPixel(image, kernel, centre, color, size, X, Y);
    }
  };

  const float xe0 = std::floor(X0 + 0.5f);
  const float ye0 = Y0 + gradient * (xe0 - X0);
  const std::int32_t xi0 = static_cast<std::int32_t>(xe0);
  plot(xi0, static_cast<std::int32_t>(std::floor(ye0)));
  // Each X gets two neighbouring pixels of equal weight, the floor of Y and the next one. The
  // fraction of Y is not used; the soft edge comes from BlurPixel.
  plot(xi0, static_cast<std::int32_t>(std::floor(ye0)) + 1);

  const float xe1 = std::floor(X1 + 0.5f);
  const float ye1 = Y1 + gradient * (xe1 - X1);
  const std::int32_t xi1 = static_cast<std::int32_t>(xe1);
  plot(xi1, static_cast<std::int32_t>(std::floor(ye1)));
  plot(xi1, static_cast<std::int32_t>(std::floor(ye1)) + 1);

  float Y = ye0 + gradient;
  // The end columns are already plotted, and plotting them again would blend them twice. From (0,
  // 0) to (4, 2), X = 1 has Y = 0.5 and covers rows 0 and 1.
  for (std::int32_t X = xi0 + 1; X < xi1; ++X) {
    const std::int32_t yi = static_cast<std::int32_t>(std::floor(Y));
    plot(X, yi);
    plot(X, yi + 1);
    Y += gradient;
  }
  return true;
}

bool DrawCircle(RGBImage& image, Point2i centre, const Color& color, std::uint32_t radius, std::int8_t thickness) {
  if (image.isEmpty()) return false;
  auto plot = [&](std::int64_t ox, std::int64_t oy) {
    const std::int64_t px = static_cast<std::int64_t>(centre.x) + ox;
    const std::int64_t py = static_cast<std::int64_t>(centre.y) + oy;
    // Points are rejected one by one, so a circle partly outside the image still shows its visible
    // arc.
    if (!insideImage(image, px, py)) return;
    DrawPoint(image, Point2i(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py)), color, thickness);
  };
  // The loop compares as signed values; a radius of 2^31 or more runs no step.
  std::int64_t x = static_cast<std::int32_t>(radius);
  std::int64_t y = 0;
  std::int64_t d = 1 - x;
  // Midpoint algorithm over one octant, mirrored to eight points. Radius 3 starts with d = -2 and
  // yields offsets (3, 1) and (2, 2), then stops as x meets y.
  while (x > y) {
    ++y;
    if (d > 0) {
      --x;
      d += 2 * (y - x) + 1;
    } else {
      d += 2 * y + 1;
    }
    plot(x, y);
    plot(y, x);
    plot(-y, x);
    plot(-x, y);
    plot(-x, -y);
    plot(-y, -x);
    plot(y, -x);
    plot(x, -y);
  }
  // The loop raises y before plotting, so the four axis points are drawn here. A radius of 0 runs
  // no step and paints just the centre.
  const std::int64_t r = radius;
  plot(r, 0);
  plot(0, r);
  plot(-r, 0);
  plot(0, -r);
  return true;
}

bool DrawPolygon(RGBImage& image, const std::vector<Point2i>& vertices, const Color& color, std::uint8_t thickness) {
  if (image.isEmpty()) return false;
  if (vertices.size() < 3) {
    ZELK_LOG_VISION("Polygon can't be drew.");
    return false;
  }
  for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
    DrawLine(image, vertices[i], vertices[i + 1], color, thickness, false);
  }
  // Closes the outline. Edge results are ignored, so a polygon wholly outside the image still
  // returns true.
  DrawLine(image, vertices.front(), vertices.back(), color, thickness, false);
  return true;
}

Point2i toPoint2i(double x, double y) { return Point2i(truncToInt(x), truncToInt(y)); }

Point2i toPoint2i(const Eigen::Vector2d& point) { return toPoint2i(point.x(), point.y()); }

// The offset is added after truncation: x = 2.7 with offset 5 gives 7.
Point2i toPoint2iWithOffset(double x, double y, Point2i offset) { return toPoint2i(x, y) + offset; }

Point2i toPoint2iWithOffset(const Eigen::Vector2d& point, Point2i offset) {
  return toPoint2i(point.x(), point.y()) + offset;
}

}  // namespace ZELKVision
