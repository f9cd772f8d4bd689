// Tests of the FAST-9 scanner: the AVX2 scan against its scalar twin for every
// size from 6 to 80 in both directions, and both against a ring-walk
// definition written here, on noise, flat-shape and natural-like pictures.
#include "Feature/FastScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Feature/FastCornerDetector.h"
#include "support/TestSeed.h"

namespace ZELKVision {
namespace {

// Neighbouring entries are neighbouring ring pixels, and entry 15 joins entry 0. Entries 0, 4, 8
// and 12 are the compass points (0, 3), (3, 0), (0, -3) and (-3, 0). Entry k + 8 is the opposite
// of entry k. The arcs painted in later tests depend on this order.
constexpr int kRingDx[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
constexpr int kRingDy[16] = {3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1, 0, 1, 2, 3};

// ---- the definition, written independently of the library -------------------------

struct Raster {
  // The pointer is borrowed, so a Raster is valid only as long as the buffer it was made from.
  const std::uint8_t* pixels;
  int width;
  int height;
  int pitch;
  // The row is widened before the multiplication, so the index does not overflow an int. There is
  // no bounds check: callers stay at least 3 pixels inside the picture so that the ring fits.
  int at(int x, int y) const { return pixels[static_cast<std::ptrdiff_t>(y) * pitch + x]; }
};

// Walks the ring twice looking for 9 brighter (or 9 darker) in a row.
bool definitionIsCorner(const Raster& r, int x, int y, int barrier) {
  const int c = r.at(x, y);
  // With sign -1 the difference is negated, so the same comparison finds rings darker than the
  // centre.
  for (int sign : {1, -1}) {
    int run = 0;
    // The second lap catches arcs that cross from entry 15 to entry 0. An arc over entries 12 to
    // 15 and 0 to 4 has a run of 4 at i = 15 and reaches 9 at i = 20.
    for (int i = 0; i < 32; ++i) {
      const int diff = sign * (r.at(x + kRingDx[i % 16], y + kRingDy[i % 16]) - c);
      // The comparison is strict: a ring pixel exactly barrier away breaks the run.
      run = diff > barrier ? run + 1 : 0;
      if (run >= 9) return true;
    }
  }
  return false;
}

// Smallest barrier at which the pixel is no longer a corner (monotone test,
// found by bisection over -256 .. 256).
int definitionResponse(const Raster& r, int x, int y) {
  // Differences lie in -255 to 255, so each exceeds -256 and none exceeds 256. The loop keeps lo
  // as a barrier that passes and hi as one that fails, and ends when they are adjacent. A centre
  // of 10 in a ring of 100 passes at 89 and fails at 90, so 90 is returned.
  int lo = -256;  // always a corner at -256
  int hi = 256;   // never a corner at 256
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (definitionIsCorner(r, x, y, mid)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return hi;
}

std::vector<Corner> definitionScan(const Raster& r, int threshold, bool suppress) {
  std::vector<Corner> out;
  if (r.width < 7 || r.height < 7) return out;
  // Zero can mark "no corner" because a response is stored just for pixels that pass at the
  // threshold. It is then at least threshold + 1, so at least 1.
  std::vector<int> response(static_cast<std::size_t>(r.width) * r.height, 0);
  for (int y = 3; y <= r.height - 4; ++y) {
    for (int x = 3; x <= r.width - 4; ++x) {
      if (!definitionIsCorner(r, x, y, threshold)) continue;
      if (!suppress) {
        // Without suppression the score stays 0, and the scans under test must report the same.
        out.emplace_back(x, y, 0);
      } else {
        response[static_cast<std::size_t>(y) * r.width + x] = definitionResponse(r, x, y);
      }
    }
  }
  if (!suppress) return out;
  // Suppression needs a second sweep, since a pixel must also be compared with neighbours to its
  // right and below, whose responses are not known during the first.
  for (int y = 3; y <= r.height - 4; ++y) {
    for (int x = 3; x <= r.width - 4; ++x) {
      const int s = response[static_cast<std::size_t>(y) * r.width + x];
      if (s == 0) continue;
      bool keep = true;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          // With <= two equal neighbours remove each other, so a plateau of equal responses yields
          // no maximum at all. Reading one pixel outside the scanned area is fine because that
          // border holds zeros.
          if ((dx || dy) && s <= response[static_cast<std::size_t>(y + dy) * r.width + x + dx]) keep = false;
        }
      }
      if (keep) out.emplace_back(x, y, s);
    }
  }
  return out;
}

// ---- pictures -----------------------------------------------------------------------

enum class Picture { Noise, Shapes, Natural };

std::string pictureName(Picture p) {
  switch (p) {
    case Picture::Noise: return "Noise";
    case Picture::Shapes: return "Shapes";
    case Picture::Natural: return "Natural";
  }
  return "?";
}

// A row-major picture of the given kind.
std::vector<std::uint8_t> makePicture(Picture kind, int width, int height, std::mt19937& rng) {
  // A width of 0 gives an empty picture, which works for Noise. Shapes takes remainders by width
  // and height, so both must be positive there.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height);
  std::uniform_int_distribution<int> any(0, 255);
  switch (kind) {
    case Picture::Noise:
      for (auto& v : px) v = static_cast<std::uint8_t>(any(rng));
      break;
    case Picture::Shapes: {
      // Flat rectangles, single bright/dark dots and a checkerboard corner:
      // many equal responses next to each other, so suppression ties occur.
      std::fill(px.begin(), px.end(), static_cast<std::uint8_t>(any(rng)));
      const int shapes = std::max(4, width * height / 150);
      for (int s = 0; s < shapes; ++s) {
        // Origins come from draws of 0 to 255, so in larger pictures no rectangle starts beyond
        // column or row 255.
        const int x0 = any(rng) % width, y0 = any(rng) % height;
        const int w = 1 + any(rng) % 12, h = 1 + any(rng) % 12;
        // Values are either 0 to 31 or 224 to 255, which gives strong contrast and many repeated
        // grey levels.
        const auto value = static_cast<std::uint8_t>(any(rng) < 128 ? any(rng) / 8 : 255 - any(rng) / 8);
        for (int y = y0; y < std::min(height, y0 + h); ++y) {
          for (int x = x0; x < std::min(width, x0 + w); ++x) px[static_cast<std::size_t>(y) * width + x] = value;
        }
      }
      for (int y = 0; y < height / 3; ++y) {
        for (int x = 0; x < width / 3; ++x) {
          // Just the odd squares of 4 x 4 pixels are painted. The others keep the rectangles
          // beneath, so the board has mixed surroundings.
          if (((x / 4) + (y / 4)) % 2) px[static_cast<std::size_t>(y) * width + x] = 200;
        }
      }
      break;
    }
    case Picture::Natural: {
      // Smooth value noise with soft blobs, a gradient and a little grain.
      const double fx = 0.05 + (any(rng) % 10) * 0.01, fy = 0.04 + (any(rng) % 10) * 0.01;
      const double phase = any(rng) * 0.1;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          double v = 110 + 60 * std::sin(fx * x + phase) * std::cos(fy * y - phase) + 0.4 * (x - y);
          v += 50 * std::sin(0.31 * x * std::cos(0.17 * y)) + (any(rng) % 9) - 4;
          // The slope term alone reaches about 255 at the right edge of a 640-wide picture, so the
          // clamp is needed before the conversion to a byte.
          px[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        }
      }
      break;
    }
  }
  return px;
}

// A copy of a picture window in its own allocation that ends exactly with the
// last pixel of the last row, so that any read past it is caught by ASan.
class TightBuffer {
 public:
  // The last row has no padding, so the size is pitch * (height - 1) + width: 27 bytes for 7 x 3
  // at pitch 10. Height must be at least 1, pitch at least width, and the window must lie inside
  // the source.
  TightBuffer(const std::vector<std::uint8_t>& src, int srcWidth, int x0, int y0, int width, int height, int pitch)
      : mWidth(width), mHeight(height), mPitch(pitch),
        mBytes(new std::uint8_t[static_cast<std::size_t>(pitch) * (height - 1) + width]) {
    for (int y = 0; y < height; ++y) {
      // Padding is filled in all rows but the last, where the allocation stops at the last pixel.
      // A scan that mistook pitch for width would read these values and give different corners.
      for (int x = 0; x < pitch && (y < height - 1 || x < width); ++x) {
        // Padding columns get values unrelated to the picture.
        mBytes[static_cast<std::size_t>(y) * pitch + x] =
            x < width ? src[static_cast<std::size_t>(y0 + y) * srcWidth + x0 + x] : static_cast<std::uint8_t>(x * 37);
      }
    }
  }
  const std::uint8_t* data() const { return mBytes.get(); }
  // The returned view points into this buffer and must not outlive it.
  Raster raster() const { return Raster{mBytes.get(), mWidth, mHeight, mPitch}; }
  int width() const { return mWidth; }
  int height() const { return mHeight; }
  int pitch() const { return mPitch; }

