// Heat-map core and generator: stamp, clipping, rendering, the vector kernel
// against its scalar twin, the stamping loop against a plain reference, and
// the blended overlay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Image/Image.h"
#include "ObjectTracker/Trainer/Image/HeatmapCore.h"
#include "ObjectTracker/Trainer/Image/HeatmapGenerator.h"
#include "support/TestSeed.h"

namespace {

using namespace ZELKSDK;
using ZELKVision::GrayImage;
using ZELKVision::Point2i;
using ZELKVision::RGBImage;
using ZELKVision::Size;

// Stamps small kernels onto float grids and compares the cells and the running maximum, bit for
// bit, with a plain reference loop. ReferenceGrid does the slow stamping and expectSameGrid
// compares it with a Heatmap; referenceIndex and kTable then predict the colour a renderer must
// pick for a cell. The core tests cover stamping, both kernel twins and rendering. The generator
// tests replay a seed through referenceOffsets and follow the points through grid, colours and
// blended overlay. Grids and colour schemes from the create calls are held in smart pointers that
// release them through the matching freeHeatmap overload.
struct HeatmapFree {
  void operator()(Heatmap* p) const { freeHeatmap(p); }
  void operator()(HeatmapColorScheme* p) const { freeHeatmap(p); }
};
using HeatmapPtr = std::unique_ptr<Heatmap, HeatmapFree>;
using SchemePtr = std::unique_ptr<HeatmapColorScheme, HeatmapFree>;

// The seed is printed before it is used, so the log of a failed run holds the number needed to
// repeat it.
std::uint32_t printedSeed(const char* what) {
  const std::uint32_t seed = ZELKTest::testSeed();
  std::printf("%s seed %u\n", what, seed);
  return seed;
}

// The cone written out from its definition.
float coneCell(int i, int j) {
  // The centre is cell (4, 4) and the value falls by 0.2 per cell of distance. Cell (2, 0) lies
  // sqrt(20) = 4.472 away and gets 0.1056; corner (0, 0) lies 5.657 away, would be negative and is
  // raised to 0. The sum is done in double and rounded once to float, which the exact comparison
  // with the built-in stamp depends on.
  const double d = std::sqrt(static_cast<double>((i - 4) * (i - 4) + (j - 4) * (j - 4)));
  return static_cast<float>(std::max(0.0, 1.0 - d / 5.0));
}

// Plain reference of one stamp: every stamp cell whose grid cell lies on the
// grid, row by row, tracking the maximum as it goes.
struct ReferenceGrid {
  std::uint32_t w, h;
  std::vector<float> cells;
  // Starts at 0, like a new heat map, so a grid that receives only negative sums keeps a maximum
  // of 0.
  float max = 0.0f;
  ReferenceGrid(std::uint32_t width, std::uint32_t height) : w(width), h(height), cells(std::size_t(width) * height) {}

  // The coordinates are signed and 64 bits wide, so x - sw / 2 can go below zero without wrapping,
  // and an unsigned 0xFFFFFFFF stays a huge positive value that fails the range test.
  void stamp(std::int64_t x, std::int64_t y, const float* s, int sw, int sh) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;  // centre off the grid: dropped whole
    for (int j = 0; j < sh; ++j) {
      for (int i = 0; i < sw; ++i) {
        const std::int64_t gx = x - sw / 2 + i;
        const std::int64_t gy = y - sh / 2 + j;
        // A centre on the grid does not put the whole stamp on it, so cells are clipped one by
        // one.
        if (gx < 0 || gy < 0 || gx >= w || gy >= h) continue;
        float& c = cells[std::size_t(gy) * w + std::size_t(gx)];
        c = c + s[j * sw + i];
        // A comparison with NaN is false, so a NaN cell leaves the maximum alone. The maximum is
        // not lowered when a later negative stamp reduces the cell that set it.
        if (c > max) max = c;
      }
    }
  }
  void cone(std::int64_t x, std::int64_t y) {
    static float s[81];
    for (int j = 0; j < 9; ++j)
      for (int i = 0; i < 9; ++i) s[j * 9 + i] = coneCell(i, j);
    stamp(x, y, s, 9, 9);
  }
};

// The comparison is by bytes because == would treat -0 and +0 as equal and a NaN as different from
// itself. A failed ASSERT leaves only this function, so the calling test carries on.
void expectSameGrid(const ReferenceGrid& ref, const Heatmap& hm) {
  ASSERT_EQ(ref.w, hm.mWidth);
  ASSERT_EQ(ref.h, hm.mHeight);
  for (std::uint32_t y = 0; y < ref.h; ++y) {
    for (std::uint32_t x = 0; x < ref.w; ++x) {
      const float a = ref.cells[std::size_t(y) * ref.w + x];
      const float b = hm.mBuffer[std::size_t(y) * ref.w + x];
      ASSERT_EQ(0, std::memcmp(&a, &b, sizeof(float))) << "cell (" << x << ", " << y << ") " << a << " vs " << b;
    }
  }
  EXPECT_EQ(0, std::memcmp(&ref.max, &hm.mMax, sizeof(float))) << ref.max << " vs " << hm.mMax;
}

