// Tests of the keypoint selection on the grid: quota, distance mask, border,
// fill-up from the leftovers, truncation, binning through a homography and the
// propagation of keypoints up the pyramid.
#include "Feature/FastCornerDetector.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

#include "Feature/OrbDescriptorExtractor.h"
#include "Image/ImagePyramid.h"
#include "support/TestSeed.h"

namespace ZELKVision {
namespace {

// A 640 x 480 detector with the default 4 x 3 grid: cell origins x = 15, 167,
// 319, 471 and y = 15, 165, 315; cells 152 x 150.
struct GridFixture : ::testing::Test {
  std::unique_ptr<FastCornerDetector> owner;

  FastCornerDetector& det() { return *owner; }
  const FastCornerDetector& det() const { return *owner; }

  // A fresh detector for every call, so that one test can run several cases.
  void setUp(std::uint64_t nFeatures, Size border = Size(0, 0)) {
    owner = std::make_unique<FastCornerDetector>();
    FastCornerDetector& detector = *owner;
    FastCornerDetectorConfig config;
    config.nFeatures = 2000;
    detector.setConfig(config);
    detector.setImageSize(Size(640, 480), border);
    // Below gridCols * gridRows setConfig would refuse the value.
    detector.mConfig.nFeatures = nFeatures;
    detector.mOccupancyMask.fill(GrayPixel{});
    ASSERT_EQ(detector.mCells.size(), 12u);
    ASSERT_EQ(detector.mCellCorners.size(), 12u);
  }

  // Adds a corner given in level-0 coordinates to the list of cell `cell`
  // (stored relative to the cell's origin, as the detection leaves it).
  void add(std::size_t cell, int x, int y, int score) {
    det().mCellCorners[cell].emplace_back(x - det().mCells[cell].x, y - det().mCells[cell].y, score);
  }

  std::vector<std::array<int, 3>> keyPoints() const {
    std::vector<std::array<int, 3>> out;
    for (const KeyPoint& kp : det().mKeyPoints) {
      EXPECT_EQ(kp.position, kp.levelZeroPosition);
      EXPECT_EQ(kp.level, 0);
      EXPECT_TRUE(kp.descriptors.empty());
      out.push_back({static_cast<int>(kp.position.x()), static_cast<int>(kp.position.y()), kp.score});
    }
    return out;
  }

  std::vector<std::array<int, 3>> leftovers() const {
    std::vector<std::array<int, 3>> out;
    for (const Corner& c : det().mLeftovers) out.push_back({c.x, c.y, c.score});
    return out;
  }

  std::uint8_t mask(int x, int y) const { return det().mOccupancyMask.at(x, y)[0]; }
};

using Points = std::vector<std::array<int, 3>>;

// ---- mask ------------------------------------------------------------------------

TEST_F(GridFixture, MarkOccupiedSetsClippedSquare) {
  setUp(2000);
  struct Case {
    int x, y, distance, expectedCount;
  };
  const Case cases[] = {{100, 100, 4, 81}, {0, 0, 4, 25},      {639, 479, 4, 25}, {2, 100, 4, 7 * 9},
                        {100, 100, 0, 1},  {-5, 100, 4, 0},    {700, 100, 4, 0},  {-3, -3, 4, 4},
                        {100, 100, -1, 0}, {320, 240, 127, 255 * 255}};
  for (const Case& c : cases) {
    det().mOccupancyMask.fill(GrayPixel{});
    det().markOccupied(Point2i(c.x, c.y), c.distance);
    int count = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const std::uint8_t m = mask(x, y);
        ASSERT_TRUE(m == 0 || m == 255);
        const bool inside = std::abs(x - c.x) <= c.distance && std::abs(y - c.y) <= c.distance;
        ASSERT_EQ(m == 255, inside) << "case (" << c.x << ", " << c.y << ", " << c.distance << ") at " << x << ", " << y;
        count += m == 255;
      }
    }
    EXPECT_EQ(count, c.expectedCount) << c.x << ", " << c.y << ", " << c.distance;
  }
}

// ---- quota ---------------------------------------------------------------------------

// Cell 0 gets 200 corners 10 pixels apart (all inside the border).
void addLattice(GridFixture& f, std::size_t cell, int count) {
  for (int k = 0; k < count; ++k) f.add(cell, 20 + 10 * (k % 14), 20 + 10 * (k / 14), 1000 - k);
}