 private:
  int mWidth, mHeight, mPitch;
  std::unique_ptr<std::uint8_t[]> mBytes;
};

::testing::AssertionResult sameLists(const std::vector<Corner>& expected, const std::vector<Corner>& actual) {
  // The common part is compared before the sizes. A missing entry in the middle is thus reported
  // where the lists first part, which says more than two differing lengths.
  const std::size_t n = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (expected[i] != actual[i]) {
      return ::testing::AssertionFailure() << "entry " << i << ": expected (" << expected[i].x << ", "
                                           << expected[i].y << ", " << expected[i].score << ") got (" << actual[i].x
                                           << ", " << actual[i].y << ", " << actual[i].score << ")";
    }
  }
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size()
                                         << " differ after " << n << " equal entries";
  }
  return ::testing::AssertionSuccess();
}

struct Scans {
  std::vector<Corner> avxCorners, avxMaxima, scalarCorners, scalarMaxima;
};

// The raw kernels append to their lists, so each of the four gets its own fresh one.
Scans scanAll(const std::uint8_t* px, int width, int height, int pitch, std::uint8_t t) {
  Scans s;
  FastCornerDetector::detectAVX2<false>(px, width, height, pitch, s.avxCorners, t);
  FastCornerDetector::detectAVX2<true>(px, width, height, pitch, s.avxMaxima, t);
  scalar::detectCorners(px, width, height, pitch, s.scalarCorners, t);
  scalar::detectMaxima(px, width, height, pitch, s.scalarMaxima, t);
  return s;
}