// Index 0 is the colour of an empty cell and index 16 that of the maximum. Entries 0 and 1 are
// equal, so a check by colour cannot tell these two indices apart.
const HeatmapColor kTable[17] = {
    {215, 60, 81, 255},  {215, 60, 81, 255},  {243, 111, 68, 255}, {253, 176, 94, 255}, {254, 224, 144, 255},
    {250, 255, 164, 255}, {230, 245, 150, 255}, {175, 220, 163, 255}, {102, 194, 165, 255}, {53, 135, 187, 255},
    {43, 112, 199, 255},  {33, 92, 209, 255},  {23, 62, 219, 255},  {13, 42, 229, 255},  {8, 32, 239, 255},
    {5, 22, 249, 255},    {3, 12, 255, 255}};

bool sameColor(const HeatmapColor& a, const HeatmapColor& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// ---- core -------------------------------------------------------------------

TEST(HeatmapCore, BuiltInStampIsTheCone) {
  const HeatmapStamp& s = defaultHeatmapStamp();
  ASSERT_EQ(9u, s.mWidth);
  ASSERT_EQ(9u, s.mHeight);
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(coneCell(i, j), s.mBuffer[j * 9 + i]) << i << ", " << j;
  // These rows are typed in as numbers, so they also guard coneCell, which the loop above relies
  // on. In the first row the columns 2 and 3 lie sqrt(20) and sqrt(17) from the centre, which
  // gives 0.1056 and 0.1754; column 1 lies exactly 5 away and gives 0.
  const float middle[9] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f};
  const float first[9] = {0, 0, 0.105573f, 0.175379f, 0.2f, 0.175379f, 0.105573f, 0, 0};
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(middle[i], s.mBuffer[4 * 9 + i], 1e-6);
    EXPECT_NEAR(first[i], s.mBuffer[i], 1e-6);
    EXPECT_NEAR(first[i], s.mBuffer[8 * 9 + i], 1e-6);
    EXPECT_NEAR(first[i], s.mBuffer[i * 9], 1e-6);  // symmetric: first column
  }
  EXPECT_EQ(1.0f, s.mBuffer[40]);
}

TEST(HeatmapCore, BuiltInColorTable) {
  const HeatmapColor* c = defaultHeatmapColors();
  // The count is asserted first because the loop reads 17 entries through a bare pointer.
  ASSERT_EQ(17u, kHeatmapColorCount);
  for (int k = 0; k < 17; ++k) EXPECT_TRUE(sameColor(kTable[k], c[k])) << "colour " << k;
}

TEST(HeatmapCore, CreateIsZeroedAndRefusesWrappingSizes) {
  HeatmapPtr hm(createHeatmap(13, 7));
  ASSERT_TRUE(hm);
  EXPECT_EQ(13u, hm->mWidth);
  EXPECT_EQ(7u, hm->mHeight);
  EXPECT_EQ(0.0f, hm->mMax);
  for (int i = 0; i < 13 * 7; ++i) EXPECT_EQ(0.0f, hm->mBuffer[i]);
  // 65536 * 65536 wraps to 0 in 32 bits: such a grid would have no cells to stamp into.
  EXPECT_EQ(nullptr, createHeatmap(65536, 65536));
  // This product wraps to 0xFFFFFFFE rather than 0, so a check for a zero cell count alone would
  // let it pass.
  EXPECT_EQ(nullptr, createHeatmap(0xFFFFFFFFu, 2));
  // Freeing null must be accepted. The cast is needed because freeHeatmap is overloaded for grids
  // and colour schemes, and a plain nullptr would be ambiguous.
  freeHeatmap(static_cast<Heatmap*>(nullptr));
}

