/*
 * Turns keypoints into an RGB heat-map and a blend of it with the grey picture. A generator draws
 * its random offsets once, at construction, and reuses them for each point, so the points share
 * one cloud shape. Points pile up in the grid, and run() then renders that grid into the stored
 * result. The free functions at the end wrap the sequence of construct, add points, run and blend,
 * and report failure as false.
 */
#include "ObjectTracker/Trainer/Image/HeatmapGenerator.h"

#include <cmath>
#include <limits>
#include <new>

#include "Common/Log.h"
#include "Common/Profiler.h"
#include "Image/ColorConversion.h"

namespace ZELKSDK {

namespace {

using ZELKVision::GrayImage;
using ZELKVision::Point2i;
using ZELKVision::RGBImage;
using ZELKVision::Size;

// trunc toward zero into 32 bits.  Values past the range saturate and NaN goes
// to the lowest value: such positions lie off any grid and are dropped, where a
// plain conversion would be undefined.
std::int32_t truncateOffset(double v) {
  // Written as a negated comparison so that NaN, which fails every ordering test, takes this
  // branch too.
  if (!(v > static_cast<double>(std::numeric_limits<std::int32_t>::min()))) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  // Drops the fraction on both sides of zero: 3.7 becomes 3 and -3.7 becomes -3.
  return static_cast<std::int32_t>(v);
}

// Fits an unsigned side into the signed members; the grid itself is created from the unclamped
// size.
std::int32_t clampSide(std::uint32_t side) {
  return side > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(side);
}

// A null seed means the engine is seeded from std::random_device.
bool stampAndBlend(const GrayImage& picture, const std::vector<Point2i>& points, RGBImage& heatmap,
                   RGBImage& overlay, const std::uint32_t* seed);

bool runGenerator(const GrayImage& picture, const std::vector<Point2i>& points, RGBImage& heatmap,
                  RGBImage& overlay, const std::uint32_t* seed) {
  if (picture.isEmpty() || points.empty()) return false;
  // Memory running out anywhere on the way is a heat-map not made; the caller's
  // images stay as they were.
  try {
    return stampAndBlend(picture, points, heatmap, overlay, seed);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool stampAndBlend(const GrayImage& picture, const std::vector<Point2i>& points, RGBImage& heatmap,
                   RGBImage& overlay, const std::uint32_t* seed) {
  const Size size = picture.size();
  std::unique_ptr<HeatmapGenerator> generator;
  {
    ZELK_PROFILE_BLOCK("Initialize Heatmap Generator");
    generator = seed != nullptr
                    ? std::make_unique<HeatmapGenerator>(size, HeatmapGenerator::kDefaultMean,
                                                         HeatmapGenerator::kDefaultSigma,
                                                         HeatmapGenerator::kDefaultCount, *seed)
                    : std::make_unique<HeatmapGenerator>(size, HeatmapGenerator::kDefaultMean,
                                                         HeatmapGenerator::kDefaultSigma,
                                                         HeatmapGenerator::kDefaultCount);
  }
  {
    ZELK_PROFILE_BLOCK("Add points to Heatmap Generator");
    generator->addPoints(points);
  }
  {
    ZELK_PROFILE_BLOCK("Run Heatmap Generator");
    if (!generator->run()) return false;
  }
  // Blended before either output is assigned, so running out of memory here leaves both untouched.
  RGBImage blended = blendHeatmapOverlay(picture, generator->result());
  heatmap = generator->result();
  overlay = std::move(blended);
  return true;
}

}  // namespace

HeatmapGenerator::HeatmapGenerator(Size size, double mean, double sigma, std::uint64_t count)
    : mWidth(clampSide(size.width)), mHeight(clampSide(size.height)), mMean(mean), mSigma(sigma), mCount(count) {
  // May leave mHeatmap null when the grid is refused; addPoint, addPoints and run() test for that.
  mHeatmap.reset(createHeatmap(size.width, size.height));
  mOffsets = generateOffsets(mean, sigma, count);
  // Must come after mOffsets is filled, because it derives the integer steps from it.
  setUp();
}

HeatmapGenerator::HeatmapGenerator(Size size, double mean, double sigma, std::uint64_t count, std::uint32_t seed)
    : mWidth(clampSide(size.width)), mHeight(clampSide(size.height)), mMean(mean), mSigma(sigma), mCount(count) {
  mHeatmap.reset(createHeatmap(size.width, size.height));
  // The same seed repeats the offsets with the same standard library; std::normal_distribution may
  // give other values in another one.
  std::mt19937 engine(seed);
  mOffsets = generateOffsets(mean, sigma, count, engine);
  setUp();
}

HeatmapGenerator::~HeatmapGenerator() = default;

// Truncates the offsets once, so that stamping a point needs integer additions alone.
void HeatmapGenerator::setUp() {
  mColorScheme.reset(createHeatmapColorScheme(defaultHeatmapColors(), kHeatmapColorCount));
  mStepX.resize(mOffsets.size());
  mStepY.resize(mOffsets.size());
  for (std::size_t k = 0; k < mOffsets.size(); ++k) {
    mStepX[k] = truncateOffset(mOffsets[k].x);
    mStepY[k] = truncateOffset(mOffsets[k].y);
  }
}

std::vector<HeatmapOffset> HeatmapGenerator::generateOffsets(double mean, double sigma, std::uint64_t count) {
  std::random_device source;
  std::mt19937 engine(static_cast<std::uint32_t>(source()));
  return generateOffsets(mean, sigma, count, engine);
}

std::vector<HeatmapOffset> HeatmapGenerator::generateOffsets(double mean, double sigma, std::uint64_t count,
                                                             std::mt19937& engine) {
  // Two separate objects, because a normal distribution may hold back a spare value between calls;
  // sharing one for x and y could change the sequence drawn from a given seed.
  std::normal_distribution<double> xs(mean, sigma);
  std::normal_distribution<double> ys(mean, sigma);
  std::vector<HeatmapOffset> offsets(static_cast<std::size_t>(count));
  for (HeatmapOffset& o : offsets) {
    // x is drawn before y from the shared engine; swapping the two lines would change the offsets
    // a seed produces.
    o.x = xs(engine);
    o.y = ys(engine);
  }
  return offsets;
}

void HeatmapGenerator::addPoint(Point2i point) {
  if (!mHeatmap) return;
  // Hands over the whole cloud in one call. With no offsets the count is 0 and nothing is added.
  addHeatmapPointCloud(mHeatmap.get(), point.x, point.y, mStepX.data(), mStepY.data(), mStepX.size());
}

void HeatmapGenerator::addPoints(const std::vector<Point2i>& points) {
  if (!mHeatmap) return;
  for (const Point2i& p : points) addPoint(p);
}

// Reads the grid without clearing it, so more points can be added afterwards and a later call
// renders them together with the earlier ones.
bool HeatmapGenerator::run() {
  if (!mHeatmap || !mColorScheme) return false;
  const std::size_t cells = static_cast<std::size_t>(mHeatmap->mWidth) * mHeatmap->mHeight;
  std::unique_ptr<HeatmapColor[]> colors(new (std::nothrow) HeatmapColor[cells > 0 ? cells : 1]());
  if (!colors) return false;
  if (renderHeatmap(mHeatmap.get(), mColorScheme.get(), colors.get()) == nullptr) return false;
  // Filled as a local and moved into mResult at the end, so a failure on the way keeps the
  // previous result.
  RGBImage image;
  if (!image.create(Size(mHeatmap->mWidth, mHeatmap->mHeight))) return false;
  ZELKVision::RGBPixel* out = image.data();
  // Both arrays run row by row, so one index serves both. Alpha is dropped, as the RGB image has
  // three channels.
  for (std::size_t i = 0; i < cells; ++i) {
    out[i][0] = colors[i].r;
    out[i][1] = colors[i].g;
    out[i][2] = colors[i].b;
  }
  mResult = std::move(image);
  return true;
}

RGBImage blendHeatmapOverlay(const GrayImage& picture, const RGBImage& heatmap) {
  // The grey picture becomes RGB first so both inputs have the same pixel type. A grey value of
  // 100 under a heat value of 215 gives about 0.7 * 100 + 0.3 * 215 = 134.5.
  return ZELKVision::BlendImages(ZELKVision::ConvertGrayToRGB(picture), heatmap, kHeatmapOverlayAlpha);
}

bool generateHeatmapImages(const GrayImage& picture, const std::vector<Point2i>& points, RGBImage& heatmap,
                           RGBImage& overlay) {
  return runGenerator(picture, points, heatmap, overlay, nullptr);
}

bool generateHeatmapImages(const GrayImage& picture, const std::vector<Point2i>& points, RGBImage& heatmap,
                           RGBImage& overlay, std::uint32_t seed) {
  // The address of the by-value parameter is enough, since the seed is read before this call
  // returns.
  return runGenerator(picture, points, heatmap, overlay, &seed);
}

}  // namespace ZELKSDK
