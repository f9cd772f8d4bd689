// Container semantics of Image: empty images, owners, views, shared buffers,
// deep copies, fill, resize and the bounds test.
#include "Image/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ZELKVision {
namespace {

// Fills pixel (x, y) of an owner with a value unique to its position, so any
// addressing mistake shows up as a wrong value.
GrayImage numbered(std::uint32_t w, std::uint32_t h) {
  GrayImage img;
  EXPECT_TRUE(img.create(Size(w, h)));
  // The + 1 keeps 0 free for pixels that were never written. Values are unique for up to 16
  // columns and 15 rows, where pixel (15, 14) gets 240; at (15, 15) the value 256 would wrap to 0.
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) img.mBuffer->at(y * w + x)[0] = static_cast<unsigned char>(y * 16 + x + 1);
  return img;
}

// Tests use this for default-constructed images, refused create and subImage calls and moved-from
// images. They must all end in the same state, with no pointer, side or offset left over.
void expectAllFieldsZero(const GrayImage& img) {
  EXPECT_FALSE(img.mBuffer);
  EXPECT_EQ(img.mChannels, 0u);
  EXPECT_EQ(img.mRowBytes, 0u);
  EXPECT_EQ(img.mWidth, 0);
  EXPECT_EQ(img.mHeight, 0);
  EXPECT_EQ(img.mBufferSize, 0);
  EXPECT_EQ(img.mStride, 0u);
  EXPECT_EQ(img.mData, nullptr);
  EXPECT_EQ(img.mOffsetX, 0);
  EXPECT_EQ(img.mOffsetY, 0);
}

TEST(ImageTest, PixelLayoutIsPlainChannels) {
  static_assert(sizeof(Pixel<unsigned char, 3>) == 3, "");
  static_assert(sizeof(Pixel<double, 1>) == 8, "");
  Pixel<unsigned char, 3> p;
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
  std::vector<Pixel<unsigned char, 3>> run(2);
  run[1] = {7, 8, 9};
  // Reading the vector as bytes shows that the second pixel starts at byte 3, so there is no
  // padding between pixels. Code that treats a row as plain bytes depends on this.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(run.data());
  EXPECT_EQ(bytes[3], 7);
  EXPECT_EQ(bytes[4], 8);
  EXPECT_EQ(bytes[5], 9);
}

TEST(ImageTest, DefaultIsEmptyAndCloneOfEmptyIsEmpty) {
  GrayImage img;
  expectAllFieldsZero(img);
  EXPECT_TRUE(img.isEmpty());
  RGBImage rgb;
  RGBImage c = rgb.clone();
  EXPECT_FALSE(c.mBuffer);
  EXPECT_TRUE(c.isEmpty());
}

TEST(ImageTest, CreateMakesZeroFilledOwner) {
  RGBImage img;
  ASSERT_TRUE(img.create(Size(5, 3)));
  EXPECT_EQ(img.mChannels, 3u);
  EXPECT_EQ(img.mWidth, 5);
  EXPECT_EQ(img.mHeight, 3);
  EXPECT_EQ(img.mStride, 5u);
  // mRowBytes is 5 pixels of 3 bytes, while mBufferSize counts pixels, 5 * 3. The two are both 15
  // here by coincidence; the buffer holds 45 bytes.
  EXPECT_EQ(img.mRowBytes, 15u);
  EXPECT_EQ(img.mBufferSize, 15);
  EXPECT_EQ(img.mData, img.mBuffer->data());
  EXPECT_EQ(img.mOffsetX, 0);
  EXPECT_EQ(img.mOffsetY, 0);
  EXPECT_TRUE(img.isContiguous());
  ASSERT_EQ(img.mBuffer->size(), 15u);
  for (const auto& p : *img.mBuffer) EXPECT_EQ(p, (RGBPixel{0, 0, 0}));
}