TEST(HeatmapCore, ColorSchemeHoldsACopy) {
  HeatmapColor colours[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  SchemePtr s(createHeatmapColorScheme(colours, 3));
  ASSERT_TRUE(s);
  ASSERT_EQ(3u, s->mCount);
  EXPECT_NE(colours, s->mColors);
  // The caller's array changes after the scheme was made; the scheme must still show the old 5.
  colours[1].r = 99;
  EXPECT_EQ(5, s->mColors[1].r);
  EXPECT_EQ(12, s->mColors[2].a);
}

// Single stamps at the edges, corners, beyond and in the middle, on grids
// smaller and larger than the stamp, against the cell-by-cell reference.
TEST(HeatmapCore, ClippingMatchesReference) {
  struct Case {
    std::uint32_t w, h, x, y;
  };
  // On the 20 by 15 grid, (4, 4) and (15, 10) are the outermost places where the whole stamp fits,
  // since 15 + 4 = 19 and 10 + 4 = 14, while (3, 3) and (16, 11) lose one row and one column. (20,
  // 5) and (5, 15) are one past the edge. The huge values are -1 and -4 in 32-bit arithmetic, so a
  // sum that wraps would land back on the grid. The remaining grids are as small as the stamp or
  // smaller in at least one direction.
  const Case cases[] = {
      {20, 15, 0, 0},   {20, 15, 19, 14}, {20, 15, 19, 0},   {20, 15, 0, 14},   {20, 15, 10, 7},
      {20, 15, 4, 4},   {20, 15, 15, 10}, {20, 15, 16, 11},  {20, 15, 3, 3},    {20, 15, 20, 5},
      {20, 15, 5, 15},  {20, 15, 0xFFFFFFFFu, 3}, {20, 15, 3, 0xFFFFFFFCu}, {1, 1, 0, 0},     {3, 2, 1, 1},
      {9, 9, 4, 4},     {9, 9, 0, 8},     {1, 30, 0, 12},    {30, 1, 29, 0},    {5, 40, 2, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at (" << c.x << ", " << c.y << ")");
    HeatmapPtr a(createHeatmap(c.w, c.h));
    HeatmapPtr b(createHeatmap(c.w, c.h));
    ASSERT_TRUE(a && b);
    ReferenceGrid ref(c.w, c.h);
    ref.cone(c.x, c.y);
    // The first grid goes through the call with the built-in stamp, the second passes the same
    // stamp explicitly, and both must match the one reference.
    addHeatmapPoint(a.get(), c.x, c.y);
    addHeatmapPointWithStamp(b.get(), c.x, c.y, defaultHeatmapStamp());
    expectSameGrid(ref, *a);
    expectSameGrid(ref, *b);
  }
}

TEST(HeatmapCore, CornerStampsTouchOnlyTheirQuarter) {
  HeatmapPtr hm(createHeatmap(20, 15));
  addHeatmapPoint(hm.get(), 0, 0);
  // The peak lands on the corner cell, so grid cell (x, y) receives stamp cell (x + 4, y + 4) and
  // the other three quarters of the stamp fall away.
  EXPECT_EQ(1.0f, hm->mBuffer[0]);
  EXPECT_EQ(1.0f, hm->mMax);
  for (std::uint32_t y = 0; y < 15; ++y)
    for (std::uint32_t x = 0; x < 20; ++x)
      EXPECT_EQ(x <= 4 && y <= 4 ? coneCell(int(x) + 4, int(y) + 4) : 0.0f, hm->mBuffer[y * 20 + x]);

  HeatmapPtr far(createHeatmap(20, 15));
  addHeatmapPoint(far.get(), 19, 14);
  for (std::uint32_t y = 0; y < 15; ++y)
    for (std::uint32_t x = 0; x < 20; ++x)
      EXPECT_EQ(x >= 15 && y >= 10 ? coneCell(int(x) - 15, int(y) - 10) : 0.0f, far->mBuffer[y * 20 + x]);

  // Both centres are one past the edge. Their stamps would reach back over the grid, but a stamp
  // whose centre is outside is dropped whole.
  addHeatmapPoint(far.get(), 20, 3);
  addHeatmapPoint(far.get(), 3, 15);
  EXPECT_EQ(1.0f, far->mMax);
}

// A stamp of another odd size with negative cells: max is the largest value
// ever reached, not the final largest cell.
TEST(HeatmapCore, OwnStampAndRunningMax) {
  const float s[15] = {0.5f, -1.0f, 0.25f, 2.0f, 3.0f, -2.0f, 1.5f, 0.0f, -0.5f, 1.0f, -3.0f, 0.75f, 2.5f, 1.25f, -4.0f};
  // Three columns by five rows, so the centre is column 1 of row 2, found by halving the odd sizes
  // and rounding down.
  const HeatmapStamp stamp{s, 3, 5};
  // The four corners clip the stamp on different sides, and (3, 2) comes twice so that sums build
  // up on the same cells.
  const std::uint32_t pos[][2] = {{0, 0}, {1, 2}, {6, 4}, {6, 0}, {0, 4}, {3, 2}, {3, 2}};
  HeatmapPtr hm(createHeatmap(7, 5));
  ReferenceGrid ref(7, 5);
  for (auto& p : pos) {
    addHeatmapPointWithStamp(hm.get(), p[0], p[1], stamp);
    ref.stamp(p[0], p[1], s, 3, 5);
  }
  expectSameGrid(ref, *hm);

  const float up = 5.0f, down = -4.0f;
  HeatmapPtr one(createHeatmap(2, 2));
  addHeatmapPointWithStamp(one.get(), 1, 1, HeatmapStamp{&up, 1, 1});
  addHeatmapPointWithStamp(one.get(), 1, 1, HeatmapStamp{&down, 1, 1});
  // Cell (1, 1) of a 2 by 2 grid is index 3. It holds 0 + 5 - 4 = 1 at the end, while the maximum
  // keeps the 5 reached in between.
  EXPECT_EQ(1.0f, one->mBuffer[3]);
  EXPECT_EQ(5.0f, one->mMax);
}

TEST(HeatmapCore, VectorKernelMatchesScalarBitForBit) {
  const std::uint32_t seed = printedSeed("stamp kernel");
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  std::uniform_int_distribution<int> pitchPick(9, 40);
  for (int round = 0; round < 200; ++round) {
    // At pitch 9 the stamp rows follow each other directly; a larger pitch leaves cells between
    // them that neither kernel may change. The byte comparison covers the whole buffer, so a stray
    // write into these gaps shows up as well.
    const std::size_t pitch = std::size_t(pitchPick(rng));
    // The last stamp row ends exactly at the end of the allocation.
    const std::size_t n = 8 * pitch + 9;
    // Kinds of round: the cone, random values, all values at or below zero
    // with one -0 + -0 cell (max must stay +0), and NaN cells (max must skip them).
    const int kind = round % 4;
    std::vector<float> stamp(81);
    for (int k = 0; k < 81; ++k) stamp[k] = kind == 0 ? coneCell(k % 9, k / 9) : value(rng);
    std::unique_ptr<float[]> a(new float[n]);
    std::unique_ptr<float[]> b(new float[n]);
    for (std::size_t i = 0; i < n; ++i) a[i] = b[i] = value(rng);
    // Kind 1 begins with a random maximum that may be negative, which checks that the kernels
    // continue from the value passed in and do not restart at 0.
    float maxA = kind == 1 ? value(rng) : 0.0f;
    if (kind == 2) {
      for (float& v : stamp) v = -std::fabs(v);
      for (std::size_t i = 0; i < n; ++i) a[i] = b[i] = -std::fabs(a[i]);
      // The sum of two negative zeros is -0, which is not greater than the starting +0, so the
      // scalar comparison keeps +0. A vector maximum that returns its second operand on a tie can
      // give -0 instead, and only the byte comparison tells them apart.
      stamp[5] = -0.0f;
      a[5] = b[5] = -0.0f;
    }
    if (kind == 3) {
      // The NaNs sit in rows 1 and 8. Columns 2 and 3 fall among the first eight floats, the width
      // of one AVX register, and column 8 falls outside them.
      a[pitch + 3] = b[pitch + 3] = NAN;
      a[8 * pitch + 2] = b[8 * pitch + 2] = NAN;
      a[8 * pitch + 8] = b[8 * pitch + 8] = NAN;
    }
    float maxB = maxA;
    // Repeating the stamp on the same buffers carries sums and maximum from one call into the
    // next, so an early difference is not lost.
    for (int rep = 0; rep < 3; ++rep) {
      scalar::addStamp9x9(a.get(), pitch, stamp.data(), &maxA);
      avx2::addStamp9x9(b.get(), pitch, stamp.data(), &maxB);
    }
    ASSERT_EQ(0, std::memcmp(a.get(), b.get(), n * sizeof(float))) << "round " << round << " pitch " << pitch;
    ASSERT_EQ(0, std::memcmp(&maxA, &maxB, sizeof(float))) << "round " << round << ": " << maxA << " vs " << maxB;
  }
}

// Clouds of stamps as the generator places them, on and around a small grid,
// against the reference stamp by stamp: same bits in every cell and in max,
// for the public call and for both kernel twins.  The second round uses a
// stamp with negative cells on a grid seeded with negative values and NaNs.
TEST(HeatmapCore, PointCloudMatchesReference) {
  const std::uint32_t seed = printedSeed("point cloud");
  std::mt19937 rng(seed);
  std::normal_distribution<double> nd(0.0, 10.0);
  std::vector<std::int32_t> dx(300), dy(300);
  for (int k = 0; k < 300; ++k) {
    // The cast cuts towards zero, so 2.7 becomes 2 and -2.7 becomes -2.
    dx[k] = static_cast<std::int32_t>(nd(rng));
    dy[k] = static_cast<std::int32_t>(nd(rng));
  }
  const std::uint32_t w = 97, h = 61;
  std::uniform_int_distribution<int> px(-20, int(w) + 20), py(-20, int(h) + 20);
  std::uniform_real_distribution<float> value(-1.0f, 0.5f);
  // The point (w, 3) lies just outside the grid, yet some of its offsets can lead back inside. The
  // centre to test is therefore the point plus its offset, not the point itself.
  std::vector<Point2i> points = {Point2i(0, 0), Point2i(int(w) - 1, int(h) - 1), Point2i(int(w), 3)};
  for (int p = 0; p < 60; ++p) points.emplace_back(px(rng), py(rng));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "built-in stamp" : "negative stamp");
    std::vector<float> stamp(81);
    for (int k = 0; k < 81; ++k) stamp[k] = round == 0 ? coneCell(k % 9, k / 9) : value(rng);
    ReferenceGrid ref(w, h);
    if (round == 1) {
      for (float& c : ref.cells) c = value(rng);
      ref.cells[5 * w + 40] = NAN;
      ref.cells[30 * w + 7] = NAN;
    }
    HeatmapPtr api(createHeatmap(w, h));
    // The reference, the public grid and both kernel grids must start from the same cells, so the
    // copies are made after the second round has put in its values and NaNs.
    std::vector<float> sc(ref.cells), vc(ref.cells);
    std::memcpy(api->mBuffer, ref.cells.data(), ref.cells.size() * sizeof(float));
    float sMax = 0.0f, vMax = 0.0f;
    for (const Point2i& p : points) {
      // This call takes no stamp, so it can match the reference only in the round that uses the
      // built-in one.
      if (round == 0) addHeatmapPointCloud(api.get(), p.x, p.y, dx.data(), dy.data(), dx.size());
      scalar::addStampCloud9x9(sc.data(), w, h, stamp.data(), p.x, p.y, dx.data(), dy.data(), dx.size(), &sMax);
      avx2::addStampCloud9x9(vc.data(), w, h, stamp.data(), p.x, p.y, dx.data(), dy.data(), dx.size(), &vMax);
      // The reference adds the stamps in the same order, point by point and offset by offset.
      // Float addition depends on order, so another order could change the last bits. The maximum
      // starts at 0 and sees only the cells that are stamped, not the values the grid was seeded
      // with.
      for (int k = 0; k < 300; ++k) ref.stamp(std::int64_t(p.x) + dx[k], std::int64_t(p.y) + dy[k], stamp.data(), 9, 9);
    }
    if (round == 0) expectSameGrid(ref, *api);
    // These two only borrow the vectors' memory to suit expectSameGrid, so they are plain objects
    // and must not be given to HeatmapPtr.
    const Heatmap s{sc.data(), sMax, w, h};
    const Heatmap v{vc.data(), vMax, w, h};
    expectSameGrid(ref, s);
    expectSameGrid(ref, v);
  }
}