// ---- every size from 6 to 80, per picture and threshold ------------------------------------

class FastScannerSweep : public ::testing::TestWithParam<std::tuple<Picture, int>> {};

TEST_P(FastScannerSweep, Avx2EqualsScalarAndDefinitionForAllSizes) {
  const Picture kind = std::get<0>(GetParam());
  const auto threshold = static_cast<std::uint8_t>(std::get<1>(GetParam()));
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  constexpr int kSource = 130;
  const std::vector<std::uint8_t> source = makePicture(kind, kSource, kSource, rng);

  std::size_t cornersSeen = 0;
  for (int height = 6; height <= 80; ++height) {
    for (int width = 6; width <= 80; ++width) {
      // About a third of the sizes are stored without padding, the rest with 1 to 17 extra bytes.
      // For 6 x 6 the sum 12 divides by 3 and the pitch is 6. For 7 x 6 it is 7 + 1 + 42 % 17 =
      // 16.
      const int pitch = width + ((width + height) % 3 == 0 ? 0 : 1 + (width * height) % 17);
      // The window starts at most at 39 and is at most 80 long, so it stays inside the 130 x 130
      // source while its content changes with the size.
      const TightBuffer buffer(source, kSource, (width * 7) % 40, (height * 11) % 40, width, height, pitch);
      const Scans s = scanAll(buffer.data(), width, height, pitch, threshold);
      SCOPED_TRACE(::testing::Message() << width << " x " << height << " pitch " << pitch);
      ASSERT_TRUE(sameLists(s.scalarCorners, s.avxCorners)) << "without suppression";
      ASSERT_TRUE(sameLists(s.scalarMaxima, s.avxMaxima)) << "with suppression";
      cornersSeen += s.avxCorners.size();
      // The ring-walk definition on a cross of sizes (remainder-only widths
      // 7..37, the first block at 38, a block plus remainder, odd heights).
      const bool check = height == 7 || height == 41 || width == 7 || width == 37 || width == 38 || width == 71;
      if (check) {
        ASSERT_TRUE(sameLists(definitionScan(buffer.raster(), threshold, false), s.avxCorners)) << "definition";
        ASSERT_TRUE(sameLists(definitionScan(buffer.raster(), threshold, true), s.avxMaxima)) << "definition, NMS";
      }
    }
  }
  // Guards against a sweep that passes because both scanners find nothing.
  if (threshold <= 20) {
    EXPECT_GT(cornersSeen, 1000u);
  }
  // No two bytes differ by more than 255 and the test is strict, so nothing can pass. At 254 a
  // corner still can, with a centre of 0 and an arc of 255.
  if (threshold == 255) {
    EXPECT_EQ(cornersSeen, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, FastScannerSweep,
                         ::testing::Combine(::testing::Values(Picture::Noise, Picture::Shapes, Picture::Natural),
                                            ::testing::Values(0, 1, 20, 254, 255)),
                         [](const auto& info) {
                           // Builds names such as Noise_t20. GoogleTest requires them to be unique
                           // and made of letters, digits and underscores.
                           return pictureName(std::get<0>(info.param)) + "_t" +
                                  std::to_string(std::get<1>(info.param));
                         });

// ---- whole pictures through runAVX2 / runScalar ---------------------------------------------------

GrayImage toImage(const std::vector<std::uint8_t>& px, int width, int height) {
  GrayImage image(Size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)));
  // The pixels are copied in one run, which relies on the new image storing its rows without
  // padding.
  std::copy(px.begin(), px.end(), reinterpret_cast<std::uint8_t*>(image.mData));
  return image;
}

