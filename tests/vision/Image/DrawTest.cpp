// Drawing primitives on small RGB fixtures: point sizes, clipping, Bresenham
// lines, circles, polygons and the anti-aliased walk.
#include "Image/Drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>
#include "support/TestSeed.h"

namespace ZELKVision {
namespace {

const Color kRed{255, 0, 0};

RGBImage blank(std::uint32_t w, std::uint32_t h) {
  RGBImage img;
  EXPECT_TRUE(img.create(Size(w, h)));
  return img;
}

std::set<std::pair<int, int>> painted(const RGBImage& img) {
  std::set<std::pair<int, int>> s;
  for (int y = 0; y < img.mHeight; ++y)
    for (int x = 0; x < img.mWidth; ++x)
      if (img.at(x, y) != Color{}) s.insert({x, y});
  return s;
}

std::set<std::pair<int, int>> square(int x0, int y0, int x1, int y1) {
  std::set<std::pair<int, int>> s;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) s.insert({x, y});
  return s;
}

TEST(DrawTest, PointSizesTable) {
  struct Case {
    int x, y;
    std::int8_t size;
    std::set<std::pair<int, int>> expected;
  };
  const std::set<std::pair<int, int>> none;
  const Case cases[] = {
      {4, 4, 1, {{4, 4}}},
      {0, 0, 1, {{0, 0}}},
      {9, 9, 1, {{9, 9}}},
      {10, 4, 1, none},
      {-1, 4, 1, none},
      {4, 4, 0, {{4, 4}}},
      {4, 4, 2, square(4, 4, 5, 5)},
      {0, 4, 2, none},  // the 2x2 square would fit, but x = 0 is refused
      {8, 8, 2, square(8, 8, 9, 9)},
      {9, 4, 2, none},
      {4, 4, 3, square(3, 3, 5, 5)},
      {1, 1, 3, square(0, 0, 2, 2)},
      {0, 1, 3, none},
      {4, 4, 4, square(2, 2, 6, 6)},
      {4, 4, 5, square(2, 2, 6, 6)},
      {2, 2, 5, square(0, 0, 4, 4)},
      {1, 2, 5, none},
      {7, 7, 5, square(5, 5, 9, 9)},
      {8, 7, 5, none},
      {4, 4, 7, square(1, 1, 7, 7)},
      {4, 4, -1, none},
      {4, 4, -5, none},
      {4, 4, -128, none},
  };
  for (const Case& c : cases) {
    RGBImage img = blank(10, 10);
    DrawPoint(img, Point2i(c.x, c.y), kRed, c.size);
    EXPECT_EQ(painted(img), c.expected) << c.x << "," << c.y << " size " << int(c.size);
  }
  RGBImage empty;
  DrawPoint(empty, Point2i(0, 0), kRed, 1);  // no buffer: nothing, no crash
}

TEST(DrawTest, PointWritesColourChannelsInOrder) {
  RGBImage img = blank(3, 3);
  DrawPoint(img, Point2i(1, 2), Color{1, 2, 3}, 1);
  const unsigned char* bytes = img.bytes() + (2 * 3 + 1) * 3;
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(bytes[2], 3);
}

TEST(DrawTest, PointOnViewStaysInsideTheView) {
  RGBImage img = blank(10, 10);
  RGBImage view = img.subImage(3, 3, Size(4, 4));
  DrawPoint(view, Point2i(0, 0), kRed, 1);
  DrawPoint(view, Point2i(4, 0), kRed, 1);  // outside the view although inside the parent
  DrawPoint(view, Point2i(1, 1), kRed, 2);
  EXPECT_EQ(painted(img), (std::set<std::pair<int, int>>{{3, 3}, {4, 4}, {5, 4}, {4, 5}, {5, 5}}));
}

TEST(DrawTest, ClipLineTable) {
  const RGBImage img = blank(10, 10);
  struct Case {
    Point2i p0, p1;
    bool ok;
    Point2i q0, q1;
  };
  const Case cases[] = {
      {{-10, 5}, {5, 5}, true, {0, 5}, {5, 5}},
      {{2, 3}, {7, 8}, true, {2, 3}, {7, 8}},
      {{-5, -3}, {-1, 20}, false, {}, {}},
      {{3, -4}, {3, 15}, true, {3, 0}, {3, 9}},
      {{-10, -10}, {20, 20}, true, {0, 0}, {9, 9}},
      {{5, 5}, {25, 5}, true, {5, 5}, {9, 5}},
      {{12, 0}, {20, 9}, false, {}, {}},
      // Cut at the bottom first: x = 0 + (9 - 0) * 10 / 20 = 4.5 -> 4.
      {{0, 0}, {10, 20}, true, {0, 0}, {4, 9}},
      // Cut at the top: x = -4 - (4 - -4) * -2 / (6 - -2) = -2, then left.
      {{-4, -2}, {4, 6}, true, {0, 2}, {4, 6}},
      // Passes left of the corner (0, 9): the cut at the left edge lands at
      // (0, 16), below the image like p1, so the two codes share a bit.
      {{-5, 2}, {5, 30}, false, {}, {}},
  };
  for (const Case& c : cases) {
    Point2i q0(-99, -99), q1(-99, -99);
    const bool ok = ClipLine(img, c.p0, c.p1, q0, q1);
    EXPECT_EQ(ok, c.ok) << c.p0.x << "," << c.p0.y << " -> " << c.p1.x << "," << c.p1.y;
    if (ok && c.ok) {
      EXPECT_EQ(q0, c.q0) << c.p0.x << "," << c.p0.y;
      EXPECT_EQ(q1, c.q1) << c.p0.x << "," << c.p0.y;
    }
  }
}

TEST(DrawTest, ClippedSegmentsLieInsideForRandomLines) {
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(seed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-40, 60);
  const RGBImage img = blank(17, 11);
  for (int i = 0; i < 2000; ++i) {
    const Point2i p0(d(rng), d(rng)), p1(d(rng), d(rng));
    Point2i q0, q1;
    if (!ClipLine(img, p0, p1, q0, q1)) continue;
    EXPECT_TRUE(img.isInside(q0, Point2i(0, 0))) << q0.x << "," << q0.y;
    EXPECT_TRUE(img.isInside(q1, Point2i(0, 0))) << q1.x << "," << q1.y;
  }
}

TEST(DrawTest, BresenhamLines) {
  {
    RGBImage img = blank(10, 10);
    EXPECT_TRUE(DrawLine(img, Point2i(-10, 5), Point2i(5, 5), kRed, 1, false));
    EXPECT_EQ(painted(img), square(0, 5, 5, 5));
  }
  {
    RGBImage img = blank(10, 10);
    EXPECT_FALSE(DrawLine(img, Point2i(-3, 1), Point2i(-1, 8), kRed, 1, false));
    EXPECT_TRUE(painted(img).empty());
  }
  {
    // Exactly |x1 - x0| + 1 pixels, in either direction.
    RGBImage img = blank(12, 4);
    EXPECT_TRUE(DrawLine(img, Point2i(9, 2), Point2i(2, 2), kRed, 1, false));
    EXPECT_EQ(painted(img).size(), 8u);
    EXPECT_EQ(painted(img), square(2, 2, 9, 2));
  }
  {
    RGBImage img = blank(6, 6);
    EXPECT_TRUE(DrawLine(img, Point2i(0, 0), Point2i(5, 5), kRed, 1, false));
    EXPECT_EQ(painted(img), (std::set<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}));
  }
  {
    // (0,0) -> (4,2): err starts at 2; the walk below is worked out by hand.
    RGBImage img = blank(6, 4);
    EXPECT_TRUE(DrawLine(img, Point2i(0, 0), Point2i(4, 2), kRed, 1, false));
    EXPECT_EQ(painted(img), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
  }
  {
    RGBImage empty;
    EXPECT_FALSE(DrawLine(empty, Point2i(0, 0), Point2i(1, 1), kRed, 1, false));
  }
}

TEST(DrawTest, LineThicknessIsPassedAsSignedByte) {
  RGBImage img = blank(12, 12);
  EXPECT_TRUE(DrawLine(img, Point2i(3, 6), Point2i(8, 6), kRed, 200, false));  // -56: draws nothing
  EXPECT_TRUE(painted(img).empty());
  EXPECT_TRUE(DrawLine(img, Point2i(3, 6), Point2i(8, 6), kRed, 3, false));
  EXPECT_EQ(painted(img), square(2, 5, 9, 7));
}

// A line is connected, stays inside and starts and ends where asked.
TEST(DrawTest, RandomBresenhamLinesAreConnected) {
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(seed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, 19);
  for (int i = 0; i < 300; ++i) {
    RGBImage img = blank(20, 20);
    const Point2i p0(d(rng), d(rng)), p1(d(rng), d(rng));
    ASSERT_TRUE(DrawLine(img, p0, p1, kRed, 1, false));
    const auto px = painted(img);
    const std::size_t expectedCount =
        static_cast<std::size_t>(std::max(std::abs(p1.x - p0.x), std::abs(p1.y - p0.y)) + 1);
    EXPECT_EQ(px.size(), expectedCount) << p0.x << "," << p0.y << " -> " << p1.x << "," << p1.y;
    EXPECT_TRUE(px.count({p0.x, p0.y}));
    EXPECT_TRUE(px.count({p1.x, p1.y}));
    // Every pixel is within half a pixel-diagonal of the ideal segment.
    for (const auto& p : px) {
      const double dx = p1.x - p0.x, dy = p1.y - p0.y;
      const double len = std::hypot(dx, dy);
      if (len == 0) continue;
      const double dist = std::abs(dy * (p.first - p0.x) - dx * (p.second - p0.y)) / len;
      EXPECT_LE(dist, 0.75) << p.first << "," << p.second;
    }
  }
}

TEST(DrawTest, CircleOfRadiusZeroDrawsCentre) {
  RGBImage img = blank(5, 5);
  EXPECT_TRUE(DrawCircle(img, Point2i(2, 2), kRed, 0, 1));
  EXPECT_EQ(painted(img), (std::set<std::pair<int, int>>{{2, 2}}));
}

TEST(DrawTest, CirclePointsFollowMidpointRule) {
  // Radius 3: the midpoint steps give (3,1) and (2,2), mirrored into all eight
  // octants, and the compass points.
  RGBImage img = blank(9, 9);
  EXPECT_TRUE(DrawCircle(img, Point2i(4, 4), kRed, 3, 1));
  std::set<std::pair<int, int>> expected;
  const int offs[][2] = {{3, 1}, {2, 2}, {3, 0}};
  for (const auto& o : offs) {
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) {
        expected.insert({4 + sx * o[0], 4 + sy * o[1]});
        expected.insert({4 + sx * o[1], 4 + sy * o[0]});
      }
  }
  EXPECT_EQ(painted(img), expected);
  // Every drawn point is within one pixel of the true circle.
  for (const auto& p : painted(img)) EXPECT_NEAR(std::hypot(p.first - 4, p.second - 4), 3.0, 0.5);
}