TEST_F(GridFixture, QuotaIsFeaturesPerCell) {
  struct Case {
    std::uint64_t nFeatures;
    std::size_t quota;
  };
  const Case cases[] = {{2000, 166}, {1000, 83}, {24, 2}, {12, 1}, {11, 1}, {5, 1}};
  for (const Case& c : cases) {
    setUp(c.nFeatures);
    addLattice(*this, 0, 200);
    det().selectOnGrid();
    // Everything beyond the quota of the one busy cell is left over.
    EXPECT_EQ(det().mLeftovers.size(), 200 - c.quota) << c.nFeatures;
    ASSERT_EQ(det().mKeyPoints.size(), std::min<std::size_t>(200, c.nFeatures)) << c.nFeatures;
    if (!det().mLeftovers.empty()) {
      EXPECT_EQ(det().mLeftovers.front().score, 1000 - static_cast<int>(c.quota)) << c.nFeatures;
    }
  }
}

TEST_F(GridFixture, QuotaKeypointsThenOtherCellsThenLeftovers) {
  setUp(2000);
  addLattice(*this, 0, 200);
  for (int k = 0; k < 10; ++k) add(5, 200 + 10 * k, 200, 500 - k);  // cell 5: row 1, column 1
  det().selectOnGrid();

  Points expected;
  for (int k = 0; k < 166; ++k) expected.push_back({20 + 10 * (k % 14), 20 + 10 * (k / 14), 1000 - k});
  for (int k = 0; k < 10; ++k) expected.push_back({200 + 10 * k, 200, 500 - k});
  for (int k = 166; k < 200; ++k) expected.push_back({20 + 10 * (k % 14), 20 + 10 * (k / 14), 1000 - k});
  EXPECT_EQ(keyPoints(), expected);
  EXPECT_EQ(det().mLeftovers.size(), 34u);
  // The lists themselves now hold level-0 positions.
  EXPECT_EQ(det().mCellCorners[5].front(), Corner(200, 200, 500));
}

TEST_F(GridFixture, FiveFeaturesComeFromTheFirstFiveCells) {
  setUp(5);
  for (std::size_t cell = 0; cell < 12; ++cell) {
    const int x = det().mCells[cell].x + 20;
    const int y = det().mCells[cell].y + 20;
    for (int k = 0; k < 3; ++k) add(cell, x + 20 * k, y, 300 - k);
  }
  det().selectOnGrid();
  Points expected;
  for (std::size_t cell = 0; cell < 5; ++cell) {
    expected.push_back({det().mCells[cell].x + 20, det().mCells[cell].y + 20, 300});
  }
  EXPECT_EQ(keyPoints(), expected);
  EXPECT_EQ(det().mLeftovers.size(), 24u);
}

// ---- distance and border -------------------------------------------------------------

TEST_F(GridFixture, MinimumDistanceKeepsTheFirst) {
  struct Case {
    int dx, dy;
    bool secondKept;
  };
  const Case cases[] = {{4, 4, false}, {-4, -4, false}, {4, 0, false}, {0, -4, false}, {5, 0, true},
                        {0, 5, true},  {5, 5, true},    {4, 5, true},  {-5, 4, true}};
  for (const Case& c : cases) {
    setUp(2000);
    add(0, 80, 80, 90);
    add(0, 80 + c.dx, 80 + c.dy, 80);
    det().selectOnGrid();
    Points expected = {{80, 80, 90}};
    if (c.secondKept) expected.push_back({80 + c.dx, 80 + c.dy, 80});
    EXPECT_EQ(keyPoints(), expected) << c.dx << ", " << c.dy;
    EXPECT_TRUE(det().mLeftovers.empty()) << "a rejected corner under quota is not left over";
  }
}