TEST(FastScannerTest, LargePicturesAndViewsMatchTheScalarTwin) {
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  for (Picture kind : {Picture::Noise, Picture::Shapes, Picture::Natural}) {
    const GrayImage image = toImage(makePicture(kind, 640, 480, rng), 640, 480);
    // The window keeps the row pitch of the full picture, so width and pitch differ here. Its odd
    // origin and odd size add unaligned rows and a remainder.
    const GrayImage view = image.subImage(101, 57, Size(333, 201));
    for (const GrayImage* img : {&image, &view}) {
      for (int t : {0, 7, 20, 40}) {
        SCOPED_TRACE(::testing::Message() << pictureName(kind) << " " << img->mWidth << " t " << t);
        FastCornerLists avx, ref;
        FastCornerDetector::runAVX2(avx, *img, static_cast<std::uint8_t>(t), false);
        // Both modes share one result object, as suppression fills maxima and the plain scan fills
        // corners.
        FastCornerDetector::runAVX2(avx, *img, static_cast<std::uint8_t>(t), true);
        FastCornerDetector::runScalar(ref, *img, static_cast<std::uint8_t>(t), false);
        FastCornerDetector::runScalar(ref, *img, static_cast<std::uint8_t>(t), true);
        ASSERT_TRUE(sameLists(ref.corners, avx.corners));
        ASSERT_TRUE(sameLists(ref.maxima, avx.maxima));
        // Maxima are a subset of the corners, in the same row-major order,
        // with scores above the threshold.
        std::size_t j = 0;
        // The index j is never moved back between maxima. The search therefore succeeds only if
        // the maxima are among the corners and also appear in the same order.
        for (const Corner& m : avx.maxima) {
          while (j < avx.corners.size() && (avx.corners[j].x != m.x || avx.corners[j].y != m.y)) ++j;
          ASSERT_LT(j, avx.corners.size()) << "maximum (" << m.x << ", " << m.y << ") is no corner";
          EXPECT_GT(m.score, t);
          EXPECT_LE(m.score, 255);
        }
      }
    }
  }
}

