// Tests of the ORB descriptors: the pattern table against the published data
// file, the disc table, the SSSE3 moments against their scalar twin, the atan2
// approximation, descriptor bits against a definition written here, the
// border rule and the per-level loop of the detector.
#include "Feature/OrbDescriptorExtractor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Feature/FastCornerDetector.h"
#include "Feature/OrbKernels.h"
#include "Feature/OrbPattern.h"
#include "Image/ImagePyramid.h"
#include "support/TestSeed.h"
#include "support/RandomImages.h"

namespace ZELKVision {
namespace {

using Pair = std::array<int, 4>;

// The path is joined from adjacent string literals at compile time, so ZELK_SOURCE_DIR has to
// expand to a quoted string.
const char* const kPatternFile = ZELK_SOURCE_DIR "/../shared/data/orb_bit_pattern_31.txt";

// Reads the 256 pairs of the data file (comment lines start with '#').
// Returns false when the file cannot be read or is malformed.
bool readPatternFile(std::vector<Pair>& pairs, std::string& error) {
  std::ifstream in(kPatternFile);
  if (!in) {
    error = std::string("cannot open ") + kPatternFile;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    // The empty test has to come first, because line[0] is the character looked at next.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Pair p{};
    // Extraction needs four integers; text after the fourth is ignored. Pairs read before a bad
    // line stay in the vector, so a caller must not use it after a false return.
    if (!(fields >> p[0] >> p[1] >> p[2] >> p[3])) {
      error = "malformed line: " + line;
      return false;
    }
    pairs.push_back(p);
  }
  return true;
}

// Reads the file once, on the first call, and hands the same vector to later callers. The error
// text is dropped here and a partial list is cleared, so a failed read shows up as an empty list;
// comparing the size with kOrbPatternPairs detects it.
const std::vector<Pair>& patternFromFile() {
  static const std::vector<Pair> pairs = [] {
    std::vector<Pair> p;
    std::string error;
    if (!readPatternFile(p, error)) p.clear();
    return p;
  }();
  return pairs;
}

// The seed is fetched and printed once per process. Most random tests mix it with their own
// constant by exclusive or, so that each gets its own number stream and the result does not depend
// on which tests ran before.
std::uint32_t testSeed() {
  static const std::uint32_t seed = [] {
    const std::uint32_t s = ZELKTest::testSeed();
    std::cout << "ORB test seed: " << s << std::endl;
    return s;
  }();
  return seed;
}

// ---- definitions written for the tests -------------------------------------------

constexpr std::array<int, 16> kUmax = {15, 15, 15, 15, 14, 14, 14, 13, 13, 12, 11, 10, 9, 8, 6, 3};

std::uint8_t pixel(const GrayImage& image, int x, int y) { return image.at(x, y)[0]; }

// Moments summed over the whole disc in one pass (u, v over the symmetric
// disc), not by row pairs as the library does.
void referenceMoments(const GrayImage& image, int x, int y, long& m10, long& m01) {
  m10 = 0;
  m01 = 0;
  for (int v = -15; v <= 15; ++v) {
    // The table holds only the non-negative rows, so the row is looked up by its absolute value.
    // Rows -15 and 15 both reach 3 columns to each side (7 pixels), row 0 reaches 15 (31 pixels).
    const int half = kUmax[static_cast<std::size_t>(std::abs(v))];
    for (int u = -half; u <= half; ++u) {
      m10 += static_cast<long>(u) * pixel(image, x + u, y + v);
      m01 += static_cast<long>(v) * pixel(image, x + u, y + v);
    }
  }
}

// Takes the ratio of the smaller to the larger magnitude, which lies in 0..1, evaluates an odd
// polynomial there and unfolds the result into the right octant. The tests compare it with
// orb::fastAtan2 for equality, not closeness, so the constants and the order of the float
// operations matter.
float referenceAtan(float y, float x) {
  // Without this case the division below would be 0 / 0 and give NaN.
  if (x == 0.0f && y == 0.0f) return 0.0f;
  const float ax = std::fabs(x);
  const float ay = std::fabs(y);
  const float a = std::min(ax, ay) / std::max(ax, ay);
  const float q = a * a;
  float r = ((0.15931422f - 0.046496473f * q) * q - 0.32762277f) * q * a + a;
  // The three corrections depend on their order: first the mirror at 45 degrees, then at the
  // vertical axis, then the sign. For y = -7, x = 0 the ratio is 0 and r is 0, the first step
  // makes it pi / 2, the second does not apply and the third gives -pi / 2.
  if (ay > ax) r = 1.5707964f - r;
  if (x < 0.0f) r = 3.1415927f - r;
  if (y < 0.0f) r = -r;
  return r;
}

float referenceAngle(const GrayImage& image, int x, int y) {
  long m10 = 0;
  long m01 = 0;
  referenceMoments(image, x, y, m10, m01);
  // The vertical moment is the y argument and the horizontal one is x, so the angle points from
  // the centre toward the brighter side, with positive angles downward in the image.
  return referenceAtan(static_cast<float>(m01), static_cast<float>(m10));
}

// Steered BRIEF from the pattern of the data file.  exact: rotation by the
// angle itself, all in float; otherwise by the whole degree, 0.5 added in
// double.
OrbDescriptor referenceDescriptor(const GrayImage& image, int x, int y, bool exact) {
  // The point must lie at least 18 pixels inside the image, since rotated pattern points reach
  // that far and nothing here checks the bounds.
  const float angle = referenceAngle(image, x, y);
  float c = 0.0f;
  float s = 0.0f;
  if (exact) {
    c = std::cos(angle);
    s = std::sin(angle);
  } else {
    float a = angle < 0.0f ? angle + 6.2831855f : angle;
    int d = static_cast<int>(a * 180.0f / 3.1415927f);
    // A tiny negative angle plus 2 pi can round to 6.2831855 itself, which becomes degree 360; it
    // is folded to 0 so that the degree stays in 0..359.
    if (d >= 360) d = 0;
    // Multiplying before dividing matters: the other order can round differently in float and
    // shift a rotated point by one pixel.
    const float r = static_cast<float>(d) * 3.1415927f / 180.0f;
    c = std::cos(r);
    s = std::sin(r);
  }
  auto rotate = [&](int px, int py, int& rx, int& ry) {
    const float fx = static_cast<float>(px);
    const float fy = static_cast<float>(py);
    // Both branches cut toward zero after adding 0.5, but differ in the precision of that
    // addition. For 0.49999997f the float sum rounds up to 1.0 and yields 1, while the double sum
    // stays below 1 and yields 0.
    if (exact) {
      rx = static_cast<int>(fx * c - fy * s + 0.5f);
      ry = static_cast<int>(fx * s + fy * c + 0.5f);
    } else {
      rx = static_cast<int>(static_cast<double>(fx * c - fy * s) + 0.5);
      ry = static_cast<int>(static_cast<double>(fx * s + fy * c) + 0.5);
    }
  };
  OrbDescriptor out;
  const std::vector<Pair>& pairs = patternFromFile();
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    int ax = 0, ay = 0, bx = 0, by = 0;
    rotate(pairs[k][0], pairs[k][1], ax, ay);
    rotate(pairs[k][2], pairs[k][3], bx, by);
    // The comparison is strict, so two equal pixels leave the bit at 0.
    if (pixel(image, x + ax, y + ay) < pixel(image, x + bx, y + by)) {
      // Bits fill each byte from the lowest upward: pair 10 sets bit 2 of byte 1. Bits are only
      // ever set here, which relies on a new descriptor starting out as all zeros.
      out[k / 8] = static_cast<std::uint8_t>(out[k / 8] | (1u << (k % 8)));
    }
  }
  return out;
}

// A smooth random picture (sums of blobs) so that the angles vary gently and
// the pattern comparisons are not all coin flips.
GrayImage blobImage(std::uint32_t width, std::uint32_t height, std::mt19937& rng) {
  GrayImage image(Size(width, height));
  std::uniform_real_distribution<double> pos(0.0, 1.0);
  std::vector<std::array<double, 4>> blobs;
  for (int i = 0; i < 40; ++i) {
    // Each blob holds its centre x and y, a spread of 3 to 13 pixels and a height of -100 to 100,
    // so blobs both brighten and darken the grey base of 128.
    blobs.push_back({pos(rng) * width, pos(rng) * height, 3.0 + 10.0 * pos(rng), 200.0 * pos(rng) - 100.0});
  }
  for (int y = 0; y < image.mHeight; ++y) {
    for (int x = 0; x < image.mWidth; ++x) {
      double v = 128.0;
      for (const auto& b : blobs) {
        const double dx = x - b[0], dy = y - b[1];
        v += b[3] * std::exp(-(dx * dx + dy * dy) / (2.0 * b[2] * b[2]));
      }
      // Forty overlapping blobs can push the sum outside 0..255, and converting such a double to a
      // byte is undefined, so the clamp comes before the cast.
      image.at(x, y)[0] = static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, v)));
    }
  }
  return image;
}