// One stamp on a 9 x 9 grid with a NaN cell and a single peak, for every pair
// of positions: the NaN must never hide the peak from max, whatever lane or
// row either falls on.
TEST(HeatmapCore, NaNNeverHidesTheMaximum) {
  for (int nanAt = 0; nanAt < 81; ++nanAt) {
    for (int peakAt = 0; peakAt < 81; ++peakAt) {
      if (peakAt == nanAt) continue;
      float stamp[81] = {};
      // A centre at (4, 4) lays the 9 by 9 stamp exactly over the grid, so peakAt is both a stamp
      // index and a grid index. The other stamp cells add 0, which leaves the NaN in place and
      // makes 100 the one possible maximum.
      stamp[peakAt] = 100.0f;
      std::vector<float> a(81, 0.0f), b(81, 0.0f), c(81, 0.0f);
      a[nanAt] = b[nanAt] = c[nanAt] = NAN;
      float ma = 0.0f, mb = 0.0f, mc = 0.0f;
      const std::int32_t zero = 0;
      scalar::addStampCloud9x9(a.data(), 9, 9, stamp, 4, 4, &zero, &zero, 1, &ma);
      avx2::addStampCloud9x9(b.data(), 9, 9, stamp, 4, 4, &zero, &zero, 1, &mb);
      avx2::addStamp9x9(c.data(), 9, stamp, &mc);
      ASSERT_EQ(100.0f, ma) << nanAt << " " << peakAt;
      ASSERT_EQ(100.0f, mb) << nanAt << " " << peakAt;
      ASSERT_EQ(100.0f, mc) << nanAt << " " << peakAt;
    }
  }
}

