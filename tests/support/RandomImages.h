// Owner images filled with uniformly random bytes, channel by channel in
// buffer order, from the test's seeded engine.
#pragma once

#include <cstdint>
#include <random>

#include "Image/Image.h"

namespace ZELKTest {

template <typename P>
ZELKVision::Image<P> randomImage(std::uint32_t width, std::uint32_t height, std::mt19937& rng) {
  ZELKVision::Image<P> image(ZELKVision::Size(width, height));
  std::uniform_int_distribution<int> byte(0, 255);
  if (image.mBuffer) {
    for (P& pixel : *image.mBuffer) {
      for (std::uint32_t c = 0; c < P::Channels; ++c) pixel[c] = static_cast<typename P::ValueType>(byte(rng));
    }
  }
  return image;
}

inline ZELKVision::GrayImage randomGray(std::uint32_t width, std::uint32_t height, std::mt19937& rng) {
  return randomImage<ZELKVision::GrayImage::PixelType>(width, height, rng);
}

inline ZELKVision::RGBImage randomRGB(std::uint32_t width, std::uint32_t height, std::mt19937& rng) {
  return randomImage<ZELKVision::RGBImage::PixelType>(width, height, rng);
}

}  // namespace ZELKTest