// ---- pattern and tables ------------------------------------------------------------

TEST(OrbPattern, TableEqualsPublishedFile) {
  std::vector<Pair> pairs;
  std::string error;
  // The file is read directly here instead of through patternFromFile, so that the reason for a
  // failed read reaches the test output.
  ASSERT_TRUE(readPatternFile(pairs, error)) << error;
  ASSERT_EQ(pairs.size(), kOrbPatternPairs);
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    for (std::size_t c = 0; c < 4; ++c) {
      // The library table is flat with four numbers per pair, so field 1 of pair 2 is element 9.
      EXPECT_EQ(static_cast<int>(kOrbBitPattern31[4 * k + c]), pairs[k][c]) << "pair " << k << " field " << c;
    }
  }
}

TEST(OrbExtractor, DiscHalfWidths) {
  const OrbDescriptorExtractor extractor(false);
  for (std::size_t v = 0; v < kUmax.size(); ++v) EXPECT_EQ(extractor.umax[v], kUmax[v]) << "v = " << v;
  // The table describes a disc: row v reaches column umax[v] and column u
  // reaches row umax[u] (symmetric under swapping u and v).
  for (int v = 0; v < 16; ++v) {
    for (int u = 0; u < 16; ++u) {
      // As an example, row 15 ends at column 3; column 3 in turn reaches row 15, while column 4
      // stops at row 14.
      EXPECT_EQ(u <= extractor.umax[static_cast<std::size_t>(v)], v <= extractor.umax[static_cast<std::size_t>(u)])
          << u << ", " << v;
    }
  }
}