// The renderer written out in the test: min, divide, scale, +0.5, truncate.
std::size_t referenceIndex(float cell, float max, std::uint64_t count) {
  // An empty grid has maximum 0; using 1 instead avoids dividing 0 by 0.
  const float s = max > 0.0f ? max : 1.0f;
  const float v = std::min(s, cell) / s;
  // Adding 0.5 before the cut rounds to the nearest index: a cell of 0.8 with maximum 1 and 17
  // colours gives 12.8 + 0.5 = 13.3, so 13. Cells passed in should not be below zero, because a
  // float that cuts to a negative number has no defined unsigned value.
  return static_cast<std::size_t>(v * static_cast<float>(count - 1) + 0.5f);
}

TEST(HeatmapCore, RenderIndices) {
  SchemePtr scheme(createHeatmapColorScheme(kTable, 17));
  HeatmapPtr hm(createHeatmap(11, 9));
  std::vector<HeatmapColor> out(99);
  // An empty grid: saturation 1, every pixel colour 0.
  ASSERT_EQ(out.data(), renderHeatmap(hm.get(), scheme.get(), out.data()));
  for (const HeatmapColor& c : out) EXPECT_TRUE(sameColor(kTable[0], c));

  addHeatmapPoint(hm.get(), 5, 4);
  addHeatmapPoint(hm.get(), 5, 4);
  EXPECT_EQ(2.0f, hm->mMax);
  ASSERT_EQ(out.data(), renderHeatmap(hm.get(), scheme.get(), out.data()));
  EXPECT_TRUE(sameColor(kTable[16], out[4 * 11 + 5]));
  // Cells of 0.2 (0.1 of the maximum) are at index 2; a cell of half the maximum at index 8.
  hm->mBuffer[0] = 0.2f;
  // Writing into the buffer directly leaves mMax at 2, so 1.0 really is half of the maximum. Both
  // cells lie in the top row, where the two stamps added nothing.
  hm->mBuffer[1] = 1.0f;
  renderHeatmap(hm.get(), scheme.get(), out.data());
  EXPECT_TRUE(sameColor(kTable[2], out[0]));
  EXPECT_TRUE(sameColor(kTable[8], out[1]));
  for (std::size_t i = 0; i < out.size(); ++i)
    EXPECT_TRUE(sameColor(kTable[referenceIndex(hm->mBuffer[i], hm->mMax, 17)], out[i])) << i;
}