// Radius 1 around (1, 1) on 5 x 5: the one midpoint step gives the diagonal
// points (0|2, 0|2), the compass points (2, 1), (1, 2), (0, 1), (1, 0).  Each
// is drawn as DrawPoint draws size 3, which needs 1 <= x, y < 4: only (2, 2),
// (2, 1) and (1, 2) pass, and their 3 x 3 squares make up the result.
TEST(DrawTest, CirclePointsAreDrawnWithTheThickness) {
  RGBImage img = blank(5, 5);
  EXPECT_TRUE(DrawCircle(img, Point2i(1, 1), kRed, 1, 3));
  std::set<std::pair<int, int>> expected = square(1, 1, 3, 3);
  for (const auto& p : square(1, 0, 3, 2)) expected.insert(p);
  for (const auto& p : square(0, 1, 2, 3)) expected.insert(p);
  EXPECT_EQ(painted(img), expected);
}

TEST(DrawTest, CircleClipsPointsOutsideAndLargeRadii) {
  RGBImage img = blank(8, 8);
  EXPECT_TRUE(DrawCircle(img, Point2i(0, 0), kRed, 3, 1));
  for (const auto& p : painted(img)) EXPECT_NEAR(std::hypot(p.first, p.second), 3.0, 0.5);
  EXPECT_TRUE(painted(img).count({3, 0}));
  EXPECT_TRUE(painted(img).count({0, 3}));
  RGBImage img2 = blank(8, 8);
  EXPECT_TRUE(DrawCircle(img2, Point2i(4, 4), kRed, 0xFFFFFFFFu, 1));
  EXPECT_TRUE(painted(img2).empty());
  RGBImage empty;
  EXPECT_FALSE(DrawCircle(empty, Point2i(0, 0), kRed, 2, 1));
}