TEST(OrbExtractor, RotatedPatternsCoverEveryDegree) {
  // The constructor flag decides whether the rotated tables are built at all; without it the map
  // stays empty.
  const OrbDescriptorExtractor without(false);
  EXPECT_TRUE(without.rotatedPatterns.empty());

  const OrbDescriptorExtractor extractor(true);
  ASSERT_EQ(extractor.rotatedPatterns.size(), 360u);
  for (int d = 0; d < 360; ++d) {
    // Looked up with find instead of at, so that a missing degree is reported by number and does
    // not end the test with an exception.
    const auto it = extractor.rotatedPatterns.find(d);
    ASSERT_NE(it, extractor.rotatedPatterns.end()) << d;
    ASSERT_EQ(it->second.size(), kOrbPatternPoints);
    for (const Point2i& p : it->second) {
      // The 18-pixel border of the descriptors covers every rotated point.
      ASSERT_LE(std::abs(p.x), 18) << "degree " << d;
      ASSERT_LE(std::abs(p.y), 18) << "degree " << d;
    }
  }
  // Degree 0 keeps positive coordinates and moves negative ones one step
  // toward zero, since x + 0.5 is cut toward zero: pair 2 is (-11, 9), (-8, 2).
  const std::vector<Point2i>& zero = extractor.rotatedPatterns.at(0);
  // Pair 0 starts at (8, -3). At degree 0 its y becomes -3 + 0.5 = -2.5, which is cut to -2, while
  // 8.5 is cut back to 8.
  EXPECT_EQ(zero[0], Point2i(8, -2));
  EXPECT_EQ(zero[1], Point2i(9, 5));
  EXPECT_EQ(zero[4], Point2i(-10, 9));
  EXPECT_EQ(zero[5], Point2i(-7, 2));
  // Degree 180: (8, -3) -> (-8 + 0.5, 3 + 0.5) -> (-7, 3).
  EXPECT_EQ(extractor.rotatedPatterns.at(180)[0], Point2i(-7, 3));
  // Degree 90: (8, -3) -> (3 + 0.5, 8 + 0.5) -> (3, 8).
  EXPECT_EQ(extractor.rotatedPatterns.at(90)[0], Point2i(3, 8));
}

// Every point of every degree, from the data file: angle d * pi / 180 in
// float (the product first), float products, 0.5 added in double, cut
// toward zero.  Point 2k is the first of pair k, 2k + 1 its second.
TEST(OrbExtractor, RotatedPatternsEqualDefinitionForEveryDegree) {
  const std::vector<Pair>& pairs = patternFromFile();
  // With an empty list the loop over the pairs would compare nothing, so the size is checked
  // before it.
  ASSERT_EQ(pairs.size(), kOrbPatternPairs) << "pattern file " << kPatternFile;
  const OrbDescriptorExtractor extractor(true);
  ASSERT_EQ(extractor.rotatedPatterns.size(), 360u);
  int movedByDoubleRounding = 0;
  for (int d = 0; d < 360; ++d) {
    const float angle = static_cast<float>(d) * 3.1415927f;
    const float a = angle / 180.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const std::vector<Point2i>& table = extractor.rotatedPatterns.at(d);
    ASSERT_EQ(table.size(), kOrbPatternPoints);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      for (int second = 0; second < 2; ++second) {
        // Fields 0 and 1 hold the first point and fields 2 and 3 the second, so 2 * second selects
        // the x of the wanted point.
        const float px = static_cast<float>(pairs[k][2 * second]);
        const float py = static_cast<float>(pairs[k][2 * second + 1]);
        const float fx = px * c - py * s;
        const float fy = px * s + py * c;
        const Point2i expected(static_cast<int>(std::trunc(static_cast<double>(fx) + 0.5)),
                               static_cast<int>(std::trunc(static_cast<double>(fy) + 0.5)));
        // Rounding x + 0.5 in float can carry a value just below an integer
        // up to it; count where that would have changed the table.
        if (static_cast<int>(fx + 0.5f) != expected.x || static_cast<int>(fy + 0.5f) != expected.y) {
          ++movedByDoubleRounding;
        }
        ASSERT_EQ(table[2 * k + static_cast<std::size_t>(second)], expected)
            << "degree " << d << " pair " << k << (second ? " second" : " first");
      }
    }
  }
  // The pattern has such points, so a table built with a float 0.5 fails here.
  EXPECT_GT(movedByDoubleRounding, 0);
}