TEST(HeatmapCore, RenderRandomGridsAgainstReference) {
  const std::uint32_t seed = printedSeed("render");
  std::mt19937 rng(seed);
  HeatmapColor colours[5] = {{1, 0, 0, 9}, {2, 0, 0, 9}, {3, 0, 0, 9}, {4, 0, 0, 9}, {5, 0, 0, 9}};
  // With a single colour the scale count - 1 is 0, so every cell must come out at index 0.
  for (std::uint64_t count : {std::uint64_t(17), std::uint64_t(5), std::uint64_t(1)}) {
    SchemePtr scheme(createHeatmapColorScheme(count == 17 ? kTable : colours, count));
    HeatmapPtr hm(createHeatmap(31, 17));
    std::uniform_int_distribution<int> x(0, 40), y(0, 25);
    // The positions run up to 40 and 25 on a 31 by 17 grid, so some of the points are outside and
    // must be dropped.
    for (int k = 0; k < 40; ++k) addHeatmapPoint(hm.get(), std::uint32_t(x(rng)), std::uint32_t(y(rng)));
    // Without a buffer the renderer allocates one, which has to be given back through
    // freeHeatmapRender.
    HeatmapColor* out = renderHeatmap(hm.get(), scheme.get(), nullptr);
    ASSERT_NE(nullptr, out);
    for (std::size_t i = 0; i < 31 * 17; ++i) {
      const std::size_t idx = referenceIndex(hm->mBuffer[i], hm->mMax, count);
      ASSERT_TRUE(sameColor(scheme->mColors[idx], out[i])) << "count " << count << " cell " << i;
    }
    freeHeatmapRender(out);
  }
}

TEST(HeatmapCore, RenderStaysInsideTheTable) {
  SchemePtr scheme(createHeatmapColorScheme(kTable, 17));
  HeatmapPtr hm(createHeatmap(4, 1));
  hm->mBuffer[0] = -5.0f;
  hm->mBuffer[1] = NAN;
  hm->mBuffer[2] = INFINITY;
  hm->mBuffer[3] = 1.0f;
  hm->mMax = 1.0f;
  HeatmapColor out[4];
  ASSERT_EQ(out, renderHeatmap(hm.get(), scheme.get(), out));
  // The negative cell takes the first colour and infinity saturates to the last. For the NaN cell
  // no colour is demanded; it is there to show that the call still returns normally.
  EXPECT_TRUE(sameColor(kTable[0], out[0]));
  EXPECT_TRUE(sameColor(kTable[16], out[2]));
  EXPECT_TRUE(sameColor(kTable[16], out[3]));
  SchemePtr none(createHeatmapColorScheme(kTable, 0));
  ASSERT_TRUE(none);
  // A scheme without colours can be created, but rendering with it returns null even though a
  // buffer was passed.
  EXPECT_EQ(nullptr, renderHeatmap(hm.get(), none.get(), out));
  // Height 0: the given buffer comes back untouched.
  HeatmapPtr flat(createHeatmap(5, 0));
  ASSERT_TRUE(flat);
  out[0] = HeatmapColor{7, 7, 7, 7};
  EXPECT_EQ(out, renderHeatmap(flat.get(), scheme.get(), out));
  EXPECT_TRUE(sameColor(HeatmapColor{7, 7, 7, 7}, out[0]));
}

// ---- generator ----------------------------------------------------------------

std::vector<HeatmapOffset> referenceOffsets(std::uint32_t seed, double mean, double sigma, int count) {
  std::mt19937 engine(seed);
  // The two axes have separate distributions on one engine, drawn x first and then y. A normal
  // distribution may keep a spare value between calls, so sharing one, or drawing all x values
  // first, would give other numbers from the same seed.
  std::normal_distribution<double> xs(mean, sigma), ys(mean, sigma);
  std::vector<HeatmapOffset> o(count);
  for (auto& v : o) {
    v.x = xs(engine);
    v.y = ys(engine);
  }
  return o;
}