TEST(DrawTest, Polygons) {
  {
    RGBImage img = blank(10, 10);
    EXPECT_FALSE(DrawPolygon(img, {Point2i(1, 1), Point2i(5, 5)}, kRed, 1));
    EXPECT_TRUE(painted(img).empty());
  }
  {
    RGBImage img = blank(10, 10);
    EXPECT_TRUE(DrawPolygon(img, {Point2i(1, 1), Point2i(6, 1), Point2i(6, 4), Point2i(1, 4)}, kRed, 1));
    std::set<std::pair<int, int>> outline;
    for (int x = 1; x <= 6; ++x) outline.insert({x, 1}), outline.insert({x, 4});
    for (int y = 1; y <= 4; ++y) outline.insert({1, y}), outline.insert({6, y});
    EXPECT_EQ(painted(img), outline);
  }
  {
    // A polygon partly outside is clipped edge by edge.
    RGBImage img = blank(10, 10);
    EXPECT_TRUE(DrawPolygon(img, {Point2i(-5, 2), Point2i(5, 2), Point2i(5, 30)}, kRed, 1));
    const auto px = painted(img);
    EXPECT_TRUE(px.count({0, 2}));
    EXPECT_TRUE(px.count({5, 9}));
    for (const auto& p : px) EXPECT_TRUE(p.second >= 2) << p.first << "," << p.second;
  }
  RGBImage empty;
  EXPECT_FALSE(DrawPolygon(empty, {Point2i(1, 1), Point2i(2, 2), Point2i(3, 1)}, kRed, 1));
}