// ---- moments: SSSE3 against the scalar twin -------------------------------------

struct RawBuffer {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

// A buffer of exactly (height - 1) * pitch + width bytes, so that the last
// row ends at the end of the allocation.
RawBuffer makeBuffer(int width, int height, int pitch, int fill, std::mt19937& rng) {
  // Fills the padding between rows as well, because the column runs over the whole pitch. For 47 x
  // 31 with pitch 52 the size is 30 * 52 + 47 = 1607 bytes: the last row has no padding, so a
  // kernel that reads beyond its final pixel leaves the allocation, where a memory checker can
  // notice it.
  RawBuffer b;
  b.size = static_cast<std::size_t>(height - 1) * static_cast<std::size_t>(pitch) + static_cast<std::size_t>(width);
  b.bytes.reset(new std::uint8_t[b.size]);
  std::uniform_int_distribution<int> value(0, 255);
  for (std::size_t i = 0; i < b.size; ++i) {
    const int x = static_cast<int>(i % static_cast<std::size_t>(pitch));
    const int y = static_cast<int>(i / static_cast<std::size_t>(pitch));
    int v = 0;
    // Besides noise, the fills are constant 255 for the largest sums, columns of 0 and 255, rows
    // of 255 and 0, and a checkerboard. The alternating ones bring out mistakes in lane or row
    // order that a flat picture would hide.
    switch (fill) {
      case 0: v = value(rng); break;
      case 1: v = 255; break;
      case 2: v = (x & 1) ? 255 : 0; break;
      case 3: v = (y & 1) ? 0 : 255; break;
      default: v = ((x + y) & 1) ? 255 : 0; break;
    }
    b.bytes[i] = static_cast<std::uint8_t>(v);
  }
  return b;
}

TEST(OrbKernels, Ssse3MomentsEqualScalarEverywhere) {
  const std::uint32_t seed = testSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const OrbDescriptorExtractor extractor(false);

  struct Shape {
    int width, height, pitchExtra, fill;
  };
  // The sizes start at 31 x 31, which has exactly one valid centre, (15, 15). The others vary
  // width, height and padding so that the reads meet different alignments and distances to the end
  // of the buffer.
  const Shape shapes[] = {{31, 31, 0, 0}, {32, 33, 0, 0}, {47, 31, 5, 0}, {33, 45, 17, 0}, {64, 37, 0, 1},
                          {40, 41, 3, 2}, {39, 32, 0, 3}, {35, 35, 1, 4}, {79, 63, 16, 0}};
  for (const Shape& shape : shapes) {
    const int pitch = shape.width + shape.pitchExtra;
    RawBuffer buffer = makeBuffer(shape.width, shape.height, pitch, shape.fill, rng);
    // Tables: the disc, plus random widths 0..15 (the kernel's contract).
    std::vector<std::array<std::int32_t, 16>> tables;
    tables.push_back(extractor.umax);
    std::uniform_int_distribution<int> width(0, 15);
    for (int t = 0; t < 3; ++t) {
      std::array<std::int32_t, 16> table{};
      // Random widths need not shrink from row to row as those of the disc do, so the kernels must
      // honour each entry separately and cannot rely on the disc's shape.
      for (auto& w : table) w = width(rng);
      tables.push_back(table);
    }
    for (const auto& table : tables) {
      // The disc reaches 15 pixels to every side, so centres run from 15 to size - 16 inclusive.
      for (int y = 15; y <= shape.height - 16; ++y) {
        for (int x = 15; x <= shape.width - 16; ++x) {
          // The row is widened before the multiplication so that the offset is computed in pointer
          // width.
          const std::uint8_t* centre = buffer.bytes.get() + static_cast<std::ptrdiff_t>(y) * pitch + x;
          // The two result pairs start from different values. If neither kernel wrote its outputs,
          // or the second one added to them instead of overwriting them, the comparison would
          // fail.
          std::int32_t s10 = 0, s01 = 0, v10 = 1, v01 = 1;
          orb::scalar::orientationMoments(centre, pitch, table.data(), s10, s01);
          orb::ssse3::orientationMoments(centre, pitch, table.data(), v10, v01);
          ASSERT_EQ(s10, v10) << "m10 at (" << x << ", " << y << ") of " << shape.width << "x" << shape.height
                              << " pitch " << pitch << " fill " << shape.fill;
          ASSERT_EQ(s01, v01) << "m01 at (" << x << ", " << y << ") of " << shape.width << "x" << shape.height
                              << " pitch " << pitch << " fill " << shape.fill;
        }
      }
    }
  }
}

// Ties the scalar kernel to the plain definition of the moments. Together with the test above,
// which ties the SSSE3 kernel to the scalar one, this covers both.
TEST(OrbKernels, ScalarMomentsMatchDiscDefinition) {
  std::mt19937 rng(testSeed() ^ 0x51u);
  const GrayImage image = ZELKTest::randomGray(61, 47, rng);
  const OrbDescriptorExtractor extractor(false);
  for (int y = 15; y <= image.mHeight - 16; y += 3) {
    for (int x = 15; x <= image.mWidth - 16; x += 2) {
      long r10 = 0, r01 = 0;
      referenceMoments(image, x, y, r10, r01);
      std::int32_t m10 = 0, m01 = 0;
      // The kernel gets a pointer to the centre pixel and the distance between rows in bytes, so
      // it has no way to check the borders; the loop limits keep the disc inside.
      orb::scalar::orientationMoments(image.bytes() + static_cast<std::ptrdiff_t>(y) * image.mRowBytes + x,
                                      image.mRowBytes, extractor.umax.data(), m10, m01);
      ASSERT_EQ(m10, r10) << x << ", " << y;
      ASSERT_EQ(m01, r01) << x << ", " << y;
    }
  }
}

// ---- the atan2 approximation --------------------------------------------------------

TEST(OrbAtan, AxesAndQuadrants) {
  struct Case {
    float y, x, expected;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f},          {0.0f, 5.0f, 0.0f},         {7.0f, 0.0f, 1.5707964f},
      {0.0f, -3.0f, 3.1415927f},   {-7.0f, 0.0f, -1.5707964f},
  };
  // Exact equality is possible on the axes, because the ratio is 0 there, the polynomial vanishes
  // and only the constants of the unfolding remain.
  for (const Case& c : cases) EXPECT_EQ(orb::fastAtan2(c.y, c.x), c.expected) << c.y << ", " << c.x;
}

