// Tests of the FastCornerDetector core: configuration, grid layout, cell
// views, the adaptive threshold passes of one cell and the parallel loop.
#include "Feature/FastCornerDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include <omp.h>

#include "Image/ImagePyramid.h"
#include "support/TestSeed.h"

namespace ZELKVision {
namespace {

// Each pixel gets the same value, so a ring never differs from its centre. No corner arises at any
// threshold from 0 up until a test paints pixels on top.
GrayImage flatImage(int width, int height, std::uint8_t value) {
  return GrayImage::createFilled(Size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)),
                                 GrayPixel{{value}});
}

// A natural-looking grey picture: smooth waves, blobs and grain.
GrayImage naturalImage(int width, int height, std::mt19937& rng) {
  GrayImage image(Size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)));
  std::uniform_int_distribution<int> grain(-6, 6);
  std::uniform_real_distribution<double> phase(0.0, 6.0);
  // Two declarators run left to right, so p takes the first draw and q the second. A given seed
  // therefore yields the same picture on each run with the same library.
  const double p = phase(rng), q = phase(rng);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double v = 120 + 70 * std::sin(0.07 * x + p) * std::cos(0.05 * y + q);
      v += 45 * std::sin(0.23 * x * std::cos(0.013 * y)) + 30 * (((x / 23) + (y / 19)) % 2) + grain(rng);
      // The sum can leave the byte range: at most 120 + 70 + 45 + 30 + 6 = 271 and at least 120 -
      // 70 - 45 - 6 = -1. Without the clamp, converting such a double to a byte would be
      // undefined.
      image.at(x, y)[0] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
    }
  }
  return image;
}

// Per-cell lists compared by content: the order among equal scores is free.
std::vector<Corner> canonical(std::vector<Corner> list) {
  // Score is swapped between the two tuples, so it sorts downwards while y and x sort upwards. A
  // corner of score 40 comes first. Of two with score 30, the one at y = 2 precedes the one at y =
  // 4, whatever their x.
  std::sort(list.begin(), list.end(), [](const Corner& a, const Corner& b) {
    return std::tie(b.score, a.y, a.x) < std::tie(a.score, b.y, b.x);
  });
  return list;
}

// Equal neighbours pass, as ties may stand in either order. Starting at 1 means empty and
// one-entry lists pass without an index below zero.
bool nonIncreasing(const std::vector<Corner>& list) {
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (list[i - 1].score < list[i].score) return false;
  }
  return true;
}

// Other tests build on these defaults without setting them: 4 x 3 gives the 12 cells they expect,
// and 2000 features over 12 cells give 166 per cell. Changing a default therefore means
// recomputing the expected numbers further down.
TEST(FastCornerDetectorTest, NewDetectorHoldsTheDefaults) {
  const FastCornerDetector detector;
  const FastCornerDetectorConfig& c = detector.mConfig;
  EXPECT_FALSE(c.unusedFlag);
  EXPECT_TRUE(c.computeDescriptors);
  EXPECT_TRUE(c.adaptiveThreshold);
  EXPECT_TRUE(c.precomputeRotations);
  EXPECT_EQ(c.gridCols, 4);
  EXPECT_EQ(c.gridRows, 3);
  EXPECT_EQ(c.threshold, 25);
  EXPECT_EQ(c.minThreshold, 3);
  EXPECT_EQ(c.thresholdIterations, 3);
  EXPECT_EQ(c.nFeatures, 2000u);
  EXPECT_EQ(c.minDistance, 4);
  EXPECT_EQ(c.numThreads, 4);
  EXPECT_EQ(detector.size(), 0u);
  // The extractor, the cells and the mask buffer do not exist until an image size is set. The grid
  // test checks for the extractor after setImageSize.
  EXPECT_EQ(detector.mOrbExtractor, nullptr);
  EXPECT_TRUE(detector.mCells.empty());
  EXPECT_TRUE(detector.mCellCorners.empty());
  EXPECT_FALSE(detector.mOccupancyMask.hasBuffer());
  EXPECT_EQ(detector.mBorderX, 0);
  EXPECT_EQ(detector.mBorderY, 0);
}

