// FastCornerDetector: FAST-9 corners found cell by cell on a grid over the
// level-0 image, spread by a quota and a distance mask, followed up the
// pyramid and given ORB descriptors; also the feature types of the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "Feature/OrbDescriptor.h"
#include "Image/Image.h"
#include "Image/Point2i.h"
#include "Image/Size.h"

namespace ZELKVision {

class ImagePyramid;
class OrbDescriptorExtractor;

// A raw FAST corner.  The score is the scanner's corner response until
// cornerScores() replaces it by the corner score at a threshold.  Positions
// are relative to the scanned image until the selection adds the cell origin.
struct Corner {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t score = 0;

  constexpr Corner() = default;
  constexpr Corner(std::int32_t px, std::int32_t py, std::int32_t s) : x(px), y(py), score(s) {}

  constexpr bool operator==(const Corner& o) const { return x == o.x && y == o.y && score == o.score; }
  constexpr bool operator!=(const Corner& o) const { return !(*this == o); }
};

static_assert(sizeof(Corner) == 3 * sizeof(std::int32_t), "Corner is three packed int32 values");

// The two lists of one scanner call: `corners` from a pass without
// suppression (every score 0), `maxima` from a pass with 3x3 non-maximum
// suppression (every score the corner response).  A call writes only the
// list of its mode.
struct FastCornerLists {
  std::vector<Corner> corners;
  std::vector<Corner> maxima;
};

// One detected feature.  `descriptors` holds one descriptor per pyramid level
// 0 to `level`, in level order.
struct KeyPoint {
  Eigen::Vector2d position = Eigen::Vector2d(0.0, 0.0);
  std::int32_t score = 0;
  Eigen::Vector2d levelZeroPosition = Eigen::Vector2d(-1.0, -1.0);
  std::int8_t level = 0;
  std::vector<OrbDescriptor> descriptors;

  KeyPoint() = default;
  // Both positions at the corner, its score, level 0, no descriptors.
  explicit KeyPoint(const Corner& corner)
      : position(static_cast<double>(corner.x), static_cast<double>(corner.y)),
        score(corner.score),
        levelZeroPosition(static_cast<double>(corner.x), static_cast<double>(corner.y)),
        level(0) {}
};

// One cell of the detection grid: its view of the level-0 image (empty until
// detect()), its origin in level-0 pixels and its index row * gridCols + col.
struct GridCell {
  GrayImage view;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t index = 0;
};

// The detector's settings; setConfig() copies the whole record.
struct FastCornerDetectorConfig {
  bool unusedFlag = false;           // carried along, read by nothing
  bool computeDescriptors = true;    // ORB descriptors after the selection
  bool adaptiveThreshold = true;     // lower the threshold in cells with too few corners
  bool precomputeRotations = true;   // the ORB extractor keeps 360 rotated patterns
  std::int32_t gridCols = 4;
  std::int32_t gridRows = 3;
  std::int32_t threshold = 25;       // first pass of every cell; the scanner takes the low 8 bits
  std::int32_t minThreshold = 3;     // floor of lowered passes and threshold of level propagation
  std::int32_t thresholdIterations = 3;
  std::uint64_t nFeatures = 2000;
  std::int8_t minDistance = 4;       // half-size of the square a keypoint marks in the mask
  std::int32_t numThreads = 4;       // OpenMP threads of both parallel loops
};

// ---- FAST-9 corner score ------------------------------------------------------
//
// The circle is the radius-3 Bresenham circle of 16 pixels, position 0 straight
// below the centre and the positions running counter-clockwise on screen
// (0 below, 4 right, 8 above, 12 left).  A pixel is a corner at barrier b when 9
// cyclically consecutive circle pixels are all > c + b, or all < c - b (exact
// integer comparisons).  Its corner response M is the largest, over the 16 arcs
// of 9, of max(min(x - c), min(c - x)); it is a corner at b exactly when M > b.

// The 16 circle offsets, in position order, for a row pitch in bytes.
void makeCircleOffsets(std::int32_t rowBytes, std::int32_t offsets[16]);

// Corner score at threshold t: max(t, M - 1), the largest barrier at which the
// pixel is still a corner (t when it is none at t + 1).  Reads the centre and
// the 16 circle pixels only; the caller keeps the circle inside the image.
std::int32_t cornerScore(const std::uint8_t* centre, const std::int32_t* offsets, std::uint32_t threshold);

// Sets the score of every corner of the list, in place and in order, to
// cornerScore() at its (x, y) on the grey image.  Every position must lie at
// least 3 pixels inside the image.
void cornerScores(const GrayImage& image, std::vector<Corner>& corners, std::uint32_t threshold);

// ---- the detector -----------------------------------------------------------------
//
// Calling order: construct, setConfig, setImageSize once, detect, read
// mKeyPoints (or size()).  The members are public so that callers and the
// selection steps read them directly, as they read the fields of an Image.
class FastCornerDetector {
 public:
  FastCornerDetector();
  ~FastCornerDetector();
  FastCornerDetector(const FastCornerDetector&) = delete;
  FastCornerDetector& operator=(const FastCornerDetector&) = delete;

