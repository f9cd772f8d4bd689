#include "Image/ColorConversion.h"

#include <cstdint>

namespace ZELKVision {

namespace {

unsigned char blendChannel(unsigned char a, unsigned char b, double alpha) {
  const double v = static_cast<double>(b) * (1.0 - alpha) + static_cast<double>(a) * alpha;
  if (v > 255.0) return 255;
  // Negative sums (alpha < 0) and NaN have no byte value; they become 0
  // instead of an undefined conversion.
  if (!(v >= 0.0)) return 0;
  return static_cast<unsigned char>(v);
}

}  // namespace

RGBImage ConvertGrayToRGB(const GrayImage& gray) {
  RGBImage out;
  if (!out.create(gray.size())) return RGBImage();
  const std::int32_t area = static_cast<std::int32_t>(static_cast<std::uint32_t>(gray.mWidth) *
                                                      static_cast<std::uint32_t>(gray.mHeight));
  if (area < 1 || !gray.mBuffer) return out;
  // Row by row: identical to the linear walk for a contiguous image, and it
  // keeps a view from reading past its rectangle (or its buffer).
  for (std::int32_t y = 0; y < gray.mHeight; ++y) {
    const GrayPixel* src = gray.row(y);
    RGBPixel* dst = out.row(y);
    for (std::int32_t x = 0; x < gray.mWidth; ++x) {
      const unsigned char g = src[x][0];
      dst[x] = RGBPixel{g, g, g};
    }
  }
  return out;
}

RGBImage BlendImages(const RGBImage& a, const RGBImage& b, double alpha) {
  RGBImage out;
  if (!out.create(a.size())) return RGBImage();
  if (a.isEmpty() || b.isEmpty() || a.mWidth != b.mWidth || a.mHeight != b.mHeight) return out;
  if (alpha > 1.0) return out;
  for (std::int32_t y = 0; y < a.mHeight; ++y) {
    const RGBPixel* pa = a.row(y);
    const RGBPixel* pb = b.row(y);
    RGBPixel* dst = out.row(y);
    for (std::int32_t x = 0; x < a.mWidth; ++x) {
      for (unsigned c = 0; c < 3; ++c) dst[x][c] = blendChannel(pa[x][c], pb[x][c], alpha);
    }
  }
  return out;
}

}  // namespace ZELKVision