// The square follows the configured half-size, not the default 4.
TEST_F(GridFixture, MaskSquareFollowsMinDistance) {
  struct Case {
    int distance, dx, dy;
    bool secondKept;
  };
  const Case cases[] = {{0, 0, 0, false}, {0, 1, 0, true},   {0, 0, -1, true},  {2, 2, -2, false},
                        {2, 3, 0, true},  {2, -2, 3, true},  {7, 7, 7, false},  {7, -7, 6, false},
                        {7, 8, 0, true},  {7, 0, -8, true},  {1, 1, 1, false},  {1, 2, 1, true}};
  for (const Case& c : cases) {
    setUp(2000);
    det().mConfig.minDistance = static_cast<std::int8_t>(c.distance);
    add(0, 80, 80, 90);
    add(0, 80 + c.dx, 80 + c.dy, 80);
    det().selectOnGrid();
    Points expected = {{80, 80, 90}};
    if (c.secondKept) expected.push_back({80 + c.dx, 80 + c.dy, 80});
    EXPECT_EQ(keyPoints(), expected) << "distance " << c.distance << " at " << c.dx << ", " << c.dy;
    // The first keypoint's square reaches its corner and stops there (no
    // second keypoint lies to the left of it).
    EXPECT_EQ(mask(80 - c.distance, 80 + c.distance), 255) << c.distance;
    EXPECT_EQ(mask(80 - c.distance - 1, 80), 0) << c.distance;
  }
}

TEST_F(GridFixture, EarlierCellBlocksLaterCell) {
  setUp(2000);
  add(0, 165, 100, 10);   // last columns of cell 0
  add(1, 168, 102, 200);  // cell 1, three columns away, higher score
  add(1, 172, 100, 150);  // seven columns away
  det().selectOnGrid();
  EXPECT_EQ(keyPoints(), (Points{{165, 100, 10}, {172, 100, 150}}));
}

TEST_F(GridFixture, BorderIsHalfOpen) {
  struct Case {
    Size border;
    int x, y;
    bool kept;
  };
  // Border (0, 0) gives 15; border (10, 20) gives 25 and 35.
  const Case cases[] = {
      {Size(0, 0), 15, 100, true},    {Size(0, 0), 14, 100, false},  {Size(0, 0), 624, 100, true},
      {Size(0, 0), 625, 100, false},  {Size(0, 0), 100, 15, true},   {Size(0, 0), 100, 14, false},
      {Size(0, 0), 100, 464, true},   {Size(0, 0), 100, 465, false}, {Size(10, 20), 25, 100, true},
      {Size(10, 20), 24, 100, false}, {Size(10, 20), 614, 100, true}, {Size(10, 20), 615, 100, false},
      {Size(10, 20), 100, 35, true},  {Size(10, 20), 100, 34, false}, {Size(10, 20), 100, 444, true},
      {Size(10, 20), 100, 445, false}, {Size(0, 0), -3, 100, false},  {Size(0, 0), 100, 900, false},
  };
  for (const Case& c : cases) {
    setUp(2000, c.border);
    add(0, c.x, c.y, 50);
    det().selectOnGrid();
    EXPECT_EQ(det().mKeyPoints.size(), c.kept ? 1u : 0u)
        << "border (" << c.border.width << ", " << c.border.height << ") at " << c.x << ", " << c.y;
  }
}

// ---- leftovers and truncation -----------------------------------------------------------

TEST_F(GridFixture, LeftoversFillUpInCellOrder) {
  setUp(4);  // quota 1
  add(0, 50, 50, 100);
  add(0, 52, 53, 90);   // left over, but its mask place is taken by then
  add(0, 80, 40, 10);   // left over, low score, early cell
  add(0, 5, 470, 5);    // left over, outside the border: the fill-up ignores the border
  add(1, 200, 50, 200);
  add(1, 250, 50, 150);  // left over, high score, later cell
  det().selectOnGrid();
  EXPECT_EQ(leftovers(), (Points{{52, 53, 90}, {80, 40, 10}, {5, 470, 5}, {250, 50, 150}}));
  EXPECT_EQ(keyPoints(), (Points{{50, 50, 100}, {200, 50, 200}, {80, 40, 10}, {5, 470, 5}}));
}

TEST_F(GridFixture, FillUpStopsAtFeatureCount) {
  setUp(3);
  add(0, 50, 50, 100);
  add(0, 80, 40, 10);
  add(0, 110, 40, 9);
  add(1, 200, 50, 200);
  add(1, 250, 50, 150);
  det().selectOnGrid();
  EXPECT_EQ(keyPoints(), (Points{{50, 50, 100}, {200, 50, 200}, {80, 40, 10}}));
}