TEST(ImageTest, CreateAgainGivesNewBufferAndOthersKeepOld) {
  GrayImage a = numbered(4, 4);
  GrayImage b = a;
  // create makes a new buffer even when the size is unchanged, unlike resize. The copy b becomes
  // the sole holder of the old one and keeps its values.
  ASSERT_TRUE(a.create(Size(4, 4)));
  EXPECT_FALSE(a.sharesBufferWith(b));
  EXPECT_EQ(a.at(1, 1)[0], 0);
  EXPECT_EQ(b.at(1, 1)[0], 1 * 16 + 1 + 1);
  EXPECT_EQ(b.useCount(), 1);
}

TEST(ImageTest, ZeroAreaHasBufferButCountsAsEmpty) {
  GrayImage img;
  // Having a buffer and having pixels are separate things: here mBuffer is set and isEmpty() is
  // true, and the non-zero side is kept.
  ASSERT_TRUE(img.create(Size(0, 7)));
  EXPECT_TRUE(img.mBuffer);
  EXPECT_TRUE(img.isEmpty());
  EXPECT_EQ(img.mHeight, 7);
}

TEST(ImageTest, SizeBeyondLimitGivesEmptyWithoutThrowing) {
  // The first two have a side above 2^31 - 1. In the others the sides are fine but the pixel count
  // is not: 65536 * 32768 is exactly 2^31, and 46341 * 46341 is 2147488281, just over 2147483647.
  const Size sizes[] = {Size(0x80000000u, 1), Size(1, 0xFFFFFFFFu), Size(65536, 32768), Size(46341, 46341)};
  for (const Size& s : sizes) {
    // Starts from a filled image to show that a refused create also drops the old contents.
    GrayImage img = numbered(2, 2);
    EXPECT_FALSE(img.create(s)) << s.width << "x" << s.height;
    expectAllFieldsZero(img);
    DoubleImage d;
    EXPECT_FALSE(d.resize(s));
    EXPECT_FALSE(d.mBuffer);
  }
}

// mRowBytes is 32 bits wide and always mStride times the pixel size, so a row
// whose byte pitch passes 2^32 - 1 is refused even when its pixel count is
// within the limit (zero height keeps these cases free of allocation).
TEST(ImageTest, RowPitchMustFitItsField) {
  struct Case {
    std::uint32_t width;
    bool fits;
  };
  // With 8 bytes a pixel, 2^29 - 1 pixels make 4294967288 bytes, which fits, and 2^29 pixels make
  // 2^32, which does not.
  const Case doubles[] = {{(1u << 29) - 1, true}, {1u << 29, false}};
  for (const Case& c : doubles) {
    DoubleImage d;
    EXPECT_EQ(d.create(Size(c.width, 0)), c.fits) << c.width;
    EXPECT_EQ(static_cast<std::uint64_t>(d.mRowBytes), c.fits ? std::uint64_t(c.width) * sizeof(double) : 0u);
    DoubleImage r;
    EXPECT_EQ(r.resize(Size(c.width, 0)), c.fits) << c.width;
  }
  // 0x55555555 * 3 is exactly 0xFFFFFFFF, the largest pitch the field can hold; one more pixel
  // passes it.
  const Case rgbs[] = {{0x55555555u, true}, {0x55555556u, false}};
  for (const Case& c : rgbs) {
    RGBImage img;
    EXPECT_EQ(img.create(Size(c.width, 0)), c.fits) << c.width;
    EXPECT_EQ(static_cast<std::uint64_t>(img.mRowBytes), c.fits ? std::uint64_t(c.width) * 3 : 0u);
    EXPECT_EQ(static_cast<bool>(img.mBuffer), c.fits);
  }
  IntImage i;
  EXPECT_FALSE(i.create(Size(1u << 30, 0)));
  EXPECT_TRUE(i.create(Size((1u << 30) - 1, 0)));
}