TEST(OrbAtan, CloseToAtan2WithSymmetries) {
  const float pi = 3.1415927f;
  double worst = 0.0;
  for (int iy = -60; iy <= 60; ++iy) {
    for (int ix = -60; ix <= 60; ++ix) {
      // The unequal factors keep the diagonal of the grid off 45 degrees and vary the ratios,
      // while the grid still covers both axes and all four quadrants.
      const float y = static_cast<float>(iy) * 37.0f;
      const float x = static_cast<float>(ix) * 41.0f;
      const float r = orb::fastAtan2(y, x);
      EXPECT_EQ(r, referenceAtan(y, x));
      // The origin has no direction, so only the agreement with the reference is checked there.
      if (ix == 0 && iy == 0) continue;
      EXPECT_GT(r, -pi);
      EXPECT_LE(r, pi);
      double diff = std::fabs(static_cast<double>(r) - std::atan2(static_cast<double>(y), static_cast<double>(x)));
      if (diff > 3.0) diff = std::fabs(diff - 2.0 * 3.141592653589793);  // across the +-pi cut
      worst = std::max(worst, diff);
      // The row y = 0 is left out: for negative x both 0 and -0 give +pi, as neither is below
      // zero, so negating y does not negate the result.
      if (iy != 0) {
        EXPECT_EQ(orb::fastAtan2(-y, x), -r);
      }
    }
  }
  // The polynomial is good to about 0.012 degrees (2e-4 radians).
  EXPECT_LT(worst, 2.5e-4);
  // A worst error of exactly zero would mean that the loop had measured nothing.
  EXPECT_GT(worst, 0.0);
}

// ---- orientation on images -----------------------------------------------------------

TEST(OrbExtractor, OrientationOfSimplePatches) {
  const OrbDescriptorExtractor extractor(false);
  struct Case {
    const char* name;
    int kind;  // 0 uniform, 1 right, 2 below, 3 left, 4 above
    float expected;
  };
  const Case cases[] = {{"uniform", 0, 0.0f},
                        {"brighter right", 1, 0.0f},
                        {"brighter below", 2, 1.5707964f},
                        {"brighter left", 3, 3.1415927f},
                        {"brighter above", 4, -1.5707964f}};
  for (const Case& c : cases) {
    GrayImage image(Size(41, 41));
    for (int y = 0; y < 41; ++y) {
      for (int x = 0; x < 41; ++x) {
        int v = 90;
        // The bright half starts beside the centre line and the disc is symmetric, so the moment
        // along the edge cancels exactly in integers. The angle therefore falls on an axis and can
        // be compared for equality.
        if (c.kind == 1) v = x > 20 ? 200 : 90;
        if (c.kind == 2) v = y > 20 ? 200 : 90;
        if (c.kind == 3) v = x < 20 ? 200 : 90;
        if (c.kind == 4) v = y < 20 ? 200 : 90;
        image.at(x, y)[0] = static_cast<std::uint8_t>(v);
      }
    }
    EXPECT_EQ(extractor.computeOrientation(image, Point2i(20, 20)), c.expected) << c.name;
  }
}