TEST(FastScannerTest, VeryWidePicturesMatchTheScalarTwin) {
  // Rows of more than 64 blocks of 32 columns, up to the last column of a
  // tight buffer, so that every block of the row is tracked and suppressed.
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  // After 3 pixels at each side, 2086 leaves 2080 columns, exactly 65 blocks. 2091 leaves 65
  // blocks and 5 columns, and 4207 leaves 131 blocks and 9 columns. Heights 9, 8 and 7 give three,
  // two and one scanned rows.
  for (auto [width, height] : {std::pair{2086, 9}, std::pair{2091, 8}, std::pair{4207, 7}}) {
    {
      // Noise: the other pictures put their detail into the first 256 columns.
      const std::vector<std::uint8_t> source = makePicture(Picture::Noise, width, height, rng);
      const TightBuffer buffer(source, width, 0, 0, width, height, width);
      for (std::uint8_t t : {std::uint8_t{0}, std::uint8_t{20}, std::uint8_t{60}}) {
        SCOPED_TRACE(::testing::Message() << width << " x " << height << " t " << static_cast<int>(t));
        const Scans s = scanAll(buffer.data(), width, height, width, t);
        ASSERT_TRUE(sameLists(s.scalarCorners, s.avxCorners));
        ASSERT_TRUE(sameLists(s.scalarMaxima, s.avxMaxima));
        // Shows that the late blocks really produced results, so the comparisons above were not
        // settled by the early columns alone.
        EXPECT_TRUE(std::any_of(s.avxMaxima.begin(), s.avxMaxima.end(), [](const Corner& c) { return c.x > 2048; }))
            << "no maximum beyond the first 64 blocks";
      }
    }
  }
}

TEST(FastScannerTest, VectorResponseEqualsTheScalarOne) {
  // Random rings, rings of the extreme values only, and flat rings, for
  // centres across the whole range, at two pitches.
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> any(0, 255);
  // A pitch of 7 is the tightest that holds a ring; 45 spreads the rows apart. The offsets depend
  // on the pitch and have to be rebuilt for each.
  for (int pitch : {7, 45}) {
    std::vector<std::uint8_t> patch(static_cast<std::size_t>(pitch) * 7);
    std::uint8_t* centre = patch.data() + 3 * pitch + 3;
    std::int32_t offsets[16];
    makeCircleOffsets(pitch, offsets);
    for (int n = 0; n < 20000; ++n) {
      const int mode = n % 4;
      // The first 512 cases alternate between the extreme centres 0 and 255, where differences on
      // one side of the centre cannot occur. Later centres are random.
      centre[0] = static_cast<std::uint8_t>(n < 512 ? (n % 2 ? 255 : 0) : any(rng));
      for (int k = 0; k < 16; ++k) {
        int v = any(rng);
        if (mode == 1) v = any(rng) < 128 ? 0 : 255;
        if (mode == 2) v = centre[0];
        if (mode == 3) v = std::clamp(centre[0] + (any(rng) % 61) - 30, 0, 255);
        centre[offsets[k]] = static_cast<std::uint8_t>(v);
      }
      // No threshold test comes first, so rings that would never count as corners are compared
      // too. Both functions must agree on any ring, not just on those the scan passes on.
      ASSERT_EQ(avx2::cornerResponse(centre, offsets), cornerResponse(centre, offsets))
          << "case " << n << " pitch " << pitch;
    }
  }
}