TEST_F(GridFixture, TruncatesQuotaKeypointsAndSkipsLeftovers) {
  setUp(3);
  for (std::size_t cell = 0; cell < 6; ++cell) {
    add(cell, det().mCells[cell].x + 30, det().mCells[cell].y + 30, 70);
    add(cell, det().mCells[cell].x + 60, det().mCells[cell].y + 30, 60);
  }
  det().selectOnGrid();
  Points expected;
  for (std::size_t cell = 0; cell < 3; ++cell) {
    expected.push_back({det().mCells[cell].x + 30, det().mCells[cell].y + 30, 70});
  }
  EXPECT_EQ(keyPoints(), expected);
  EXPECT_EQ(det().mLeftovers.size(), 6u);
}

TEST_F(GridFixture, NoCornersNoKeypoints) {
  setUp(2000);
  det().selectOnGrid();
  EXPECT_TRUE(det().mKeyPoints.empty());
  det().selectOnGridWarped(Eigen::Matrix3d::Identity());
  EXPECT_TRUE(det().mKeyPoints.empty());
}

// ---- selection through a homography ----------------------------------------------------

TEST_F(GridFixture, IdentityBinsByPositionNotBySourceCell) {
  // Bins: column trunc(4 * (x - 15) / 640), so x = 174 is column 0 and 175
  // column 1, though all three lie in source cell 1 (x from 167).
  const auto fill = [this] {
    add(1, 174, 100, 90);
    add(1, 175, 130, 80);
    add(1, 185, 115, 70);
  };
  setUp(3);  // quota 1
  fill();
  det().selectOnGridWarped(Eigen::Matrix3d::Identity());
  EXPECT_EQ(leftovers(), (Points{{185, 115, 70}}));
  // The leftover fills up: nothing is marked within 4 pixels of it.
  EXPECT_EQ(keyPoints(), (Points{{174, 100, 90}, {175, 130, 80}, {185, 115, 70}}));

  // The plain selection counts by source cell instead.
  setUp(3);
  fill();
  det().selectOnGrid();
  EXPECT_EQ(leftovers(), (Points{{175, 130, 80}, {185, 115, 70}}));
}

TEST_F(GridFixture, WarpedKeepsViewPositionAndMasksMappedPosition) {
  setUp(2000);
  Eigen::Matrix3d h = Eigen::Matrix3d::Identity();
  h(0, 2) = 100.0;  // the view is the reference moved 100 pixels right
  add(2, 330, 200, 60);  // maps to (230, 200): kept, marked there
  add(2, 232, 202, 50);  // maps to (132, 202): free, though its view position is near (230, 200)
  add(2, 334, 203, 40);  // maps to (234, 203): near (230, 200), rejected
  add(2, 112, 300, 30);  // maps to (12, 300): inside the image, outside the border
  det().selectOnGridWarped(h);
  EXPECT_EQ(keyPoints(), (Points{{330, 200, 60}, {232, 202, 50}}));
  EXPECT_EQ(mask(230, 200), 255);
  EXPECT_EQ(mask(330, 200), 0);
  EXPECT_EQ(mask(132, 202), 255);
  EXPECT_TRUE(det().mLeftovers.empty());
}

TEST_F(GridFixture, WarpedPassesOverPositionsOutside) {
  setUp(3);  // quota 1
  // Inverse homography G: w = 1 - x / 400, so x = 400 maps to infinity and
  // larger x behind the camera (negative).
  Eigen::Matrix3d g = Eigen::Matrix3d::Identity();
  g(2, 0) = -1.0 / 400.0;
  const Eigen::Matrix3d h = g.inverse();
  add(0, 100, 100, 99);   // -> (133, 133), bin (0, 0): kept
  add(1, 400, 100, 98);   // -> infinity: passed over
  add(2, 500, 100, 97);   // -> (-2000, -400): before the first bin, passed over
  add(1, 232, 168, 96);   // -> (552, 400), bin (3, 2): kept
  add(1, 300, 100, 95);   // -> (1200, 400), bin (3, 2) capped and full: left over
  add(1, 310, 100, 94);   // -> (1377, 444), same: left over
  det().selectOnGridWarped(h);
  EXPECT_EQ(keyPoints(), (Points{{100, 100, 99}, {232, 168, 96}}));
  // The leftovers map outside the mask: never read, never taken.
  EXPECT_EQ(leftovers(), (Points{{300, 100, 95}, {310, 100, 94}}));
  EXPECT_EQ(mask(133, 133), 255);
  EXPECT_EQ(mask(552, 400), 255);
}

