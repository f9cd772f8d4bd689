// Image<P>: the one image container of the vision library, a small record over
// a shared, reference-counted vector of pixels; copies and views share pixels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "Image/Pixel.h"
#include "Image/Point2i.h"
#include "Image/Size.h"

namespace ZELKVision {

// Sides and the pixel count width * height of an image stay below 2^31, so
// every coordinate can be compared with them as a signed 32-bit value.  A
// request beyond this, a row too wide for a 32-bit byte pitch, or one whose
// allocation fails leaves an empty image and makes create()/resize() return
// false instead of throwing.
constexpr std::int64_t kMaxImagePixels = std::numeric_limits<std::int32_t>::max();

// Pixel (x, y) is element y * mStride + x counted from mData; row 0 is the top.
//
// Three kinds of image:
// - empty: no buffer and every field 0 (default construction, failed operations);
//   an image with a buffer but zero area is treated as empty by every operation;
// - owner (create/resize): mStride == mWidth, mData == buffer start, offsets 0;
// - view (subImage): the parent's buffer, pitch and buffer size, its own
//   rectangle.  mData == buffer start + mOffsetY * mStride + mOffsetX always.
//
// The fields are public so that kernels and callers can read them directly;
// they are changed only through the operations below.
template <typename P>
class Image {
 public:
  using PixelType = P;
  using ValueType = typename P::ValueType;
  static constexpr std::uint32_t kChannels = P::Channels;
  static constexpr std::uint32_t kPixelBytes = static_cast<std::uint32_t>(sizeof(P));

  // Field order is part of the data model.
  std::uint32_t mChannels = 0;
  std::uint32_t mRowBytes = 0;     // row pitch in bytes, mStride * sizeof(P)
  std::int32_t mWidth = 0;
  std::int32_t mHeight = 0;
  std::int64_t mBufferSize = 0;    // pixels in the whole shared buffer
  std::uint32_t mStride = 0;       // row pitch in pixels
  P* mData = nullptr;              // pixel (0, 0) of this image
  std::int32_t mOffsetX = 0;       // column of pixel (0, 0) in the buffer
  std::int32_t mOffsetY = 0;       // row of pixel (0, 0) in the buffer
  std::shared_ptr<std::vector<P>> mBuffer;

  Image() = default;
  explicit Image(Size size) { create(size); }
  Image(std::uint32_t width, std::uint32_t height) { create(Size(width, height)); }

  Image(const Image&) = default;
  Image& operator=(const Image&) = default;
  // A moved-from image is empty (every field 0), never a half-record.
  Image(Image&& o) noexcept { moveFrom(o); }
  Image& operator=(Image&& o) noexcept {
    if (this != &o) {
      mBuffer.reset();
      moveFrom(o);
    }
    return *this;
  }
  ~Image() = default;

  // ---- queries -------------------------------------------------------------

  bool hasBuffer() const { return static_cast<bool>(mBuffer); }
  // The test every operation makes: no buffer, or unsigned 32-bit w * h == 0.
  bool isEmpty() const {
    return !mBuffer || static_cast<std::uint32_t>(mWidth) * static_cast<std::uint32_t>(mHeight) == 0u;
  }
  bool empty() const { return isEmpty(); }
  // Contiguous: the image covers its whole buffer as one run of pixels.
  bool isContiguous() const {
    const std::uint32_t area = static_cast<std::uint32_t>(mWidth) * static_cast<std::uint32_t>(mHeight);
    return mBufferSize == static_cast<std::int64_t>(static_cast<std::int32_t>(area));
  }

  std::int32_t width() const { return mWidth; }
  std::int32_t height() const { return mHeight; }
  Size size() const { return Size(static_cast<std::uint32_t>(mWidth), static_cast<std::uint32_t>(mHeight)); }
  std::uint32_t channels() const { return mChannels; }
  std::uint32_t stride() const { return mStride; }
  std::uint32_t rowBytes() const { return mRowBytes; }
  std::int64_t bufferSize() const { return mBufferSize; }
  std::int32_t offsetX() const { return mOffsetX; }
  std::int32_t offsetY() const { return mOffsetY; }
  // Number of pixels of this image's rectangle (64-bit, never overflows).
  std::size_t pixelCount() const {
    return static_cast<std::size_t>(std::max(mWidth, 0)) * static_cast<std::size_t>(std::max(mHeight, 0));
  }