TEST(ImageTest, CopiesShareAndClonesDoNot) {
  RGBImage a;
  ASSERT_TRUE(a.create(Size(3, 2)));
  RGBImage b(a);
  RGBImage c;
  c = a;
  EXPECT_EQ(a.useCount(), 3);
  // One write through b is seen by a and c, because all three refer to the same pixels.
  b.at(2, 1) = {1, 2, 3};
  EXPECT_EQ(a.at(2, 1), (RGBPixel{1, 2, 3}));
  EXPECT_EQ(c.at(2, 1), (RGBPixel{1, 2, 3}));

  RGBImage d = a.clone();
  EXPECT_FALSE(d.sharesBufferWith(a));
  EXPECT_EQ(d.at(2, 1), (RGBPixel{1, 2, 3}));
  d.at(0, 0) = {9, 9, 9};
  EXPECT_EQ(a.at(0, 0), (RGBPixel{0, 0, 0}));
  a.at(1, 0) = {5, 5, 5};
  EXPECT_EQ(d.at(1, 0), (RGBPixel{0, 0, 0}));
}

TEST(ImageTest, BufferLivesWhileAnyHolderLives) {
  GrayImage view;
  {
    GrayImage owner = numbered(6, 5);
    view = owner.subImage(2, 1, Size(3, 3));
    EXPECT_EQ(view.useCount(), 2);
  }
  // The owner is gone, but the view holds a share of the buffer, so its data pointer is still
  // valid.
  EXPECT_EQ(view.useCount(), 1);
  EXPECT_EQ(view.at(0, 0)[0], 1 * 16 + 2 + 1);
  EXPECT_EQ(view.at(2, 2)[0], 3 * 16 + 4 + 1);
}

TEST(ImageTest, MovedFromIsEmpty) {
  GrayImage a = numbered(3, 3);
  GrayImage b(std::move(a));
  // A member-wise move would empty the buffer pointer but leave the sides, the stride and mData
  // behind, and mData would then point into pixels this image no longer holds.
  expectAllFieldsZero(a);
  EXPECT_EQ(b.at(2, 2)[0], 2 * 16 + 2 + 1);
  GrayImage c;
  c = std::move(b);
  expectAllFieldsZero(b);
  EXPECT_EQ(c.useCount(), 1);
}

TEST(ImageTest, SubImageAcceptanceTable) {
  const GrayImage img = numbered(8, 6);
  struct Case {
    std::int32_t x, y;
    std::uint32_t w, h;
    bool accepted;
  };
  // A zero side is refused at offset 0, 0 but accepted at 2, 2. The last entry guards the bounds
  // test against wrapping: in 32 bits 3 + 0xFFFFFFFF is 2, which would seem to fit a width of 8.
  const Case cases[] = {
      {0, 0, 8, 6, true},    {1, 1, 7, 5, true},   {1, 1, 8, 5, false},  {1, 1, 7, 6, false},
      {0, 0, 0, 3, false},   {0, 0, 3, 0, false},  {2, 2, 0, 3, true},   {2, 2, 3, 0, true},
      {-1, 0, 2, 2, false},  {0, -1, 2, 2, false}, {8, 0, 1, 1, false},  {0, 6, 1, 1, false},
      {7, 5, 1, 1, true},    {7, 5, 2, 1, false},  {0, 0, 0x80000000u, 1, false},
      {0, 0, 0xFFFFFFFFu, 1, false}, {3, 3, 0xFFFFFFFFu, 1, false},
  };
  for (const Case& c : cases) {
    const GrayImage v = img.subImage(c.x, c.y, Size(c.w, c.h));
    EXPECT_EQ(static_cast<bool>(v.mBuffer), c.accepted) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    if (!c.accepted) {
      expectAllFieldsZero(v);
      continue;
    }
    EXPECT_EQ(v.mWidth, static_cast<std::int32_t>(c.w));
    EXPECT_EQ(v.mHeight, static_cast<std::int32_t>(c.h));
    EXPECT_EQ(v.mStride, img.mStride);
    EXPECT_EQ(v.mRowBytes, img.mRowBytes);
    // Stride, row bytes and buffer size describe the shared buffer, not the view, so they are not
    // recomputed from the view's sides.
    EXPECT_EQ(v.mBufferSize, img.mBufferSize);
    EXPECT_EQ(v.mChannels, img.mChannels);
    EXPECT_EQ(v.mOffsetX, c.x);
    EXPECT_EQ(v.mOffsetY, c.y);
    EXPECT_EQ(v.mData, img.mBuffer->data() + c.y * 8 + c.x);
  }
}