// Each field differs from its default, so a field that setConfig forgot to copy would show up as a
// mismatch. The values also satisfy the acceptance rule, with 777 features for 5 x 2 = 10 cells. A
// new config field needs a non-default value here and a line in expectSameConfig.
FastCornerDetectorConfig customConfig() {
  FastCornerDetectorConfig c;
  c.unusedFlag = true;
  c.computeDescriptors = false;
  c.adaptiveThreshold = false;
  c.precomputeRotations = false;
  c.gridCols = 5;
  c.gridRows = 2;
  c.threshold = 31;
  c.minThreshold = 7;
  c.thresholdIterations = 6;
  c.nFeatures = 777;
  c.minDistance = 9;
  c.numThreads = 2;
  return c;
}

// The checks are non-fatal, so one run reports each field that differs and not just the first.
void expectSameConfig(const FastCornerDetectorConfig& a, const FastCornerDetectorConfig& b) {
  EXPECT_EQ(a.unusedFlag, b.unusedFlag);
  EXPECT_EQ(a.computeDescriptors, b.computeDescriptors);
  EXPECT_EQ(a.adaptiveThreshold, b.adaptiveThreshold);
  EXPECT_EQ(a.precomputeRotations, b.precomputeRotations);
  EXPECT_EQ(a.gridCols, b.gridCols);
  EXPECT_EQ(a.gridRows, b.gridRows);
  EXPECT_EQ(a.threshold, b.threshold);
  EXPECT_EQ(a.minThreshold, b.minThreshold);
  EXPECT_EQ(a.thresholdIterations, b.thresholdIterations);
  EXPECT_EQ(a.nFeatures, b.nFeatures);
  EXPECT_EQ(a.minDistance, b.minDistance);
  EXPECT_EQ(a.numThreads, b.numThreads);
}

TEST(FastCornerDetectorTest, SetConfigCopiesAllFieldsOrRefuses) {
  FastCornerDetector detector;
  detector.setConfig(customConfig());
  expectSameConfig(detector.mConfig, customConfig());

  // Fewer features than cells, or a grid without cells: nothing changes.
  FastCornerDetectorConfig tooFew;
  // The default grid has 4 x 3 = 12 cells, so 10 features cannot give each cell one.
  tooFew.nFeatures = 10;
  FastCornerDetectorConfig noColumns;
  // This leaves 2000 features for 0 cells. The feature count alone would not cause a refusal, so
  // the grid dimension itself has to be checked.
  noColumns.gridCols = 0;
  FastCornerDetectorConfig negativeRows;
  negativeRows.gridRows = -3;
  for (const FastCornerDetectorConfig& refused : {tooFew, noColumns, negativeRows}) {
    detector.setConfig(refused);
    // The refused configurations differ from customConfig() in each field, so even a partial copy
    // made before the refusal would be noticed.
    expectSameConfig(detector.mConfig, customConfig());
  }
  // Exactly one feature per cell is accepted.
  FastCornerDetectorConfig exact;
  exact.nFeatures = 12;
  detector.setConfig(exact);
  EXPECT_EQ(detector.mConfig.nFeatures, 12u);
}