  P* data() { return mData; }
  const P* data() const { return mData; }
  unsigned char* bytes() { return reinterpret_cast<unsigned char*>(mData); }
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(mData); }
  ValueType* values() { return reinterpret_cast<ValueType*>(mData); }
  const ValueType* values() const { return reinterpret_cast<const ValueType*>(mData); }

  P* row(std::int32_t y) { return mData + static_cast<std::ptrdiff_t>(y) * mStride; }
  const P* row(std::int32_t y) const { return mData + static_cast<std::ptrdiff_t>(y) * mStride; }
  P& at(std::int32_t x, std::int32_t y) { return row(y)[x]; }
  const P& at(std::int32_t x, std::int32_t y) const { return row(y)[x]; }
  P& operator()(std::int32_t x, std::int32_t y) { return at(x, y); }
  const P& operator()(std::int32_t x, std::int32_t y) const { return at(x, y); }

  const std::shared_ptr<std::vector<P>>& buffer() const { return mBuffer; }
  bool sharesBufferWith(const Image& o) const { return mBuffer && mBuffer == o.mBuffer; }
  long useCount() const { return mBuffer.use_count(); }

  // ---- container operations --------------------------------------------------

  // Drops the buffer reference and makes this image empty.
  void release() {
    mBuffer.reset();
    clearFields();
  }

  // Makes this image the owner of a new zero-filled buffer of the size (even
  // when it already has that size).  Returns false, leaving an empty image,
  // when the size breaks the limits above or the allocation fails.
  bool create(Size size) {
    if (!sizeFits(size)) {
      release();
      return false;
    }
    const std::int64_t count = static_cast<std::int64_t>(size.width) * size.height;
    std::shared_ptr<std::vector<P>> fresh;
    try {
      fresh = std::make_shared<std::vector<P>>(static_cast<std::size_t>(count));
    } catch (...) {
      release();
      return false;
    }
    mBuffer = std::move(fresh);
    setOwnerFields(size);
    return true;
  }
  bool create(std::uint32_t width, std::uint32_t height) { return create(Size(width, height)); }

  // Create-or-resize.  At the same sides nothing changes (the buffer and its
  // pixels stay).  Otherwise the shared vector itself is resized: its leading
  // values keep their linear places, new ones are 0, and the image becomes a
  // contiguous owner.  Other holders of the vector must not be used after
  // that; only resize images you own alone.
  bool resize(Size size) {
    if (static_cast<std::uint32_t>(mWidth) == size.width && static_cast<std::uint32_t>(mHeight) == size.height) {
      return true;
    }
    if (!mBuffer) return create(size);
    if (!sizeFits(size)) {
      release();
      return false;
    }
    const std::int64_t count = static_cast<std::int64_t>(size.width) * size.height;
    try {
      mBuffer->resize(static_cast<std::size_t>(count));
    } catch (...) {
      release();
      return false;
    }
    setOwnerFields(size);
    return true;
  }
  bool resize(std::uint32_t width, std::uint32_t height) { return resize(Size(width, height)); }

  // A new owner with a copy of the pixels; empty for an empty image.  The copy
  // shares nothing with this image.
  Image clone() const {
    Image out;
    if (isEmpty()) return out;
    if (!out.create(size())) return Image();
    if (isContiguous()) {
      std::memcpy(out.mData, mData, static_cast<std::size_t>(mBufferSize) * sizeof(P));
    } else {
      const std::size_t rowLen = static_cast<std::size_t>(mWidth) * sizeof(P);
      for (std::int32_t y = 0; y < mHeight; ++y) std::memcpy(out.row(y), row(y), rowLen);
    }
    return out;
  }

  // Sets every pixel of this image; pixels of a parent outside a view stay.
  void fill(const P& value) {
    if (!mBuffer || !mData) return;
    if (isContiguous()) {
      std::fill(mBuffer->begin(), mBuffer->end(), value);
      return;
    }
    if (mWidth <= 0 || mHeight <= 0) return;
    for (std::int32_t y = 0; y < mHeight; ++y) std::fill(row(y), row(y) + mWidth, value);
  }