TEST(ImageTest, FullViewIsContiguousAndCornerViewEndsAtLastPixel) {
  const GrayImage img = numbered(5, 4);
  const GrayImage full = img.subImage(0, 0, Size(5, 4));
  EXPECT_TRUE(full.isContiguous());
  EXPECT_EQ(full.mData, img.mData);
  const GrayImage corner = img.subImage(1, 1, Size(4, 3));
  EXPECT_FALSE(corner.isContiguous());
  // Pixel (3, 2) of a view placed at (1, 1) is parent pixel (4, 3), the last one in the buffer.
  EXPECT_EQ(&corner.at(3, 2), &img.at(4, 3));
  EXPECT_EQ(&corner.at(3, 2), &img.mBuffer->back());
}

TEST(ImageTest, ViewOfViewIsPlacedRelativeToParent) {
  const GrayImage img = numbered(10, 9);
  const GrayImage outer = img.subImage(3, 2, Size(6, 6));
  const GrayImage inner = outer.subImage(1, 2, Size(3, 3));
  const GrayImage direct = img.subImage(4, 4, Size(3, 3));
  ASSERT_TRUE(inner.mBuffer);
  // Offsets add up along the chain, 3 + 1 and 2 + 2, so they count from the buffer's start and not
  // from the outer view.
  EXPECT_EQ(inner.mOffsetX, 4);
  EXPECT_EQ(inner.mOffsetY, 4);
  EXPECT_EQ(inner.mData, direct.mData);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(inner.at(x, y)[0], (4 + y) * 16 + (4 + x) + 1);
  // The invariant that ties the offsets to the data pointer.
  EXPECT_EQ(inner.mData, img.mBuffer->data() + inner.mOffsetY * inner.mStride + inner.mOffsetX);
  // The inner view is bounded by the outer one, not by the owner.
  EXPECT_FALSE(outer.subImage(4, 0, Size(3, 1)).mBuffer);
}

TEST(ImageTest, WritesThroughViewReachParent) {
  GrayImage img;
  ASSERT_TRUE(img.create(Size(6, 4)));
  GrayImage v = img.subImage(2, 1, Size(3, 2));
  v.at(0, 0)[0] = 42;
  EXPECT_EQ(img.at(2, 1)[0], 42);
}

TEST(ImageTest, FillTouchesOnlyTheView) {
  GrayImage img = GrayImage::createFilled(Size(7, 5), GrayPixel{3});
  for (const auto& p : *img.mBuffer) ASSERT_EQ(p[0], 3);
  GrayImage v = img.subImage(2, 1, Size(3, 2));
  const GrayPixel value{200};
  v.fill(value);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      // The view covers columns 2 to 4 and rows 1 to 2. The parent's pixels between its two rows
      // must keep their 3.
      const bool in = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(img.at(x, y)[0], in ? 200 : 3) << x << "," << y;
    }
  GrayImage none;
  none.fill(value);  // no buffer: nothing to do, no crash
  EXPECT_TRUE(none.isEmpty());
}

TEST(ImageTest, CloneOfViewCopiesOnlyItsRows) {
  RGBImage img;
  ASSERT_TRUE(img.create(Size(6, 5)));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      img.at(x, y) = {static_cast<unsigned char>(x), static_cast<unsigned char>(y), static_cast<unsigned char>(x + y)};
  const RGBImage v = img.subImage(1, 2, Size(4, 3));
  const RGBImage c = v.clone();
  ASSERT_EQ(c.mWidth, 4);
  ASSERT_EQ(c.mHeight, 3);
  // The clone is packed to its own width, so its stride is 4 and not the parent's 6, and its
  // buffer holds 12 pixels instead of 30.
  EXPECT_EQ(c.mStride, 4u);
  EXPECT_EQ(c.mBufferSize, 12);
  EXPECT_TRUE(c.isContiguous());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(c.at(x, y), (RGBPixel{static_cast<unsigned char>(x + 1), static_cast<unsigned char>(y + 2),
                                      static_cast<unsigned char>(x + y + 3)}));
}