TEST(OrbExtractor, OrientationMatchesDefinitionOnViews) {
  std::mt19937 rng(testSeed() ^ 0x77u);
  const GrayImage parent = ZELKTest::randomGray(90, 70, rng);
  // On a sub-image the extractor has to follow the view's own origin and row distance; treating it
  // as a tightly packed picture would pick other pixels and change the angle.
  const GrayImage view = parent.subImage(7, 5, Size(60, 50));
  ASSERT_FALSE(view.isEmpty());
  const OrbDescriptorExtractor extractor(false);
  for (int y = 15; y <= view.mHeight - 16; y += 4) {
    for (int x = 15; x <= view.mWidth - 16; x += 3) {
      ASSERT_EQ(extractor.computeOrientation(view, Point2i(x, y)), referenceAngle(view, x, y)) << x << ", " << y;
    }
  }
}

TEST(OrbExtractor, OrientationNeverReadsOutsideTheImage) {
  std::mt19937 rng(testSeed() ^ 0x99u);
  const GrayImage image = ZELKTest::randomGray(40, 40, rng);
  const OrbDescriptorExtractor extractor(false);
  // In a 40 x 40 image the valid centres are 15..24 on each axis, so 14 and 25 are the first
  // positions refused on either side. The result is then 0, the same value as for a uniform patch,
  // so a caller cannot tell the two apart from the angle.
  const Point2i outside[] = {{14, 20}, {20, 14}, {25, 20}, {20, 25}, {-100, 20}, {20, 1000}};
  for (const Point2i& p : outside) EXPECT_EQ(extractor.computeOrientation(image, p), 0.0f) << p.x << ", " << p.y;
  EXPECT_EQ(extractor.computeOrientation(GrayImage(), Point2i(20, 20)), 0.0f);
}

TEST(OrbExtractor, DegreeKeys) {
  EXPECT_EQ(OrbDescriptorExtractor::degreesOfAngle(0.0f), 0);
  // The degree is cut, not rounded: -0.0001 radians is about -0.006 degrees, which wraps to
  // 359.994 and gives key 359. Keys stay in 0..359, matching those of the rotated tables.
  EXPECT_EQ(OrbDescriptorExtractor::degreesOfAngle(-0.0001f), 359);
  // So close below 0 that adding 2 pi rounds to 360 degrees.
  EXPECT_EQ(OrbDescriptorExtractor::degreesOfAngle(-1e-8f), 0);
  EXPECT_EQ(OrbDescriptorExtractor::degreesOfAngle(3.1415927f), 180);
  EXPECT_EQ(OrbDescriptorExtractor::degreesOfAngle(1.5707964f), 90);
  EXPECT_EQ(OrbDescriptorExtractor::degreesOfAngle(-1.5707964f), 270);
  EXPECT_EQ(OrbDescriptorExtractor::degreesOfAngle(0.0174f), 0);  // just under one degree
  EXPECT_EQ(OrbDescriptorExtractor::degreesOfAngle(0.0175f), 1);
}

// ---- descriptors ---------------------------------------------------------------------

TEST(OrbExtractor, DescriptorsMatchDefinition) {
  ASSERT_EQ(patternFromFile().size(), kOrbPatternPairs) << "pattern file " << kPatternFile;
  std::mt19937 rng(testSeed() ^ 0x1234u);
  const GrayImage parent = blobImage(140, 110, rng);
  const GrayImage view = parent.subImage(9, 4, Size(120, 100));
  ASSERT_FALSE(view.isEmpty());
  const OrbDescriptorExtractor exact(false);
  const OrbDescriptorExtractor table(true);
  // The distribution includes both ends, so x runs from 18 to 101 for the 120 pixel wide view. The
  // first two fixed points below are the extreme corners of that range, which random draws might
  // miss.
  std::uniform_int_distribution<int> px(18, view.mWidth - 19);
  std::uniform_int_distribution<int> py(18, view.mHeight - 19);
  std::vector<Point2i> points = {{18, 18}, {view.mWidth - 19, view.mHeight - 19}, {60, 50}};
  for (int i = 0; i < 40; ++i) points.emplace_back(px(rng), py(rng));
  int differing = 0;
  for (const Point2i& p : points) {
    OrbDescriptor a, b;
    // A refused point would leave nothing meaningful to compare, so the test stops here.
    ASSERT_TRUE(exact.computeDescriptor(view, p, a));
    ASSERT_TRUE(table.computeDescriptorPrecomputed(view, p, b));
    EXPECT_EQ(a, referenceDescriptor(view, p.x, p.y, true)) << p.x << ", " << p.y;
    EXPECT_EQ(b, referenceDescriptor(view, p.x, p.y, false)) << p.x << ", " << p.y;
    if (a != b) ++differing;
  }
  // The whole-degree table is an approximation of the exact steering, so the
  // two must not be one and the same path.
  EXPECT_GT(differing, 0);
}