TEST(HeatmapGenerator, SeededOffsetsFollowTheEngine) {
  const std::uint32_t seed = printedSeed("offsets");
  HeatmapGenerator gen(Size(40, 30), 0.0, 10.0, 300, seed);
  const auto ref = referenceOffsets(seed, 0.0, 10.0, 300);
  ASSERT_EQ(300u, gen.offsets().size());
  for (int k = 0; k < 300; ++k) {
    EXPECT_EQ(ref[k].x, gen.offsets()[k].x) << k;
    EXPECT_EQ(ref[k].y, gen.offsets()[k].y) << k;
  }
  // Unseeded draws differ from run to run.
  const auto a = HeatmapGenerator::generateOffsets(0.0, 10.0, 300);
  const auto b = HeatmapGenerator::generateOffsets(0.0, 10.0, 300);
  ASSERT_EQ(300u, a.size());
  int same = 0;
  // Counts the pairs that agree; one that differs is enough to pass.
  for (int k = 0; k < 300; ++k) same += a[k].x == b[k].x && a[k].y == b[k].y;
  EXPECT_LT(same, 300);
  double sum = 0.0, sq = 0.0;
  for (const auto& o : a) {
    sum += o.x + o.y;
    sq += o.x * o.x + o.y * o.y;
  }
  // The mean of 600 values with sigma 10 scatters by about 0.41 and their spread by about 0.29, so
  // limits of 2 leave ample room for unseeded draws.
  EXPECT_NEAR(0.0, sum / 600.0, 2.0);
  EXPECT_NEAR(10.0, std::sqrt(sq / 600.0), 2.0);
}

// Generator with a seed against the reference: every stamp at
// p + trunc(o), the grid rendered through the table, bytes 0-2 of each colour.
TEST(HeatmapGenerator, RunMatchesReference) {
  const std::uint32_t seed = printedSeed("generator");
  const std::uint32_t w = 128, h = 96;
  // The points use a different seed from the generator, so they do not come from the same number
  // stream as its offsets.
  std::mt19937 rng(seed ^ 0x9e3779b9u);
  // Points around the top-left part, so that the far part stays untouched.
  std::uniform_int_distribution<int> px(-5, 70), py(-5, 50);
  std::vector<Point2i> points = {Point2i(0, 0), Point2i(int(w) - 1, int(h) - 1)};
  for (int k = 0; k < 25; ++k) points.emplace_back(px(rng), py(rng));

  HeatmapGenerator gen(Size(w, h), 0.0, 10.0, 300, seed);
  gen.addPoints(points);
  ASSERT_TRUE(gen.run());

  const auto offs = referenceOffsets(seed, 0.0, 10.0, 300);
  ReferenceGrid ref(w, h);
  // Stamps are added in the order of the points and, within a point, in the order of the offsets,
  // because the grids are compared bit for bit. The offsets are cut towards zero before they are
  // added to the point, so a point at 3 with offset -0.9 stays at 3.
  for (const Point2i& p : points)
    for (const auto& o : offs) ref.cone(std::int64_t(p.x) + std::int64_t(std::trunc(o.x)), std::int64_t(p.y) + std::int64_t(std::trunc(o.y)));
  ASSERT_NE(nullptr, gen.heatmap());
  expectSameGrid(ref, *gen.heatmap());

  const RGBImage& img = gen.result();
  ASSERT_EQ(int(w), img.width());
  ASSERT_EQ(int(h), img.height());
  int untouched = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const float cell = ref.cells[y * w + x];
      // The colour has four bytes and the picture three channels, so the fourth byte is left out
      // of the comparison.
      const HeatmapColor& c = kTable[referenceIndex(cell, ref.max, 17)];
      const auto& px3 = img.at(int(x), int(y));
      ASSERT_EQ(c.r, px3[0]);
      ASSERT_EQ(c.g, px3[1]);
      ASSERT_EQ(c.b, px3[2]);
      if (cell == 0.0f) {
        ++untouched;
        EXPECT_EQ(215, px3[0]);
        EXPECT_EQ(60, px3[1]);
        EXPECT_EQ(81, px3[2]);
      }
    }
  }
  // Makes sure that the branch for empty cells was really taken often, out of 128 * 96 = 12288
  // cells.
  EXPECT_GT(untouched, 1000);
}

TEST(HeatmapGenerator, NoGridMeansNoRun) {
  HeatmapGenerator gen(Size(65536, 65536), 0.0, 10.0, 300, 7u);
  // The refused grid leaves a null heat map. Points can still be added, but run reports failure
  // and the result stays empty.
  EXPECT_EQ(nullptr, gen.heatmap());
  gen.addPoint(Point2i(10, 10));
  EXPECT_FALSE(gen.run());
  EXPECT_TRUE(gen.result().isEmpty());
}

GrayImage gradientPicture(int w, int h) {
  GrayImage g(Size(w, h));
  // Neighbours differ by 7 across and 13 down, modulo 256, so a blend that read the wrong pixel
  // would give a different grey. At (119, 89) the sum 1990 leaves 198.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.at(x, y)[0] = static_cast<unsigned char>((x * 7 + y * 13) & 255);
  return g;
}