TEST(FastCornerDetectorTest, GridLayoutFor640x480) {
  FastCornerDetector detector;
  // With no extra border, 15 pixels stay free on each side. A cell is (640 - 30) / 4 = 152 wide,
  // rounded down from 152.5, and (480 - 30) / 3 = 150 high. Origins then step by those sizes from
  // 15: 15, 167, 319, 471 across and 15, 165, 315 down.
  detector.setImageSize(Size(640, 480), Size(0, 0));
  EXPECT_EQ(detector.mCellWidth, 152);
  EXPECT_EQ(detector.mCellHeight, 150);
  EXPECT_EQ(detector.mBorderX, 15);
  EXPECT_EQ(detector.mBorderY, 15);
  EXPECT_EQ(detector.mOccupancyMask.mWidth, 640);
  EXPECT_EQ(detector.mOccupancyMask.mHeight, 480);
  EXPECT_NE(detector.mOrbExtractor, nullptr);
  ASSERT_EQ(detector.mCells.size(), 12u);
  ASSERT_EQ(detector.mCellCorners.size(), 12u);
  const int xs[4] = {15, 167, 319, 471};
  const int ys[3] = {15, 165, 315};
  for (int i = 0; i < 12; ++i) {
    // Cells are stored row by row, so i % 4 is the column and i / 4 the row. The index field must
    // agree with the position in the vector.
    EXPECT_EQ(detector.mCells[i].x, xs[i % 4]) << i;
    EXPECT_EQ(detector.mCells[i].y, ys[i / 4]) << i;
    EXPECT_EQ(detector.mCells[i].index, i);
    EXPECT_FALSE(detector.mCells[i].view.hasBuffer());
  }

  const GrayImage level0 = flatImage(640, 480, 9);
  detector.setCellViews(level0);
  for (int i = 0; i < 12; ++i) {
    const GrayImage& view = detector.mCells[i].view;
    // A view is 6 pixels larger than its cell because the scanner leaves 3 pixels unscanned at
    // each edge. Column 0 scans x = 18 to 169 and column 1 starts at 167 + 3 = 170, so neighbours
    // meet without gap or overlap. The last column is cut to 157 so that it ends at 471 + 157 - 1
    // = 627, which is 640 - 13.
    EXPECT_EQ(view.mWidth, i % 4 == 3 ? 157 : 158) << i;
    EXPECT_EQ(view.mHeight, i / 4 == 2 ? 153 : 156) << i;
    // Views are windows into the level's own pixels. The offsets say where a window starts, which
    // is what ties a cell position back to the whole image.
    EXPECT_TRUE(view.sharesBufferWith(level0));
    EXPECT_EQ(view.mOffsetX, xs[i % 4]);
    EXPECT_EQ(view.mOffsetY, ys[i / 4]);
  }

  FastCornerDetector bordered;
  bordered.setImageSize(Size(300, 200), Size(7, 11));
  // The given border is added to the fixed 15, hence 7 + 15 = 22 and 11 + 15 = 26. The cell size
  // below ignores the given border and still subtracts 30 from the size passed in.
  EXPECT_EQ(bordered.mBorderX, 22);
  EXPECT_EQ(bordered.mBorderY, 26);
  EXPECT_EQ(bordered.mCellWidth, (300 - 30) / 4);
  EXPECT_EQ(bordered.mCellHeight, (200 - 30) / 3);
}

TEST(FastCornerDetectorTest, TinyImagesGiveEmptyViewsAndNoCorners) {
  // These sizes leave next to nothing for the grid. By the cell formula 20 - 30 is negative, (33 -
  // 30) / 4 rounds to 0 and (36 - 30) / 3 is only 2. The steps must cope with such sizes without
  // reading outside the image.
  for (auto [w, h] : {std::pair{20, 20}, std::pair{33, 200}, std::pair{200, 36}}) {
    FastCornerDetector detector;
    detector.setImageSize(Size(w, h), Size(0, 0));
    const GrayImage level0 = flatImage(w, h, 50);
    detector.setCellViews(level0);
    detector.detectCells();
    for (std::size_t i = 0; i < detector.mCells.size(); ++i) {
      const GrayImage& view = detector.mCells[i].view;
      // A view, if any, never reaches past 13 pixels from the far edges.
      if (!view.isEmpty()) {
        EXPECT_LE(view.mOffsetX + view.mWidth - 1, w - 13);
        EXPECT_LE(view.mOffsetY + view.mHeight - 1, h - 13);
      }
      // The picture is flat, so the list must be empty even where a view is large enough to be
      // scanned.
      EXPECT_TRUE(detector.mCellCorners[i].empty());
    }
  }
}

// Isolated dark dots on flat ground: each dot is one corner whose response
// is its depth, so a pass at threshold t finds exactly the dots deeper than t.
GridCell cellWithDots(const std::vector<int>& depths) {
  GrayImage image = flatImage(120, 60, 200);
  // Dots are 11 columns apart, so none lies on the ring of another or next to it. The row cycles
  // through 40, 25 and 10 as x grows. Eight depths end at x = 85 and fit the width of 120. A
  // longer list must keep its last dot at least 3 pixels from the right edge, and a depth above
  // 200 would wrap in the byte cast.
  int x = 8;
  for (int depth : depths) {
    image.at(x, 10 + (x % 3) * 15)[0] = static_cast<std::uint8_t>(200 - depth);
    x += 11;
  }
  GridCell cell;
  cell.view = image;
  return cell;
}