TEST(OrbExtractor, BorderOfEighteenPixels) {
  std::mt19937 rng(testSeed() ^ 0x4321u);
  const GrayImage image = ZELKTest::randomGray(80, 70, rng);
  const OrbDescriptorExtractor exact(false);
  const OrbDescriptorExtractor table(true);
  struct Case {
    int x, y;
    bool accepted;
  };
  // For 80 x 70 pixels the accepted range is 18..61 in x and 18..51 in y. Each limit is tested on
  // both sides with the other coordinate well inside, so a failure points to a single edge.
  const Case cases[] = {{17, 35, false}, {18, 35, true},  {61, 35, true},  {62, 35, false},
                        {40, 17, false}, {40, 18, true},  {40, 51, true},  {40, 52, false},
                        {-5, 35, false}, {40, 900, false}};
  for (const Case& c : cases) {
    OrbDescriptor untouched;
    // A non-zero fill makes any write visible, including one that merely clears the output. A
    // refused call has to leave the descriptor as it was.
    untouched.bytes.fill(0xA5);
    OrbDescriptor a = untouched, b = untouched;
    EXPECT_EQ(exact.computeDescriptor(image, Point2i(c.x, c.y), a), c.accepted) << c.x << ", " << c.y;
    EXPECT_EQ(table.computeDescriptorPrecomputed(image, Point2i(c.x, c.y), b), c.accepted) << c.x << ", " << c.y;
    if (!c.accepted) {
      EXPECT_EQ(a, untouched);
      EXPECT_EQ(b, untouched);
    }
  }
  OrbDescriptor d;
  // The point (40, 35) is well inside the border, so the refusal can only come from the extractor
  // having been built without its table.
  EXPECT_FALSE(exact.computeDescriptorPrecomputed(image, Point2i(40, 35), d)) << "no table";
  EXPECT_FALSE(exact.computeDescriptor(GrayImage(), Point2i(40, 35), d));
}

// ---- the detector's per-level loop -------------------------------------------------------

// A pyramid set up by hand: level l is a random picture of the given size with
// scale 0.5^l.
ImagePyramid handPyramid(const std::vector<Size>& sizes, std::mt19937& rng) {
  // The three vectors are filled in step, so one index addresses the picture, scale and inverse
  // scale of a level. The scales always halve, whatever sizes are passed, so the caller has to
  // supply sizes that halve too.
  ImagePyramid pyramid(static_cast<std::uint8_t>(sizes.size()), 0.5);
  double scale = 1.0;
  for (const Size& s : sizes) {
    pyramid.mLevels.push_back(blobImage(s.width, s.height, rng));
    pyramid.mScales.push_back(scale);
    pyramid.mInvScales.push_back(1.0 / scale);
    scale *= 0.5;
  }
  return pyramid;
}

KeyPoint keyPointAt(double x, double y, int level) {
  // The corner gets the coordinates cut to integers, while levelZeroPosition keeps them as
  // doubles; the tests compute the position on each level from the latter.
  KeyPoint kp(Corner(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 50));
  kp.levelZeroPosition = Eigen::Vector2d(x, y);
  kp.level = static_cast<std::int8_t>(level);
  return kp;
}