  // Copies the configuration, unless nFeatures is below gridCols * gridRows
  // or the grid has no cell, in which case the old one stays.
  void setConfig(const FastCornerDetectorConfig& config);
  const FastCornerDetectorConfig& config() const { return mConfig; }

  // Lays out the grid and the occupancy mask for a level-0 image of this size,
  // makes a new ORB extractor and sets the selection border (border + 15).
  // Appends the cells, so call it once per detector.
  void setImageSize(Size imageSize, Size border);

  // The whole pipeline on the pyramid; the result is left in mKeyPoints.  With
  // a homography (of a synthetic view) the selection works in the coordinates
  // mapped through its inverse.  Level 0 must have the size of setImageSize().
  void detect(const ImagePyramid& pyramid, const std::optional<Eigen::Matrix3d>& homography = std::nullopt);

  // Step of detect(): every cell's view becomes the sub-image of level 0 at
  // the cell origin, mCellWidth + 6 by mCellHeight + 6 pixels, cut to end at
  // least 13 pixels inside the right and bottom edges (empty if nothing stays).
  void setCellViews(const GrayImage& levelZero);

  std::uint64_t size() const { return static_cast<std::uint64_t>(mKeyPoints.size()); }
  const std::vector<KeyPoint>& keyPoints() const { return mKeyPoints; }

  // The parallel loop over the cells: list i of mCellCorners becomes
  // detectInCell(mCells[i]), with numThreads OpenMP threads, static schedule.
  void detectCells();

  // FAST corners of one cell view with the adaptive threshold, in the view's
  // coordinates, highest score first (order among equal scores unspecified).
  std::vector<Corner> detectInCell(const GridCell& cell) const;

  // Keypoint selection on the grid (in level-0 coordinates, or through the
  // inverse of a view's homography), the mask square, level propagation.
  void selectOnGrid();
  void selectOnGridWarped(const Eigen::Matrix3d& homography);
  void markOccupied(const Point2i& point, std::int32_t distance);
  void propagateToLevels(const ImagePyramid& pyramid);

  // One ORB descriptor per level for every keypoint (parallel loop), then
  // removes the keypoints that got none.
  void computeDescriptors(const ImagePyramid& pyramid);

  // Every FAST-9 corner of a grey image at one threshold.  With suppression
  // `maxima` receives the strict 3x3 maxima of the corner response M (score
  // M); without, `corners` receives every corner with score 0.  Rows 3 to
  // height - 4, columns 3 to width - 4, row-major order.  The other list is
  // left as it was.
  static void runAVX2(FastCornerLists& lists, const GrayImage& image, std::uint8_t threshold,
                      bool withNonMaxSuppression);
  // The per-pixel definition of the same scan; gives the same lists.
  static void runScalar(FastCornerLists& lists, const GrayImage& image, std::uint8_t threshold,
                        bool withNonMaxSuppression);

  // The AVX2 scan on raw pixels; appends to the list (room for 8500 corners
  // is made first).  Defined for both values of the template argument.
  template <bool WithNonMaxSuppression>
  static void detectAVX2(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                         std::int32_t rowBytes, std::vector<Corner>& list, std::uint8_t threshold);

  // Field order is part of the data model; destruction runs in reverse, so the
  // extractor goes last.
  std::unique_ptr<OrbDescriptorExtractor> mOrbExtractor;
  std::vector<KeyPoint> mKeyPoints;
  std::vector<Corner> mLeftovers;
  std::vector<std::vector<Corner>> mCellCorners;
  GrayImage mOccupancyMask;
  std::vector<GridCell> mCells;
  std::int32_t mCellWidth = 0;
  std::int32_t mCellHeight = 0;
  FastCornerDetectorConfig mConfig;
  std::int32_t mBorderX = 0;
  std::int32_t mBorderY = 0;
};

}  // namespace ZELKVision