std::vector<int> scoresOf(const std::vector<Corner>& list) {
  std::vector<int> s;
  for (const Corner& c : list) s.push_back(c.score);
  return s;
}

// One row of the table: a configuration, the dots to paint and the scores that must come back, in
// order. The name appears in the failure message.
struct PassCase {
  const char* name;
  FastCornerDetectorConfig config;
  std::vector<int> depths;
  std::vector<int> expectedScores;  // the dots the last pass finds, strongest first
};

TEST(FastCornerDetectorTest, AdaptivePassesKeepOnlyTheLastPass) {
  // Starts from a default configuration and lets the passed lambda alter just the fields that
  // matter for the case.
  const auto with = [](auto change) {
    FastCornerDetectorConfig c;
    change(c);
    return c;
  };
  // The depths sit on both sides of the thresholds used: 13 and 11 around 12, 7 and 6 around 6, 4
  // and 3 around 3. The comparison is strict, so a dot of depth 6 is missed by a pass at 6. By
  // default the target is 2 * 166 = 332, which eight dots never reach, so the passes run on to
  // another limit.
  const std::vector<int> dots = {30, 21, 13, 11, 7, 6, 4, 3};
  const std::vector<PassCase> cases = {
      // 25, 12, 6, 3: the last pass finds every dot deeper than 3.
      {"defaults", FastCornerDetectorConfig(), dots, {30, 21, 13, 11, 7, 6, 4}},
      {"no adaptation", with([](auto& c) { c.adaptiveThreshold = false; }), dots, {30}},
      {"no iterations", with([](auto& c) { c.thresholdIterations = 0; }), dots, {30}},
      {"one iteration", with([](auto& c) { c.thresholdIterations = 1; }), dots, {30, 21, 13}},
      {"two iterations", with([](auto& c) { c.thresholdIterations = 2; }), dots, {30, 21, 13, 11, 7}},
      // 20, 10, 5, then 3 from t = 2.
      {"threshold 20", with([](auto& c) { c.threshold = 20; }), dots, {30, 21, 13, 11, 7, 6, 4}},
      // 25, 12, then the floor 8 from t = 6, which ends the passes.
      {"floor 8", with([](auto& c) { c.minThreshold = 8; c.thresholdIterations = 5; }), dots, {30, 21, 13, 11}},
      // 24, 12, 6, 3, 3.
      {"threshold 24, five iterations", with([](auto& c) { c.threshold = 24; c.thresholdIterations = 5; }), dots,
       {30, 21, 13, 11, 7, 6, 4}},
      // Target 2 * (23 / 12) = 2: the pass at 12 already finds enough.
      {"target reached at 12", with([](auto& c) { c.nFeatures = 23; }), dots, {30, 21, 13}},
      // Target 2, found exactly by the pass at 12.
      {"target met exactly at 12", with([](auto& c) { c.nFeatures = 12; }), {30, 20, 8, 5}, {30, 20}},
      // Target 2: the first pass finds two dots and is the only one.
      {"target reached at once", with([](auto& c) { c.nFeatures = 12; }), {40, 26, 10}, {40, 26}},
      // Only the low 8 bits of the threshold reach the scanner: 276 acts as 20.
      {"threshold low byte", with([](auto& c) { c.threshold = 276; c.adaptiveThreshold = false; }), dots,
       {30, 21}},
  };
  for (const PassCase& pc : cases) {
    FastCornerDetector detector;
    // No case may have fewer features than its 12 cells. setConfig would refuse it and the
    // detector would silently run with the defaults. The cases with 12 features sit exactly on
    // that limit.
    detector.setConfig(pc.config);
    // No image size is set beforehand: one cell can be processed from its view and the
    // configuration alone.
    const std::vector<Corner> result = detector.detectInCell(cellWithDots(pc.depths));
    EXPECT_EQ(scoresOf(result), pc.expectedScores) << pc.name;
  }
}