TEST_F(GridFixture, WarpedLeftoverAboveTheImageIsPassedOver) {
  setUp(3);  // quota 1
  Eigen::Matrix3d h = Eigen::Matrix3d::Identity();
  h(1, 2) = 25.0;  // view = reference moved 25 rows down
  add(0, 60, 85, 80);   // -> (60, 60), bin (0, 0): kept
  add(0, 75, 10, 70);   // -> (75, -15), still bin (0, 0) by truncation: left over
  add(0, 90, 40, 60);   // -> (90, 15), bin (0, 0): left over
  det().selectOnGridWarped(h);
  EXPECT_EQ(leftovers(), (Points{{75, 10, 70}, {90, 40, 60}}));
  // The first leftover has no mask entry above row 0; the second fills up.
  EXPECT_EQ(keyPoints(), (Points{{60, 85, 80}, {90, 40, 60}}));
  EXPECT_EQ(mask(90, 15), 255);
}

TEST_F(GridFixture, WarpedTruncatesLikeThePlainSelection) {
  setUp(2);
  add(0, 20, 20, 9);
  add(0, 200, 20, 8);
  add(0, 360, 20, 7);
  add(0, 20, 200, 6);  // another row of bins
  det().selectOnGridWarped(Eigen::Matrix3d::Identity());
  EXPECT_EQ(keyPoints(), (Points{{20, 20, 9}, {200, 20, 8}}));
}

// ---- propagation ------------------------------------------------------------------------------

// Puts a FAST corner (a bright arc of 9 circle pixels, positions 0 to 8) at
// (x, y) on a flat level of value 100.
void plantCorner(GrayImage& image, int x, int y) {
  const int arc[9][2] = {{0, 3}, {1, 3}, {2, 2}, {3, 1}, {3, 0}, {3, -1}, {2, -2}, {1, -3}, {0, -3}};
  for (const auto& d : arc) image.at(x + d[0], y + d[1])[0] = 200;
}

struct PropagationCase {
  double x, y;
  int expectedLevel;
};

TEST(GridPropagation, LevelsAndEdgeGuard) {
  ImagePyramid pyramid(3, 0.5);
  const Size sizes[] = {Size(200, 160), Size(100, 80), Size(50, 40)};
  double scale = 1.0;
  for (const Size& s : sizes) {
    pyramid.mLevels.push_back(GrayImage::createFilled(s, GrayPixel{100}));
    pyramid.mScales.push_back(scale);
    pyramid.mInvScales.push_back(1.0 / scale);
    scale *= 0.5;
  }
  GrayImage& l1 = pyramid.mLevels[1];
  GrayImage& l2 = pyramid.mLevels[2];
  plantCorner(l1, 40, 40);  // K0 on level 1
  plantCorner(l2, 20, 20);  // K0 on level 2
  plantCorner(l2, 30, 15);  // K1 on level 2 only
  plantCorner(l1, 30, 50);  // K2 on level 1 only
  plantCorner(l1, 3, 10);   // K5: exactly 3 from the left edge of level 1
  plantCorner(l1, 96, 70);  // K6: exactly 3 from the right edge of level 1

  const PropagationCase cases[] = {
      {80.0, 80.0, 2},    // K0: corner on levels 1 and 2
      {120.0, 60.0, 0},   // K1: none on level 1, so level 2 is not tried
      {60.0, 100.0, 1},   // K2: level 1 only
      {4.0, 80.0, 0},     // level 1 at (2, 40): closer than 3 to the edge
      {197.0, 80.0, 0},   // level 1 at (98, 40)
      {6.0, 20.0, 1},     // K5: level 1 at (3, 10) is scored; level 2 at (1, 5) is not
      {193.0, 140.0, 1},  // K6: level 1 at (96, 70); level 2 at (48, 35) is not
      {-1.0, -1.0, 0},    // the default position
      {1e12, 50.0, 0},    // beyond the integer range
  };
  FastCornerDetector detector;
  for (const PropagationCase& c : cases) {
    KeyPoint kp(Corner(0, 0, 10));
    kp.levelZeroPosition = Eigen::Vector2d(c.x, c.y);
    detector.mKeyPoints.push_back(kp);
  }
  detector.propagateToLevels(pyramid);
  ASSERT_EQ(detector.mKeyPoints.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(detector.mKeyPoints[i].level, cases[i].expectedLevel) << cases[i].x << ", " << cases[i].y;
  }

  // A pyramid of one level leaves every keypoint at level 0.
  ImagePyramid single(1, 0.5);
  single.mLevels.push_back(pyramid.mLevels[0]);
  single.mScales.push_back(1.0);
  single.mInvScales.push_back(1.0);
  for (KeyPoint& kp : detector.mKeyPoints) kp.level = 0;
  detector.propagateToLevels(single);
  for (const KeyPoint& kp : detector.mKeyPoints) EXPECT_EQ(kp.level, 0);
}