TEST(OrbDetectorDescriptors, LevelsBorderAndRemoval) {
  std::mt19937 rng(testSeed() ^ 0x2468u);
  const ImagePyramid pyramid = handPyramid({Size(200, 160), Size(100, 80), Size(50, 40), Size(25, 20)}, rng);
  // Both steering modes run with a fresh detector, since computeDescriptors changes the keypoints
  // in place and removes some of them.
  for (bool precompute : {true, false}) {
    SCOPED_TRACE(precompute ? "pre-rotated" : "exact");
    FastCornerDetector detector;
    detector.mOrbExtractor = std::make_unique<OrbDescriptorExtractor>(precompute);
    detector.mKeyPoints = {
        keyPointAt(17.0, 80.0, 0),    // too close to the left edge on level 0: removed
        keyPointAt(18.0, 80.0, 0),    // just inside: one descriptor
        keyPointAt(100.0, 80.0, 2),   // levels 0..2 all inside: three descriptors
        keyPointAt(60.0, 60.0, 3),    // level 2 at (15, 15): ends with two and level 2
        keyPointAt(100.0, 140.0, 1),  // level 0 fine, level 1 (50, 70) too low: one, level 1
        keyPointAt(5.0, 5.0, 2),      // nothing anywhere: removed
    };
    detector.computeDescriptors(pyramid);
    ASSERT_EQ(detector.mKeyPoints.size(), 4u);
    const OrbDescriptorExtractor& extractor = *detector.mOrbExtractor;
    struct Expect {
      double x, y;
      std::size_t descriptors;
      int level;
    };
    // Survivors keep their input order. The expected level is the last one tried, not the last
    // that succeeded: three successes end at level 2, whereas (60, 60) succeeds on levels 0 and 1,
    // is refused on level 2 and also ends at 2, but with two descriptors.
    const Expect expected[] = {{18.0, 80.0, 1, 0}, {100.0, 80.0, 3, 2}, {60.0, 60.0, 2, 2}, {100.0, 140.0, 1, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
      const KeyPoint& kp = detector.mKeyPoints[i];
      EXPECT_EQ(kp.levelZeroPosition.x(), expected[i].x) << i;
      EXPECT_EQ(kp.levelZeroPosition.y(), expected[i].y) << i;
      ASSERT_EQ(kp.descriptors.size(), expected[i].descriptors) << i;
      EXPECT_EQ(kp.level, expected[i].level) << i;
      for (std::size_t l = 0; l < kp.descriptors.size(); ++l) {
        const double s = pyramid.mScales[l];
        // The position on a level is scaled from level zero and cut to whole pixels, and never
        // carried over from the level before, so cuts do not add up.
        const Point2i p(static_cast<std::int32_t>(s * kp.levelZeroPosition.x()),
                        static_cast<std::int32_t>(s * kp.levelZeroPosition.y()));
        // Each descriptor is checked twice: here against the definition in this file, and below
        // against a direct call of the extractor, which separates a mistake in the loop from one
        // in the extractor.
        EXPECT_EQ(kp.descriptors[l],
                  referenceDescriptor(pyramid.mLevels[l], p.x, p.y, !precompute))
            << "keypoint " << i << " level " << l;
        OrbDescriptor direct;
        ASSERT_TRUE(precompute ? extractor.computeDescriptorPrecomputed(pyramid.mLevels[l], p, direct)
                               : extractor.computeDescriptor(pyramid.mLevels[l], p, direct));
        EXPECT_EQ(kp.descriptors[l], direct);
      }
    }
  }
}

TEST(OrbDetectorDescriptors, ResultDoesNotDependOnThreadCount) {
  std::mt19937 rng(testSeed() ^ 0x1357u);
  const ImagePyramid pyramid = handPyramid({Size(320, 240), Size(160, 120), Size(80, 60)}, rng);
  std::uniform_real_distribution<double> px(0.0, 320.0), py(0.0, 240.0);
  std::uniform_int_distribution<int> level(0, 2);
  std::vector<KeyPoint> input;
  // The input is drawn once, before the runs, so that all thread counts start from identical
  // keypoints. Positions cover the whole picture, including the border, so that removals happen as
  // well.
  for (int i = 0; i < 500; ++i) input.push_back(keyPointAt(std::floor(px(rng)), std::floor(py(rng)), level(rng)));

  std::vector<std::vector<KeyPoint>> results;
  for (int threads : {1, 3, 8}) {
    FastCornerDetector detector;
    FastCornerDetectorConfig config = detector.mConfig;
    config.numThreads = threads;
    detector.mConfig = config;
    detector.mOrbExtractor = std::make_unique<OrbDescriptorExtractor>(true);
    detector.mKeyPoints = input;
    detector.computeDescriptors(pyramid);
    results.push_back(detector.mKeyPoints);
  }
  // Two empty results would compare as equal, so at least one keypoint must survive for the
  // comparison to mean anything.
  ASSERT_FALSE(results[0].empty());
  ASSERT_LT(results[0].size(), input.size());  // some fall within the border
  for (std::size_t r = 1; r < results.size(); ++r) {
    ASSERT_EQ(results[r].size(), results[0].size());
    for (std::size_t i = 0; i < results[0].size(); ++i) {
      // Results are compared index by index, so a different order counts as a failure even if the
      // same keypoints survive.
      EXPECT_EQ(results[r][i].levelZeroPosition, results[0][i].levelZeroPosition);
      EXPECT_EQ(results[r][i].level, results[0][i].level);
      EXPECT_EQ(results[r][i].descriptors, results[0][i].descriptors);
    }
  }
}

}  // namespace
}  // namespace ZELKVision