// The passes of one cell written out literally, with the scalar scanner: a
// first pass at the threshold, then while too few maxima come back, passes at
// max(minThreshold, threshold >> 1, >> 2, ...), the last one counting.
std::vector<Corner> literalPasses(const GrayImage& view, const FastCornerDetectorConfig& c) {
  FastCornerLists lists;
  FastCornerDetector::runScalar(lists, view, static_cast<std::uint8_t>(c.threshold), true);
  // The product must be positive, since the next line divides by it. Configurations accepted by
  // setConfig meet this.
  const std::uint64_t cells = static_cast<std::uint64_t>(c.gridCols * c.gridRows);
  // The goal is twice the cell's share of the features: 2000 / 12 = 166 gives 332, and 23 / 12 = 1
  // gives 2. The lower bound of 1 keeps the target from dropping to 0.
  const std::uint64_t target = 2 * std::max<std::uint64_t>(1, c.nFeatures / cells);
  if (c.adaptiveThreshold && lists.maxima.size() < target && c.thresholdIterations >= 1) {
    // Halving starts from the full integer and not from the byte given to the first scan. A
    // threshold of 276 is scanned as 20, yet the next step is 138.
    int t = c.threshold >> 1;
    for (int k = 0;; ++k) {
      // Results are replaced and not accumulated. A lower pass finds the strong corners again, so
      // keeping the earlier list would duplicate them.
      lists.maxima.clear();
      FastCornerDetector::runScalar(lists, view, static_cast<std::uint8_t>(std::max(c.minThreshold, t)), true);
      // The floor is tested on t after the scan, so the floor itself still gets one pass. From 20
      // with floor 3, t runs 10, 5, 2; the last is scanned at 3 and ends the loop. With a floor of
      // 0 or -1, t never falls below it, and just the target or the iteration count can stop the
      // passes.
      if (t < c.minThreshold || lists.maxima.size() >= target || k + 1 >= c.thresholdIterations) break;
      t >>= 1;
    }
  }
  return lists.maxima;
}

// A sparse picture: shaded flat shapes on a gradient, few corners per cell.
GrayImage sparseImage(int width, int height, std::mt19937& rng) {
  GrayImage image(Size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)));
  for (int y = 0; y < height; ++y) {
    // Within a distance of 3 pixels, x / 8 and y / 10 change by at most 1 each, so the ground
    // differs by at most 2 from ring to centre. For a 320 x 240 picture the largest value is 60 +
    // 39 + 23 = 122, well inside a byte.
    for (int x = 0; x < width; ++x) image.at(x, y)[0] = static_cast<std::uint8_t>(60 + x / 8 + y / 10);
  }
  std::uniform_int_distribution<int> any(0, 1 << 20);
  for (int s = 0; s < 25; ++s) {
    const int x0 = any(rng) % width, y0 = any(rng) % height, w = 5 + any(rng) % 40, h = 5 + any(rng) % 30;
    const auto level = static_cast<std::uint8_t>(any(rng) % 256);
    // Shapes are cut at the right and bottom edges, and a later one paints over an earlier one.
    for (int y = y0; y < std::min(height, y0 + h); ++y) {
      for (int x = x0; x < std::min(width, x0 + w); ++x) image.at(x, y)[0] = level;
    }
  }
  return image;
}

TEST(FastCornerDetectorTest, CellResultIsTheLastPassSortedByScore) {
  const unsigned seed = ZELKTest::testSeed();
  // Puts the seed into each failure message of this test, so that a random case can be repeated.
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  const GrayImage natural = naturalImage(320, 240, rng);
  const GrayImage sparse = sparseImage(320, 240, rng);
  const int thresholds[] = {25, 20, 24, 40, 100, 7, 255};
  // The floors cover special cases: 0 and -1 are never undercut by halving, and 30 lies above some
  // start thresholds. From 25 with floor 30, the second pass is stricter than the first and is
  // also the last.
  const int floors[] = {3, 1, 8, 0, -1, 30};
  const int iterations[] = {0, 1, 2, 3, 5, 8};
  // With 12 cells these give targets of 2, 16, 100, 332 and 3332, so some cases stop early and
  // others use up their passes.
  const std::uint64_t features[] = {12, 100, 600, 2000, 20000};
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  for (int n = 0; n < 80; ++n) {
    FastCornerDetectorConfig config;
    config.threshold = thresholds[pick(rng) % 7];
    config.minThreshold = floors[pick(rng) % 6];
    config.thresholdIterations = iterations[pick(rng) % 6];
    config.nFeatures = features[pick(rng) % 5];
    // Every tenth case runs without adaptation. Those values of n are even, so all eight of them
    // use the sparse picture.
    config.adaptiveThreshold = n % 10 != 0;
    FastCornerDetector detector;
    detector.setConfig(config);
    GridCell cell;
    const GrayImage& picture = n % 2 ? natural : sparse;
    // The origin is at most (149, 79), so the window ends by column 307 and row 235 and stays
    // inside the 320 x 240 picture.
    cell.view = picture.subImage(pick(rng) % 150, pick(rng) % 80, Size(158, 156));
    ASSERT_FALSE(cell.view.isEmpty());
    const std::vector<Corner> result = detector.detectInCell(cell);
    SCOPED_TRACE(::testing::Message() << "case " << n << ": threshold " << config.threshold << " floor "
                                      << config.minThreshold << " iterations " << config.thresholdIterations
                                      << " features " << config.nFeatures);
    EXPECT_TRUE(nonIncreasing(result));
    // Order is checked separately above, since the detector may arrange equal scores differently
    // from the row order of the literal passes.
    EXPECT_EQ(canonical(result), canonical(literalPasses(cell.view, config)));
  }
}

