// Tests of the FAST-9 circle, corner response and corner score against
// definitions written here: a ring walk for the segment test, and the score as
// the largest barrier that still passes it.
#include "Feature/FastCornerDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Feature/FastScanner.h"
#include "support/TestSeed.h"

namespace ZELKVision {
namespace {

// Circle positions (dx, dy) written out from the radius-3 Bresenham circle.
constexpr int kRingDx[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
constexpr int kRingDy[16] = {3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1, 0, 1, 2, 3};

using Ring = std::array<int, 16>;

// Segment test by walking the ring twice and counting runs.
bool ringIsCorner(int centre, const Ring& ring, long barrier) {
  for (int sign : {1, -1}) {
    int run = 0;
    for (int i = 0; i < 32; ++i) {
      const long diff = sign * (static_cast<long>(ring[i % 16]) - centre);
      run = diff > barrier ? run + 1 : 0;
      if (run >= 9) return true;
    }
  }
  return false;
}

// Score oracle: raise the barrier from t while the pixel stays a corner.
long ringScore(int centre, const Ring& ring, long threshold) {
  long s = threshold;
  while (ringIsCorner(centre, ring, s + 1)) ++s;
  return s;
}

// M as the smallest barrier at which the pixel is no longer a corner.
long ringResponse(int centre, const Ring& ring) {
  long b = -256;
  while (ringIsCorner(centre, ring, b)) ++b;
  return b;
}

// A 7x7 neighbourhood in an allocation of exactly pitch * 6 + 7 bytes, centre
// at (3, 3); everything outside the ring and the centre is set to a value that
// would change the answer if it were read.
class Patch {
 public:
  Patch(int centre, const Ring& ring, int pitch = 7) : mPitch(pitch), mBytes(new std::uint8_t[pitch * 6 + 7]) {
    std::fill(mBytes.get(), mBytes.get() + pitch * 6 + 7, static_cast<std::uint8_t>(centre < 128 ? 255 : 0));
    at(0, 0) = static_cast<std::uint8_t>(centre);
    for (int k = 0; k < 16; ++k) at(kRingDx[k], kRingDy[k]) = static_cast<std::uint8_t>(ring[k]);
    makeCircleOffsets(pitch, mOffsets);
  }
  const std::uint8_t* centre() const { return mBytes.get() + 3 * mPitch + 3; }
  const std::int32_t* offsets() const { return mOffsets; }

 private:
  std::uint8_t& at(int dx, int dy) { return mBytes[(3 + dy) * mPitch + 3 + dx]; }
  int mPitch;
  std::unique_ptr<std::uint8_t[]> mBytes;
  std::int32_t mOffsets[16];
};

Ring filled(int value) {
  Ring r;
  r.fill(value);
  return r;
}

TEST(FastScoreTest, CircleOffsetsFollowTheRingForAnyPitch) {
  for (int pitch : {7, 54, 640, 1000}) {
    std::int32_t offsets[16];
    makeCircleOffsets(pitch, offsets);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(offsets[k], kRingDy[k] * pitch + kRingDx[k]) << "pitch " << pitch;
  }
  std::int32_t ext[24];
  makeExtendedCircleOffsets(54, ext);
  const std::int32_t expected[16] = {162, 163, 110, 57, 3, -51, -106, -161, -162, -163, -110, -57, -3, 51, 106, 161};
  for (int k = 0; k < 24; ++k) EXPECT_EQ(ext[k], expected[k % 16]) << k;
}

struct ScoreCase {
  const char* name;
  int centre;
  Ring ring;
  std::uint32_t threshold;
  std::int32_t expected;
};

Ring arcOf(int background, int value, int start, int length) {
  Ring r = filled(background);
  for (int i = 0; i < length; ++i) r[(start + i) % 16] = value;
  return r;
}

TEST(FastScoreTest, EdgeCases) {
  Ring nineBrighterBy26 = arcOf(100, 140, 3, 9);
  nineBrighterBy26[7] = 126;  // the dimmest of the arc
  Ring nineBrighterBy40 = arcOf(100, 170, 3, 9);
  nineBrighterBy40[5] = 140;
  Ring mixed = arcOf(100, 160, 0, 5);
  for (int i = 5; i < 9; ++i) mixed[i] = 40;
  const std::vector<ScoreCase> cases = {
      {"flat t=0", 80, filled(80), 0, 0},
      {"flat t=25", 80, filled(80), 25, 25},
      {"flat t=255", 80, filled(80), 255, 255},
      {"black centre white ring t=0", 0, filled(255), 0, 254},
      {"black centre white ring t=254", 0, filled(255), 254, 254},
      {"black centre white ring t=255", 0, filled(255), 255, 255},
      {"eight brighter t=0", 50, arcOf(50, 250, 2, 8), 0, 0},
      {"eight brighter t=7", 50, arcOf(50, 250, 2, 8), 7, 7},
      {"nine brighter e=26 t=25", 100, nineBrighterBy26, 25, 25},
      {"nine brighter e=40 t=25", 100, nineBrighterBy40, 25, 39},
      {"arc over position 0", 90, arcOf(90, 150, 12, 9), 10, 59},
      {"five brighter four darker", 100, mixed, 0, 0},
      {"centre 250 nine black t=0", 250, arcOf(250, 0, 6, 9), 0, 249},
      {"centre 250 nine black t=249", 250, arcOf(250, 0, 6, 9), 249, 249},
      {"threshold above every response", 0, filled(255), 300, 300},
  };
  for (const ScoreCase& c : cases) {
    const Patch patch(c.centre, c.ring);
    EXPECT_EQ(cornerScore(patch.centre(), patch.offsets(), c.threshold), c.expected) << c.name;
    EXPECT_EQ(ringScore(c.centre, c.ring, c.threshold), c.expected) << c.name << " (oracle)";
  }
}

// Rings with long arcs of brighter or darker pixels at random spread, so that
// corners, near-corners and broken arcs all occur often.
Ring randomRing(std::mt19937& rng, int centre) {
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<int> any(0, 255);
  Ring r;
  switch (kind(rng)) {
    case 0:
      for (int& v : r) v = any(rng);
      break;
    default: {
      std::uniform_int_distribution<int> spread(0, 60);
      for (int& v : r) v = std::clamp(centre + spread(rng) - 30, 0, 255);
      const int start = std::uniform_int_distribution<int>(0, 15)(rng);
      const int length = std::uniform_int_distribution<int>(7, 12)(rng);
      const int sign = any(rng) < 128 ? 1 : -1;
      std::uniform_int_distribution<int> step(0, 120);
      for (int i = 0; i < length; ++i) r[(start + i) % 16] = std::clamp(centre + sign * step(rng), 0, 255);
      break;
    }
  }
  return r;
}

TEST(FastScoreTest, RandomNeighbourhoodsMatchTheDefinitions) {
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> any(0, 255);
  int corners = 0;
  for (int n = 0; n < 4000; ++n) {
    const int centre = any(rng);
    const Ring ring = randomRing(rng, centre);
    const Patch patch(centre, ring, n % 2 ? 7 : 31);
    const long m = ringResponse(centre, ring);
    ASSERT_EQ(cornerResponse(patch.centre(), patch.offsets()), m) << "case " << n;
    for (std::uint32_t t : {0u, 1u, 20u, static_cast<std::uint32_t>(any(rng)), 254u, 255u}) {
      const std::int32_t score = cornerScore(patch.centre(), patch.offsets(), t);
      ASSERT_EQ(score, ringScore(centre, ring, t)) << "case " << n << " t " << t;
      ASSERT_EQ(score, std::max<long>(t, m - 1)) << "case " << n << " t " << t;
      if (ringIsCorner(centre, ring, t)) ++corners;
    }
  }
  EXPECT_GT(corners, 2000);  // the generator must actually produce corners
}

TEST(FastScoreTest, CornerScoresRescoresTheListInPlace) {
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  GrayImage parent(Size(90, 70));
  for (std::int32_t y = 0; y < parent.mHeight; ++y) {
    for (std::int32_t x = 0; x < parent.mWidth; ++x) parent.at(x, y)[0] = static_cast<std::uint8_t>(rng() & 0xFF);
  }
  const GrayImage view = parent.subImage(5, 4, Size(61, 50));  // pitch larger than width
  ASSERT_FALSE(view.isEmpty());

  std::vector<Corner> corners;
  for (int i = 0; i < 300; ++i) {
    corners.emplace_back(3 + static_cast<int>(rng() % 55), 3 + static_cast<int>(rng() % 44), -7);
  }
  corners.emplace_back(3, 3, 0);
  corners.emplace_back(57, 46, 0);  // width - 4, height - 4
  const std::vector<Corner> before = corners;
  cornerScores(view, corners, 12);
  ASSERT_EQ(corners.size(), before.size());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Corner& c = before[i];
    Ring ring;
    for (int k = 0; k < 16; ++k) ring[k] = view.at(c.x + kRingDx[k], c.y + kRingDy[k])[0];
    EXPECT_EQ(corners[i].x, c.x);
    EXPECT_EQ(corners[i].y, c.y);
    EXPECT_EQ(corners[i].score, ringScore(view.at(c.x, c.y)[0], ring, 12)) << i;
  }

  std::vector<Corner> none;
  cornerScores(view, none, 12);
  EXPECT_TRUE(none.empty());
}

TEST(FastScoreTest, FlatGroundScoresTheThreshold) {
  const GrayImage flat = GrayImage::createFilled(Size(20, 20), GrayPixel{{77}});
  std::vector<Corner> corners = {{3, 3, 100}, {10, 9, -1}, {16, 16, 5}};
  cornerScores(flat, corners, 17);
  for (const Corner& c : corners) EXPECT_EQ(c.score, 17);
}

TEST(FastScoreTest, PositionsWhoseCircleLeavesTheImageScoreAsNoCorner) {
  // Bright dots on black would be strong corners if their circles were read;
  // positions too close to the edge must not be read, and count as no corner.
  GrayImage image(Size(12, 12));
  std::vector<Corner> corners = {{2, 5, 0}, {5, 2, 0}, {9, 5, 0}, {5, 9, 0}, {-1, 5, 0}, {5, 100, 0}};
  for (const Corner& c : corners) {
    if (c.x >= 0 && c.x < 12 && c.y >= 0 && c.y < 12) image.at(c.x, c.y)[0] = 255;
  }
  cornerScores(image, corners, 9);
  for (const Corner& c : corners) EXPECT_EQ(c.score, 9) << c.x << "," << c.y;
  std::vector<Corner> onEmpty = {{3, 3, 0}};
  cornerScores(GrayImage(), onEmpty, 4);
  EXPECT_EQ(onEmpty[0].score, 4);
}

}  // namespace
}  // namespace ZELKVision