TEST(DrawTest, GaussianWeights3MatchDefinition) {
  for (float sigma : {0.5f, 1.0f, 2.0f}) {
    const auto g = GaussianWeights3(sigma);
    // exp(-k / s) with s = 2 sigma^2: the common factor 1 / n cancels.
    const double s = 2.0 * sigma * sigma;
    const double a = std::exp(-2.0 / s), b = std::exp(-1.0 / s);
    EXPECT_NEAR(g[0], a / (2 * a + b), 1e-6);
    EXPECT_NEAR(g[1], b / (2 * a + b), 1e-6);
    EXPECT_EQ(g[0], g[2]);
    EXPECT_NEAR(g[0] + g[1] + g[2], 1.0, 1e-6);
  }
}

TEST(DrawTest, BlurPixelSumsNeighboursAndSaturates) {
  float k[3][3] = {{0.f, 0.f, 0.f}, {0.f, 0.5f, 0.f}, {0.f, 0.f, 0.f}};
  k[0][1] = 0.25f;  // the neighbour above
  RGBImage img = blank(3, 3);
  img.at(1, 0) = Color{100, 4, 255};
  img.at(1, 1) = Color{10, 3, 255};
  BlurPixel(img, k, 0.5f, Color{7, 200, 255}, 1, 1, 1);
  // trunc(100 * .25) + trunc(10 * .5) + trunc(7 * .5) = 25 + 5 + 3
  // trunc(4 * .25) + trunc(3 * .5) + trunc(200 * .5) = 1 + 1 + 100
  // 63 + 127 + 127 > 255: saturates
  EXPECT_EQ(img.at(1, 1), (Color{33, 102, 255}));
  // At the corner the missing neighbours are skipped.
  RGBImage img2 = blank(2, 2);
  img2.at(0, 0) = Color{40, 40, 40};
  BlurPixel(img2, k, 0.5f, Color{0, 0, 0}, 1, 0, 0);
  EXPECT_EQ(img2.at(0, 0), (Color{20, 20, 20}));
}