TEST(FastCornerDetectorTest, EmptyCellGivesNothing) {
  FastCornerDetector detector;
  GridCell cell;
  EXPECT_TRUE(detector.detectInCell(cell).empty());
  const GrayImage image = flatImage(50, 50, 0);
  cell.view = image.subImage(10, 10, Size(0, 5));  // a view of zero area
  EXPECT_TRUE(detector.detectInCell(cell).empty());
}

TEST(FastCornerDetectorTest, CellListsDoNotDependOnTheThreadCount) {
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  const GrayImage picture = naturalImage(640, 480, rng);

  std::vector<std::vector<Corner>> reference;
  // 12 cells are shared out evenly by some of these counts and unevenly by 7, while 16 leaves
  // threads without a cell.
  for (int threads : {1, 2, 3, 4, 7, 16}) {
    FastCornerDetector detector;
    FastCornerDetectorConfig config;
    config.numThreads = threads;
    detector.setConfig(config);
    detector.setImageSize(Size(640, 480), Size(0, 0));
    detector.setCellViews(picture);
    detector.detectCells();
    ASSERT_EQ(detector.mCellCorners.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
      EXPECT_TRUE(nonIncreasing(detector.mCellCorners[i]));
      // The loop's body is detectInCell on the cell.
      EXPECT_EQ(canonical(detector.mCellCorners[i]), canonical(detector.detectInCell(detector.mCells[i])));
    }
    if (reference.empty()) {
      reference = detector.mCellCorners;
      std::size_t total = 0;
      for (const auto& list : reference) total += list.size();
      // Equality between empty lists would prove nothing, so the reference run must find a fair
      // number of corners.
      EXPECT_GT(total, 500u);
    } else {
      // Same input, same sort: the lists agree entry for entry.
      EXPECT_EQ(detector.mCellCorners, reference) << threads << " threads";
    }
  }
}


// Positions are compared exactly, with no tolerance, because a repeated run has to reproduce the
// same values. A new field in KeyPoint goes unnoticed here until it is added to the condition.
bool sameKeyPoints(const std::vector<KeyPoint>& a, const std::vector<KeyPoint>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].position != b[i].position || a[i].score != b[i].score ||
        a[i].levelZeroPosition != b[i].levelZeroPosition || a[i].level != b[i].level ||
        a[i].descriptors != b[i].descriptors) {
      return false;
    }
  }
  return true;
}

ImagePyramid makePyramid(const GrayImage& picture) {
  ImagePyramid pyramid(4, 0.833299994468689);
  // A non-fatal check is used because ASSERT_ macros return without a value and cannot stand in a
  // function that returns a pyramid.
  EXPECT_TRUE(pyramid.build(picture, false, 5, 1.0, false));
  return pyramid;
}