TEST(ImageTest, ResizeSameSizeKeepsBufferOtherSizeKeepsLinearValues) {
  GrayImage img = numbered(4, 3);
  // Both pointers are kept because a resize to the same size must change neither the vector nor
  // its storage.
  const auto* before = img.mBuffer.get();
  const auto* data = img.mData;
  ASSERT_TRUE(img.resize(Size(4, 3)));
  EXPECT_EQ(img.mBuffer.get(), before);
  EXPECT_EQ(img.mData, data);
  EXPECT_EQ(img.at(3, 2)[0], 2 * 16 + 3 + 1);

  std::vector<unsigned char> linear;
  for (const auto& p : *img.mBuffer) linear.push_back(p[0]);
  // Pixels keep their linear index, not their position. Index 4 was (0, 1) with value 17 at width
  // 4 and is (4, 0) at width 5. Callers who need the picture intact must not rely on resize.
  ASSERT_TRUE(img.resize(Size(5, 4)));
  EXPECT_EQ(img.mBuffer.get(), before);  // the shared vector itself is resized
  EXPECT_EQ(img.mWidth, 5);
  EXPECT_EQ(img.mStride, 5u);
  EXPECT_EQ(img.mRowBytes, 5u);
  EXPECT_EQ(img.mBufferSize, 20);
  // Growing the vector from 12 to 20 pixels may move its storage, so mData has to be taken anew.
  EXPECT_EQ(img.mData, img.mBuffer->data());
  EXPECT_TRUE(img.isContiguous());
  for (std::size_t i = 0; i < 20; ++i)
    EXPECT_EQ((*img.mBuffer)[i][0], i < linear.size() ? linear[i] : 0) << i;

  ASSERT_TRUE(img.resize(Size(2, 2)));
  EXPECT_EQ(img.mBufferSize, 4);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ((*img.mBuffer)[i][0], linear[i]);
}

TEST(ImageTest, ResizeOfEmptyCreatesAndMatchingSidesWithoutBufferStayEmpty) {
  IntImage i;
  ASSERT_TRUE(i.resize(Size(3, 2)));
  EXPECT_TRUE(i.mBuffer);
  EXPECT_EQ(i.mRowBytes, 3 * sizeof(int));
  for (const auto& p : *i.mBuffer) EXPECT_EQ(p[0], 0);
  DoubleImage d;
  // resize compares the sides first, so an image without a buffer stays without one here and the
  // call still returns true. create with a zero side, by contrast, makes a buffer.
  ASSERT_TRUE(d.resize(Size(0, 0)));  // sides already 0 x 0: nothing changes
  EXPECT_FALSE(d.mBuffer);
}

TEST(ImageTest, IsInsideBorders) {
  GrayImage img;
  ASSERT_TRUE(img.create(Size(10, 8)));
  for (int y = -2; y < 11; ++y)
    for (int x = -2; x < 13; ++x)
      EXPECT_EQ(img.isInside(Point2i(x, y), Point2i(0, 0)), x >= 0 && x < 10 && y >= 0 && y < 8) << x << "," << y;
  GrayImage sq;
  ASSERT_TRUE(sq.create(Size(10, 10)));
  // The second point is a margin kept free on each side. With 10 columns and a margin of 3, x may
  // run from 3 to 6: 6 + 3 is still below 10, 7 + 3 is not.
  EXPECT_TRUE(sq.isInside(Point2i(3, 5), Point2i(3, 3)));
  EXPECT_TRUE(sq.isInside(Point2i(6, 5), Point2i(3, 3)));
  EXPECT_FALSE(sq.isInside(Point2i(7, 5), Point2i(3, 3)));
  EXPECT_FALSE(sq.isInside(Point2i(2, 5), Point2i(3, 3)));
  EXPECT_FALSE(sq.isInside(Point2i(5, 7), Point2i(3, 3)));
  GrayImage empty;
  EXPECT_FALSE(empty.isInside(Point2i(0, 0), Point2i(0, 0)));
}

}  // namespace
}  // namespace ZELKVision