TEST(DrawTest, AntiAliasedLineStaysNearTheSegment) {
  RGBImage img = blank(20, 12);
  EXPECT_TRUE(DrawLine(img, Point2i(2, 3), Point2i(17, 8), Color{255, 255, 255}, 1, true));
  const auto px = painted(img);
  ASSERT_FALSE(px.empty());
  // Two pixels per column from x = 2 to 17, touching only rows floor(Y), floor(Y) + 1.
  for (int x = 2; x <= 17; ++x) {
    int count = 0;
    for (int y = 0; y < 12; ++y) count += px.count({x, y}) ? 1 : 0;
    EXPECT_GE(count, 1) << x;
    EXPECT_LE(count, 2) << x;
  }
  for (const auto& p : px) {
    EXPECT_GE(p.first, 2);
    EXPECT_LE(p.first, 17);
    const double yIdeal = 3.0 + (p.first - 2) * 5.0 / 15.0;
    // The walk accumulates Y in single precision; allow for its rounding.
    EXPECT_GE(p.second, std::floor(yIdeal - 1e-4)) << p.first;
    EXPECT_LE(p.second, std::floor(yIdeal + 1e-4) + 1.0) << p.first;
  }
  // A steep line swaps the roles: at most two pixels per row.
  RGBImage steep = blank(12, 20);
  EXPECT_TRUE(DrawLine(steep, Point2i(3, 2), Point2i(8, 17), Color{255, 255, 255}, 1, true));
  for (const auto& p : painted(steep)) {
    const double xIdeal = 3.0 + (p.second - 2) * 5.0 / 15.0;
    EXPECT_GE(p.first, std::floor(xIdeal - 1e-4)) << p.second;
    EXPECT_LE(p.first, std::floor(xIdeal + 1e-4) + 1.0) << p.second;
  }
  // Plots one row below the bottom edge fall outside and are skipped.
  RGBImage edge = blank(6, 4);
  EXPECT_TRUE(DrawLine(edge, Point2i(0, 3), Point2i(5, 3), Color{255, 255, 255}, 1, true));
  EXPECT_EQ(painted(edge), square(0, 3, 5, 3));
}

// Worked by hand.  The 1-D weights are p = 1 / (2 + e^2) = 0.10650 at the sides
// and q = e^2 / (2 + e^2) = 0.78699 in the middle, both for the column weights
// and for GaussianWeights3(0.5), so K = [p, q, p] x [p, q, p] with corners
// p^2 = 0.011343, edges pq = 0.083818 and centre q^2 = 0.61936.  A white line
// from (0, 1) to (2, 1) on black plots both ends first, then the middle, each
// plot reading what the earlier ones wrote:
//   (0,1): trunc(255 q^2) = 157            (0,2): 157 + trunc(157 pq) = 170
//   (2,1): 157                             (2,2): 170
//   (1,1): 157 + 2 trunc(157 pq) + 2 trunc(170 p^2) = 157 + 26 + 2 = 185
//   (1,2): 157 + trunc(185 pq) + 2 trunc(170 pq) + 2 trunc(157 p^2)
//        = 157 + 15 + 28 + 2 = 202
// The steep line from (1, 0) to (1, 2) swaps the roles back: the transpose.
TEST(DrawTest, AntiAliasedWalkPlotsEndsFirstThroughBlurPixel) {
  const int expected[3][3] = {{0, 0, 0}, {157, 185, 157}, {170, 202, 170}};
  RGBImage flat = blank(3, 3);
  EXPECT_TRUE(DrawLine(flat, Point2i(0, 1), Point2i(2, 1), Color{255, 255, 255}, 1, true));
  RGBImage reversed = blank(3, 3);
  EXPECT_TRUE(DrawLine(reversed, Point2i(2, 1), Point2i(0, 1), Color{255, 255, 255}, 1, true));
  RGBImage steep = blank(3, 3);
  EXPECT_TRUE(DrawLine(steep, Point2i(1, 0), Point2i(1, 2), Color{255, 255, 255}, 1, true));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const unsigned char v = static_cast<unsigned char>(expected[y][x]);
      EXPECT_EQ(flat.at(x, y), (Color{v, v, v})) << x << "," << y;
      EXPECT_EQ(reversed.at(x, y), (Color{v, v, v})) << x << "," << y;
      EXPECT_EQ(steep.at(y, x), (Color{v, v, v})) << x << "," << y;
    }
}

TEST(DrawTest, ToPoint2iTruncatesTowardZero) {
  EXPECT_EQ(toPoint2i(Eigen::Vector2d(2.9, -2.9)), Point2i(2, -2));
  EXPECT_EQ(toPoint2i(-0.5, 0.99), Point2i(0, 0));
  EXPECT_EQ(toPoint2iWithOffset(Eigen::Vector2d(3.7, -1.2), Point2i(10, 20)), Point2i(13, 19));
  EXPECT_EQ(toPoint2i(1e300, -1e300), Point2i(2147483647, -2147483647 - 1));
  EXPECT_EQ(toPoint2i(std::nan(""), 4.0), Point2i(0, 4));
}

}  // namespace
}  // namespace ZELKVision