TEST(FastCornerDetectorTest, DetectIsRepeatableAndThreadCountFree) {
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  const GrayImage picture = naturalImage(640, 480, rng);
  const ImagePyramid pyramid = makePyramid(picture);

  std::vector<KeyPoint> reference;
  for (int threads : {4, 1, 3, 8}) {
    FastCornerDetector detector;
    FastCornerDetectorConfig config;
    config.numThreads = threads;
    detector.setConfig(config);
    detector.setImageSize(Size(640, 480), Size(0, 0));
    detector.detect(pyramid);
    // The configured thread count is still in force in OpenMP after detect returns, so it also
    // affects later parallel regions started from this thread.
    EXPECT_EQ(omp_get_max_threads(), threads);
    ASSERT_GT(detector.size(), 100u);
    EXPECT_LE(detector.size(), 2000u);
    for (const KeyPoint& k : detector.mKeyPoints) {
      EXPECT_FALSE(k.descriptors.empty());
      EXPECT_GE(k.position.x(), 15.0);
      EXPECT_LT(k.position.x(), 640.0 - 15.0);
    }
    // A copy is needed because the next call overwrites mKeyPoints.
    const std::vector<KeyPoint> first = detector.mKeyPoints;
    detector.detect(pyramid);  // again on the same detector: mask and lists start afresh
    EXPECT_TRUE(sameKeyPoints(first, detector.mKeyPoints)) << threads << " threads, second run";
    if (reference.empty()) {
      reference = first;
    } else {
      EXPECT_TRUE(sameKeyPoints(reference, first)) << threads << " threads";
    }
  }
}

TEST(FastCornerDetectorTest, DetectRunsTheStepsInOrder) {
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  const GrayImage picture = naturalImage(400, 300, rng);
  const ImagePyramid pyramid = makePyramid(picture);
  // As a homogeneous transform this takes (x, y, 1) to (x + 7, y, 1), a plain shift along x.
  Eigen::Matrix3d shift = Eigen::Matrix3d::Identity();
  shift(0, 2) = 7.0;

  for (bool descriptors : {true, false}) {
    for (bool warped : {false, true}) {
      FastCornerDetectorConfig config;
      config.computeDescriptors = descriptors;
      config.nFeatures = 300;

      FastCornerDetector viaDetect;
      viaDetect.setConfig(config);
      viaDetect.setImageSize(Size(400, 300), Size(2, 3));
      viaDetect.detect(pyramid, warped ? std::optional<Eigen::Matrix3d>(shift) : std::nullopt);

      // The same steps by hand, on a detector that has already run once and
      // so holds a used mask, keypoints and leftovers.
      FastCornerDetector byHand;
      byHand.setConfig(config);
      byHand.setImageSize(Size(400, 300), Size(2, 3));
      byHand.detect(pyramid);
      // Mask, leftovers and keypoints are reset before anything else. Marks left by the first run
      // would otherwise influence the selection.
      byHand.mOccupancyMask.fill(GrayPixel{});
      byHand.mLeftovers.clear();
      byHand.mKeyPoints.clear();
      // Detection works on level 0. Selection needs the cell lists, propagation needs the selected
      // keypoints, and descriptors are computed last, so these calls cannot change places.
      byHand.setCellViews(pyramid.mLevels[0]);
      byHand.detectCells();
      if (warped) {
        byHand.selectOnGridWarped(shift);
      } else {
        byHand.selectOnGrid();
      }
      byHand.propagateToLevels(pyramid);
      if (descriptors) byHand.computeDescriptors(pyramid);

      SCOPED_TRACE(::testing::Message() << "descriptors " << descriptors << " warped " << warped);
      ASSERT_GT(viaDetect.size(), 0u);
      EXPECT_TRUE(sameKeyPoints(viaDetect.mKeyPoints, byHand.mKeyPoints));
      // Descriptors must be present exactly when the configuration asks for them, with and without
      // the warp.
      for (const KeyPoint& k : viaDetect.mKeyPoints) EXPECT_EQ(k.descriptors.empty(), !descriptors);
    }
  }
}

TEST(FastCornerDetectorTest, DetectOnAnEmptyPyramidLeavesNoKeyPoints) {
  FastCornerDetector detector;
  detector.setImageSize(Size(200, 200), Size(0, 0));
  // A keypoint is planted first, so the final size of 0 shows that old results are dropped even
  // when the pyramid was never built.
  detector.mKeyPoints.emplace_back();
  ImagePyramid empty(3, 0.5);
  detector.detect(empty);
  EXPECT_EQ(detector.size(), 0u);
}

}  // namespace
}  // namespace ZELKVision