TEST(HeatmapGenerator, RefusalLeavesOutputsUntouched) {
  RGBImage heat(Size(3, 3)), over(Size(3, 3));
  // The copies share their buffers with the outputs, so still sharing after the refused calls
  // shows that neither image was replaced. The refusals cover an empty point list, an empty
  // picture and a picture of height 0.
  const RGBImage heat0 = heat, over0 = over;
  EXPECT_FALSE(generateHeatmapImages(gradientPicture(40, 30), {}, heat, over));
  EXPECT_FALSE(generateHeatmapImages(GrayImage(), {Point2i(3, 3)}, heat, over));
  EXPECT_FALSE(generateHeatmapImages(GrayImage(Size(40, 0)), {Point2i(3, 3)}, heat, over));
  EXPECT_TRUE(heat.sharesBufferWith(heat0));
  EXPECT_TRUE(over.sharesBufferWith(over0));
  EXPECT_EQ(3, heat.width());
}

// The overlay is 0.7 of the picture plus 0.3 of the heat-map in every channel,
// written out here in doubles; far from every point it shows colour 0.
TEST(HeatmapGenerator, OverlayBlendsPictureAndHeatmap) {
  const int w = 120, h = 90;
  const GrayImage pic = gradientPicture(w, h);
  const std::vector<Point2i> points = {Point2i(10, 10), Point2i(12, 14), Point2i(0, 0)};
  RGBImage heat, over;
  ASSERT_TRUE(generateHeatmapImages(pic, points, heat, over, 1234u));
  ASSERT_EQ(w, heat.width());
  ASSERT_EQ(h, over.height());
  EXPECT_FALSE(heat.sharesBufferWith(over));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        // The heat map's share is written as 1.0 - 0.7 because in doubles this is slightly more
        // than 0.3, and the cut to an integer can turn that into a difference of one.
        const double v = heat.at(x, y)[c] * (1.0 - 0.7) + pic.at(x, y)[0] * 0.7;
        const int expected = v > 255.0 ? 255 : static_cast<int>(v);
        ASSERT_EQ(expected, over.at(x, y)[c]) << x << ", " << y << " channel " << c;
      }
    }
  }
  // The far corner lies some 10 sigma from every point.
  const auto& far = heat.at(w - 1, h - 1);
  EXPECT_EQ(215, far[0]);
  EXPECT_EQ(60, far[1]);
  EXPECT_EQ(81, far[2]);
  const int g = pic.at(w - 1, h - 1)[0];
  // With g = 198 the sums are 64.5 + 138.6 = 203.1, 18 + 138.6 = 156.6 and 24.3 + 138.6 = 162.9,
  // which are cut to 203, 156 and 162.
  EXPECT_EQ(static_cast<int>(215 * (1.0 - 0.7) + g * 0.7), over.at(w - 1, h - 1)[0]);
  EXPECT_EQ(static_cast<int>(60 * (1.0 - 0.7) + g * 0.7), over.at(w - 1, h - 1)[1]);
  EXPECT_EQ(static_cast<int>(81 * (1.0 - 0.7) + g * 0.7), over.at(w - 1, h - 1)[2]);
}

TEST(HeatmapGenerator, RunsDifferButKeepTheirShape) {
  const GrayImage pic = gradientPicture(160, 120);
  std::vector<Point2i> points;
  // The points form a 5 by 4 block from (40, 50) to (52, 62), so (46, 56) is its middle and the
  // two checked corners lie several sigma away.
  for (int k = 0; k < 20; ++k) points.emplace_back(40 + (k % 5) * 3, 50 + (k / 5) * 4);
  RGBImage h1, o1, h2, o2, h3, o3;
  ASSERT_TRUE(generateHeatmapImages(pic, points, h1, o1));
  ASSERT_TRUE(generateHeatmapImages(pic, points, h2, o2));
  ASSERT_TRUE(generateHeatmapImages(pic, points, h3, o3));
  const std::size_t bytes = std::size_t(160) * 120 * 3;
  // Each pair of unseeded runs differs (three runs, so one unlucky seed pair cannot pass silently).
  EXPECT_NE(0, std::memcmp(h1.data(), h2.data(), bytes));
  EXPECT_NE(0, std::memcmp(h2.data(), h3.data(), bytes));
  // Same shape: both are hot around the points and cold far away.
  for (const RGBImage* img : {&h1, &h2}) {
    // In the table a first channel of 215 belongs to entries 0 and 1 alone, so this accepts cold
    // cells, and the opposite check in the middle demands index 2 or higher.
    EXPECT_EQ(215, img->at(159, 0)[0]);
    EXPECT_EQ(215, img->at(0, 119)[0]);
    EXPECT_NE(215, img->at(46, 56)[0]);
  }
  // A fixed seed repeats the run.
  RGBImage s1, t1, s2, t2;
  ASSERT_TRUE(generateHeatmapImages(pic, points, s1, t1, 99u));
  ASSERT_TRUE(generateHeatmapImages(pic, points, s2, t2, 99u));
  // The byte count assumes three bytes per pixel with rows packed without gaps. The same seed must
  // repeat both the heat map and the overlay.
  EXPECT_EQ(0, std::memcmp(s1.data(), s2.data(), bytes));
  EXPECT_EQ(0, std::memcmp(t1.data(), t2.data(), bytes));
}

}  // namespace