// Propagation scores at minThreshold (not at the first-pass threshold) and
// promotes only a score strictly above it: an arc whose dimmest pixel lies e
// from the centre has M = e and scores max(t, e - 1).
TEST(GridPropagation, StrictlyAboveMinThreshold) {
  struct Case {
    int excess;  // arc value - centre (negative: a dark arc)
    int expectedLevel;
  };
  const Case cases[] = {{11, 0}, {12, 1}, {20, 1}, {-11, 0}, {-12, 1}, {10, 0}};
  ImagePyramid pyramid(2, 0.5);
  pyramid.mLevels.push_back(GrayImage::createFilled(Size(400, 80), GrayPixel{100}));
  pyramid.mLevels.push_back(GrayImage::createFilled(Size(200, 40), GrayPixel{100}));
  pyramid.mScales = {1.0, 0.5};
  pyramid.mInvScales = {1.0, 2.0};
  FastCornerDetector detector;
  detector.mConfig.threshold = 25;
  detector.mConfig.minThreshold = 10;
  const int arc[9][2] = {{-3, 0}, {-3, 1}, {-2, 2}, {-1, 3}, {0, 3}, {1, 3}, {2, 2}, {3, 1}, {3, 0}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const int x = 10 + 20 * static_cast<int>(i);
    const int y = 20;
    // The dimmest pixel of the arc by exactly `excess`, the others by more.
    for (int k = 0; k < 9; ++k) {
      const int extra = k == 4 ? 0 : 30;
      const int value = 100 + (cases[i].excess > 0 ? cases[i].excess + extra : cases[i].excess - extra);
      pyramid.mLevels[1].at(x + arc[k][0], y + arc[k][1])[0] = static_cast<std::uint8_t>(value);
    }
    KeyPoint kp(Corner(2 * x, 2 * y, 50));
    detector.mKeyPoints.push_back(kp);
  }
  detector.propagateToLevels(pyramid);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(detector.mKeyPoints[i].level, cases[i].expectedLevel) << "excess " << cases[i].excess;
  }
}

// ---- the whole pipeline ----------------------------------------------------------------------

GrayImage blobPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_real_distribution<double> noise(-15.0, 15.0);
  GrayImage image(Size(width, height));
  std::vector<std::array<double, 4>> blobs;
  for (int i = 0; i < 150; ++i) {
    blobs.push_back({unit(rng) * width, unit(rng) * height, 2.0 + 6.0 * unit(rng), 240.0 * unit(rng) - 120.0});
  }
  for (int y = 0; y < image.mHeight; ++y) {
    for (int x = 0; x < image.mWidth; ++x) {
      double v = 128.0;
      for (const auto& b : blobs) {
        const double dx = std::fabs(x - b[0]), dy = std::fabs(y - b[1]);
        if (dx < b[2] && dy < b[2]) v += b[3];  // squares: plenty of corners
      }
      v += noise(rng);  // breaks the plateaus of the squares' corner responses
      image.at(x, y)[0] = static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, v)));
    }
  }
  return image;
}