  static Image createFilled(Size size, const P& value) {
    Image out;
    if (out.create(size)) out.fill(value);
    return out;
  }

  // A view of the rectangle at (x, y) of the given size, sharing this image's
  // buffer; empty when the rectangle does not lie inside.  A size of 0 is
  // refused at column/row 0 and accepted elsewhere (a view of zero area).
  Image subImage(std::int32_t x, std::int32_t y, Size size) const {
    // A side of 2^31 or more would be a negative signed width; such a view
    // (which the plain signed test accepts at x > 0) is refused.
    const std::int64_t w = size.width;
    const std::int64_t h = size.height;
    const std::int64_t lastX = static_cast<std::int64_t>(x) + w - 1;
    const std::int64_t lastY = static_cast<std::int64_t>(y) + h - 1;
    if (!mBuffer || x < 0 || x >= mWidth || y < 0 || y >= mHeight || lastX < 0 || lastX >= mWidth || lastY < 0 ||
        lastY >= mHeight) {
      return Image();
    }
    Image view(*this);
    view.mWidth = static_cast<std::int32_t>(w);
    view.mHeight = static_cast<std::int32_t>(h);
    view.mData = mData + static_cast<std::ptrdiff_t>(y) * mStride + x;
    view.mOffsetX = mOffsetX + x;
    view.mOffsetY = mOffsetY + y;
    return view;
  }
  Image subImage(Point2i origin, Size size) const { return subImage(origin.x, origin.y, size); }

  // border.x <= p.x < width - border.x and border.y <= p.y < height - border.y.
  bool isInside(Point2i p, Point2i border) const {
    return p.x >= border.x && static_cast<std::int64_t>(p.x) < static_cast<std::int64_t>(mWidth) - border.x &&
           p.y >= border.y && static_cast<std::int64_t>(p.y) < static_cast<std::int64_t>(mHeight) - border.y;
  }
  bool isInside(Point2i p) const { return isInside(p, Point2i(0, 0)); }

 private:
  // Besides the 2^31 limit, the row pitch in bytes must fit mRowBytes: a wide
  // row of wide pixels (2^29 doubles) would otherwise wrap it to a wrong pitch.
  static bool sizeFits(Size size) {
    return size.width <= static_cast<std::uint32_t>(kMaxImagePixels) &&
           size.height <= static_cast<std::uint32_t>(kMaxImagePixels) &&
           static_cast<std::int64_t>(size.width) * size.height <= kMaxImagePixels &&
           static_cast<std::uint64_t>(size.width) * kPixelBytes <= std::numeric_limits<std::uint32_t>::max();
  }

  void setOwnerFields(Size size) {
    mChannels = kChannels;
    mWidth = static_cast<std::int32_t>(size.width);
    mHeight = static_cast<std::int32_t>(size.height);
    mRowBytes = size.width * kPixelBytes;
    mBufferSize = static_cast<std::int64_t>(mBuffer->size());
    mStride = size.width;
    mData = mBuffer->data();
    mOffsetX = 0;
    mOffsetY = 0;
  }

  void clearFields() {
    mChannels = 0;
    mRowBytes = 0;
    mWidth = 0;
    mHeight = 0;
    mBufferSize = 0;
    mStride = 0;
    mData = nullptr;
    mOffsetX = 0;
    mOffsetY = 0;
  }

  void moveFrom(Image& o) {
    mChannels = o.mChannels;
    mRowBytes = o.mRowBytes;
    mWidth = o.mWidth;
    mHeight = o.mHeight;
    mBufferSize = o.mBufferSize;
    mStride = o.mStride;
    mData = o.mData;
    mOffsetX = o.mOffsetX;
    mOffsetY = o.mOffsetY;
    mBuffer = std::move(o.mBuffer);
    o.release();
  }
};

using GrayImage = Image<Pixel<unsigned char, 1>>;
using RGBImage = Image<Pixel<unsigned char, 3>>;
using IntImage = Image<Pixel<int, 1>>;
using DoubleImage = Image<Pixel<double, 1>>;

}  // namespace ZELKVision
