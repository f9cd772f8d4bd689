// Pixel<T, N>: N values of type T, channel 0 first, and nothing else, so an
// array of pixels is an array of N * count values.  A new pixel is all zero.
#pragma once

#include <cstddef>
#include <type_traits>

namespace ZELKVision {

template <typename T, unsigned N>
struct Pixel {
  using ValueType = T;
  static constexpr unsigned Channels = N;

  // An aggregate: Pixel<unsigned char, 3>{r, g, b} lists the channels in order.
  T v[N] = {};

  constexpr T& operator[](std::size_t c) { return v[c]; }
  constexpr const T& operator[](std::size_t c) const { return v[c]; }

  constexpr bool operator==(const Pixel& o) const {
    for (unsigned c = 0; c < N; ++c) {
      if (!(v[c] == o.v[c])) return false;
    }
    return true;
  }
  constexpr bool operator!=(const Pixel& o) const { return !(*this == o); }
};

using GrayPixel = Pixel<unsigned char, 1>;
using RGBPixel = Pixel<unsigned char, 3>;
using IntPixel = Pixel<int, 1>;
using DoublePixel = Pixel<double, 1>;

static_assert(sizeof(GrayPixel) == 1, "grey pixel is one byte");
static_assert(sizeof(RGBPixel) == 3, "RGB pixel is three packed bytes");
static_assert(sizeof(IntPixel) == sizeof(int), "int pixel is one int");
static_assert(sizeof(DoublePixel) == sizeof(double), "double pixel is one double");
static_assert(std::is_trivially_copyable<RGBPixel>::value, "pixels are copied with memcpy");
static_assert(std::is_standard_layout<RGBPixel>::value, "pixels are plain values");

}  // namespace ZELKVision