TEST(FastScannerTest, BatchedResponsesEqualTheScalarOnes) {
  // Batches of 0 to 16 pixels of a noise and a shapes picture, lanes filled
  // in random order; entries past the batch stay untouched.
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  constexpr int kSide = 60;
  for (Picture kind : {Picture::Noise, Picture::Shapes}) {
    const std::vector<std::uint8_t> px = makePicture(kind, kSide, kSide, rng);
    const TightBuffer buffer(px, kSide, 0, 0, kSide, kSide, kSide);
    std::int32_t offsets[16];
    makeCircleOffsets(kSide, offsets);
    std::uniform_int_distribution<int> coord(3, kSide - 4);
    for (int n = 0; n < 400; ++n) {
      // Sizes run from 0 to 16, and 400 batches use each at least 23 times. Size 0 must write
      // nothing.
      const int count = n % 17;
      const std::uint8_t* centres[16];
      // One entry more than the largest batch, so that a write past a full batch of 16 is noticed
      // as well.
      std::int32_t responses[17];
      // The filler lies far outside the range of differences between two bytes, so it cannot be
      // confused with a response.
      std::fill(std::begin(responses), std::end(responses), 12345);
      for (int j = 0; j < count; ++j) centres[j] = buffer.data() + coord(rng) * kSide + coord(rng);
      avx2::cornerResponses(centres, count, offsets, responses);
      for (int j = 0; j < count; ++j) {
        ASSERT_EQ(responses[j], cornerResponse(centres[j], offsets)) << "batch " << n << " lane " << j;
      }
      for (int j = count; j < 17; ++j) ASSERT_EQ(responses[j], 12345) << "batch " << n << " lane " << j;
    }
  }
}

TEST(FastScannerTest, TooSmallOrEmptyImagesGiveNoCorner) {
  const unsigned seed = ZELKTest::testSeed();
  std::mt19937 rng(seed);
  // A ring needs 7 pixels in each direction, so a side of 6 just fails however long the other side
  // is.
  for (auto [w, h] : {std::pair{6, 100}, std::pair{100, 6}, std::pair{5, 5}, std::pair{0, 40}}) {
    const GrayImage image = toImage(makePicture(Picture::Noise, w, h, rng), w, h);
    FastCornerLists lists;
    FastCornerDetector::runAVX2(lists, image, 0, true);
    FastCornerDetector::runAVX2(lists, image, 0, false);
    EXPECT_TRUE(lists.maxima.empty()) << w << " x " << h;
    EXPECT_TRUE(lists.corners.empty()) << w << " x " << h;
  }
  FastCornerLists lists;
  // The planted entry must vanish although there is nothing to scan: the list is emptied and its
  // room reserved even for an image without pixels.
  lists.maxima.emplace_back(1, 2, 3);
  FastCornerDetector::runAVX2(lists, GrayImage(), 10, true);
  EXPECT_TRUE(lists.maxima.empty());
  EXPECT_GE(lists.maxima.capacity(), 8500u);
}

// A picture of one grey value with painted pixels.
GrayImage flatImage(int width, int height, std::uint8_t value) {
  return GrayImage::createFilled(Size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)),
                                 GrayPixel{{value}});
}

// Positions wrap around the ring, so start 12 with length 9 paints entries 12 to 15 and 0 to 4.
// The centre must be at least 3 pixels from each edge.
void paintArc(GrayImage& image, int cx, int cy, int start, int length, std::uint8_t value) {
  for (int i = 0; i < length; ++i) {
    const int k = (start + i) % 16;
    image.at(cx + kRingDx[k], cy + kRingDy[k])[0] = value;
  }
}

TEST(FastScannerTest, SevenBySevenHasAtMostTheCentre) {
  GrayImage image = flatImage(7, 7, 100);
  image.at(3, 3)[0] = 10;  // dark centre on bright ring: a corner at (3, 3) only
  FastCornerLists lists;
  FastCornerDetector::runAVX2(lists, image, 20, false);
  ASSERT_EQ(lists.corners.size(), 1u);
  EXPECT_EQ(lists.corners[0], Corner(3, 3, 0));
  FastCornerDetector::runAVX2(lists, image, 20, true);
  ASSERT_EQ(lists.maxima.size(), 1u);
  // Each ring pixel is 100 - 10 = 90 from the centre. The pixel passes up to a threshold of 89, so
  // its response is 90.
  EXPECT_EQ(lists.maxima[0], Corner(3, 3, 90));
}