TEST(GridPipeline, SpreadAndIndependentOfThreadCount) {
  const std::uint32_t seed = ZELKTest::testSeed();
  std::cout << "grid pipeline seed: " << seed << std::endl;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const GrayImage picture = blobPicture(320, 240, seed);
  ImagePyramid pyramid(3, 0.66);
  ASSERT_TRUE(pyramid.build(picture, false, 5, 1.0, false));

  std::vector<std::vector<KeyPoint>> results;
  for (int threads : {1, 5}) {
    FastCornerDetector detector;
    FastCornerDetectorConfig config;
    config.nFeatures = 300;
    config.numThreads = threads;
    detector.setConfig(config);
    detector.setImageSize(Size(320, 240), Size(0, 0));
    detector.detect(pyramid);
    results.push_back(detector.mKeyPoints);
  }
  const std::vector<KeyPoint>& kps = results[0];
  ASSERT_GT(kps.size(), 50u);
  EXPECT_LE(kps.size(), 300u);
  for (std::size_t i = 0; i < kps.size(); ++i) {
    // One descriptor per level up to `level`, or up to the level that failed.
    const std::size_t n = kps[i].descriptors.size();
    EXPECT_GE(n, 1u);
    EXPECT_TRUE(n == static_cast<std::size_t>(kps[i].level) + 1 || n == static_cast<std::size_t>(kps[i].level)) << i;
    // Every later keypoint was placed on a free mask pixel.
    for (std::size_t j = 0; j < i; ++j) {
      const double dx = std::fabs(kps[i].position.x() - kps[j].position.x());
      const double dy = std::fabs(kps[i].position.y() - kps[j].position.y());
      ASSERT_GT(std::max(dx, dy), 4.0) << i << " vs " << j;
    }
  }
  ASSERT_EQ(results[1].size(), kps.size());
  for (std::size_t i = 0; i < kps.size(); ++i) {
    EXPECT_EQ(results[1][i].position, kps[i].position);
    EXPECT_EQ(results[1][i].score, kps[i].score);
    EXPECT_EQ(results[1][i].level, kps[i].level);
    EXPECT_EQ(results[1][i].descriptors, kps[i].descriptors);
  }

  // Without descriptors nothing is removed and the levels stay as the
  // propagation left them.  With them, a keypoint goes exactly when its
  // level-0 point lies within 18 pixels of an edge, the others keep their
  // order, and one whose point on a level l >= 1 lies within 18 pixels of that
  // level's edge ends at level l with the descriptors of levels 0 to l - 1.
  FastCornerDetector plain;
  FastCornerDetectorConfig config;
  config.nFeatures = 300;
  config.computeDescriptors = false;
  plain.setConfig(config);
  plain.setImageSize(Size(320, 240), Size(0, 0));
  plain.detect(pyramid);
  const auto nearEdge = [&](std::size_t level, const KeyPoint& kp) {
    const double s = pyramid.mScales[level];
    const int x = static_cast<int>(s * kp.levelZeroPosition.x());
    const int y = static_cast<int>(s * kp.levelZeroPosition.y());
    const GrayImage& image = pyramid.mLevels[level];
    return x < 18 || y < 18 || x >= image.mWidth - 18 || y >= image.mHeight - 18;
  };
  std::size_t next = 0;
  std::size_t removed = 0;
  for (const KeyPoint& kp : plain.mKeyPoints) {
    EXPECT_TRUE(kp.descriptors.empty());
    if (nearEdge(0, kp)) {
      ++removed;
      continue;
    }
    ASSERT_LT(next, kps.size());
    const KeyPoint& with = kps[next++];
    EXPECT_EQ(with.position, kp.position);
    EXPECT_EQ(with.score, kp.score);
    int failed = -1;
    for (int l = 1; l <= kp.level && failed < 0; ++l) {
      if (nearEdge(static_cast<std::size_t>(l), kp)) failed = l;
    }
    const int level = failed < 0 ? kp.level : failed;
    EXPECT_EQ(with.level, level) << kp.position.transpose();
    EXPECT_EQ(with.descriptors.size(), static_cast<std::size_t>(failed < 0 ? level + 1 : level));
  }
  EXPECT_EQ(next, kps.size());
  // The 15-pixel border of the selection lets keypoints closer than 18 to an
  // edge through; the picture has corners all over, so some are there.
  EXPECT_GT(removed, 0u);
}

}  // namespace
}  // namespace ZELKVision