TEST(FastScannerTest, ResponseIsOneAboveTheCornerScore) {
  // Isolated corners whose dimmest arc pixel is exactly t + 1 above the
  // centre, on both sides of the block/remainder split of a 100-wide row.
  for (int cx : {3, 10, 40, 66, 67, 80, 96}) {
    GrayImage image = flatImage(100, 20, 50);
    paintArc(image, cx, 9, 5, 9, 90);
    // The arc is exactly 9 long, from entry 5 to 13, so its weakest pixel decides. Dimming entry 9
    // to 71 leaves a difference of 21, which passes at 20 and fails at 21.
    image.at(cx + kRingDx[9], 9 + kRingDy[9])[0] = 50 + 21;  // t = 20
    FastCornerLists lists;
    FastCornerDetector::runAVX2(lists, image, 20, true);
    ASSERT_FALSE(lists.maxima.empty()) << cx;
    // The bright arc pixels stand out from the ground too and may add maxima of their own, so the
    // wanted one is searched for by position.
    const auto it = std::find_if(lists.maxima.begin(), lists.maxima.end(),
                                 [&](const Corner& c) { return c.x == cx && c.y == 9; });
    ASSERT_NE(it, lists.maxima.end()) << cx;
    EXPECT_EQ(it->score, 21);
    std::int32_t offsets[16];
    makeCircleOffsets(static_cast<std::int32_t>(image.mRowBytes), offsets);
    // cornerScore gives the largest threshold that still passes, 20 here, while the list holds the
    // smallest that fails, 21. Mixing the two shifts scores by one.
    EXPECT_EQ(cornerScore(reinterpret_cast<const std::uint8_t*>(&image.at(cx, 9)), offsets, 20), 20);
  }
}

TEST(FastScannerTest, EqualNeighboursSuppressEachOther) {
  // Two horizontally adjacent dark pixels on a flat bright ground.
  for (std::uint8_t second : {std::uint8_t{10}, std::uint8_t{30}}) {
    // Direct neighbours are not on each other's ring, so the responses are independent: 190 for
    // the value 10 and 170 for 30. In the unequal case 190 removes 170 and survives.
    GrayImage image = flatImage(60, 15, 200);
    image.at(20, 7)[0] = 10;
    image.at(21, 7)[0] = second;
    FastCornerLists lists;
    FastCornerDetector::runAVX2(lists, image, 20, false);
    std::vector<Corner> expectedCorners = {{20, 7, 0}, {21, 7, 0}};
    EXPECT_TRUE(sameLists(expectedCorners, lists.corners));
    FastCornerDetector::runAVX2(lists, image, 20, true);
    if (second == 10) {
      // Equal response: neither survives.
      EXPECT_TRUE(lists.maxima.empty());
    } else {
      std::vector<Corner> expectedMaxima = {{20, 7, 190}};
      EXPECT_TRUE(sameLists(expectedMaxima, lists.maxima));
    }
  }
}

TEST(FastScannerTest, CornersOnTheFirstScannedRowAndColumnSurvive) {
  GrayImage image = flatImage(45, 45, 60);
  image.at(3, 3)[0] = 250;
  // The last scanned pixel is 45 - 4 = 41 in both directions. The scores are plain differences
  // from the ground: 250 - 60 = 190 and 60 - 0 = 60.
  image.at(41, 41)[0] = 0;  // width - 4, height - 4
  FastCornerLists lists;
  FastCornerDetector::runAVX2(lists, image, 5, true);
  std::vector<Corner> expected = {{3, 3, 190}, {41, 41, 60}};
  EXPECT_TRUE(sameLists(expected, lists.maxima));
}

TEST(FastScannerTest, EachModeWritesOnlyItsOwnList) {
  const GrayImage image = flatImage(50, 50, 0);
  FastCornerLists lists;
  // Each list gets a planted entry. The flat picture adds nothing, so an empty list afterwards was
  // cleared by the call and an intact one was not touched.
  lists.corners = {{1, 1, 1}};
  lists.maxima = {{2, 2, 2}};
  FastCornerDetector::runAVX2(lists, image, 3, true);
  EXPECT_TRUE(lists.maxima.empty());
  ASSERT_EQ(lists.corners.size(), 1u);
  lists.maxima = {{2, 2, 2}};
  FastCornerDetector::runAVX2(lists, image, 3, false);
  EXPECT_TRUE(lists.corners.empty());
  ASSERT_EQ(lists.maxima.size(), 1u);
  EXPECT_GE(lists.corners.capacity(), 8500u);
}

TEST(FastScannerTest, CornersWithCompassPairsOnBothSidesGetTheirOwnSide) {
  // Compass pixels 0 and 4 on one side of the centre, 8 and 12 (inside the arc
  // of 9 from position 5) on the other: the arc alone decides the side.  At
  // columns of a narrow picture, of a full block and of the moved last block.
  struct Case {
    // Columns 36 and 76 are width - 4, the last scanned ones. Width 20 has 14 scanned columns, too
    // few for a block of 32.
    int width;
    int x;
  };
  for (const Case c : {Case{20, 8}, Case{40, 10}, Case{40, 36}, Case{80, 50}, Case{80, 76}}) {
    for (bool darkArc : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.width << " x " << c.x << (darkArc ? " dark" : " bright"));
      GrayImage image = flatImage(c.width, 15, 100);
      const int y = 7;
      // Entries 5 to 13 form the only run of 9. Entry 4 is then set to the opposite side and entry
      // 14 keeps the ground value, so the run cannot grow. Swapping the calls would matter if the
      // arc were made to overlap entries 0 or 4.
      paintArc(image, c.x, y, 5, 9, darkArc ? 0 : 200);
      paintArc(image, c.x, y, 0, 1, darkArc ? 200 : 0);
      paintArc(image, c.x, y, 4, 1, darkArc ? 200 : 0);
      FastCornerLists avx, ref;
      FastCornerDetector::runAVX2(avx, image, 20, false);
      FastCornerDetector::runAVX2(avx, image, 20, true);
      FastCornerDetector::runScalar(ref, image, 20, false);
      FastCornerDetector::runScalar(ref, image, 20, true);
      const Raster raster{reinterpret_cast<const std::uint8_t*>(image.mData), c.width, 15,
                          static_cast<int>(image.mRowBytes)};
      EXPECT_TRUE(sameLists(definitionScan(raster, 20, false), avx.corners));
      EXPECT_TRUE(sameLists(definitionScan(raster, 20, true), avx.maxima));
      EXPECT_TRUE(sameLists(ref.corners, avx.corners));
      EXPECT_TRUE(sameLists(ref.maxima, avx.maxima));
      // Every arc pixel is 100 away from the centre.
      EXPECT_TRUE(std::find(avx.maxima.begin(), avx.maxima.end(), Corner(c.x, y, 100)) != avx.maxima.end());
    }
  }
}

TEST(FastScannerTest, RawKernelsAppendWithoutEmptying) {
  GrayImage image = flatImage(40, 40, 100);
  image.at(20, 20)[0] = 0;
  // An entry no scan can produce marks the start of the list. Unlike runAVX2, the raw kernel must
  // leave it there and add its result behind it, so callers who want a fresh list must clear it
  // themselves.
  std::vector<Corner> list = {{-1, -1, -1}};
  FastCornerDetector::detectAVX2<true>(reinterpret_cast<const std::uint8_t*>(image.mData), 40, 40, 40, list, 10);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], Corner(-1, -1, -1));
  EXPECT_EQ(list[1], Corner(20, 20, 100));
}

}  // namespace
}  // namespace ZELKVision
