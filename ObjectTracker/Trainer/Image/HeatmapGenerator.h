// HeatmapGenerator: smears every trained keypoint into a cloud of randomly
// displaced cone stamps, renders the grid into an RGB heat-map, and the step
// that blends that heat-map under the training picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Image/Image.h"
#include "Image/Point2i.h"
#include "Image/Size.h"
#include "ObjectTracker/Trainer/Image/HeatmapCore.h"

namespace ZELKSDK {

// One random displacement of a stamp from its keypoint, in pixels.
struct HeatmapOffset {
  double x = 0.0;
  double y = 0.0;
};

class HeatmapGenerator {
 public:
  // The values the training run uses.
  static constexpr double kDefaultMean = 0.0;
  static constexpr double kDefaultSigma = 10.0;
  static constexpr std::uint64_t kDefaultCount = 300;

  // Creates the grid for the size, draws count offsets from an engine seeded by
  // std::random_device, and the colour scheme of the built-in 17 colours.  When
  // the grid cannot be created, points are ignored and run() returns false.
  HeatmapGenerator(ZELKVision::Size size, double mean, double sigma, std::uint64_t count);
  // The same with the engine seeded by the given value instead, so that a run
  // can be repeated.
  HeatmapGenerator(ZELKVision::Size size, double mean, double sigma, std::uint64_t count, std::uint32_t seed);
  ~HeatmapGenerator();

  HeatmapGenerator(const HeatmapGenerator&) = delete;
  HeatmapGenerator& operator=(const HeatmapGenerator&) = delete;

  // count offsets from a std::mt19937 seeded with one value of std::random_device:
  // two normal distributions (mean, sigma) on that one engine, x drawn from the
  // first and then y from the second, offset by offset.
  static std::vector<HeatmapOffset> generateOffsets(double mean, double sigma, std::uint64_t count);
  // The same on an engine seeded by the caller.
  static std::vector<HeatmapOffset> generateOffsets(double mean, double sigma, std::uint64_t count,
                                                    std::mt19937& engine);

  // Adds one stamp per offset o, in order, at (p.x + trunc(o.x), p.y + trunc(o.y)).
  // Stamps centred left of, above, or beyond the grid are dropped whole.
  void addPoint(ZELKVision::Point2i point);
  void addPoints(const std::vector<ZELKVision::Point2i>& points);

  // Renders the grid through the colour scheme into result(); false when the
  // grid or the scheme does not exist or memory runs out.
  bool run();

  const ZELKVision::RGBImage& result() const { return mResult; }
  const std::vector<HeatmapOffset>& offsets() const { return mOffsets; }
  const Heatmap* heatmap() const { return mHeatmap.get(); }
  const HeatmapColorScheme* colorScheme() const { return mColorScheme.get(); }

 private:
  struct Deleter {
    void operator()(Heatmap* p) const { freeHeatmap(p); }
    void operator()(HeatmapColorScheme* p) const { freeHeatmap(p); }
  };

  void setUp();

  // Field order follows the data model; the truncated offsets are a cache of
  // mOffsets for the stamping loop.
  std::unique_ptr<Heatmap, Deleter> mHeatmap;
  std::int32_t mWidth = 0;
  std::int32_t mHeight = 0;
  ZELKVision::RGBImage mResult;
  double mMean = kDefaultMean;
  double mSigma = kDefaultSigma;
  std::uint64_t mCount = kDefaultCount;
  std::vector<HeatmapOffset> mOffsets;
  std::unique_ptr<HeatmapColorScheme, Deleter> mColorScheme;
  std::vector<std::int32_t> mStepX;
  std::vector<std::int32_t> mStepY;
};

// The heat-map step of a training run.  Refuses (false, both outputs
// untouched) an empty picture or an empty point list.  Otherwise a generator of
// the picture's size (mean 0, sigma 10, 300 offsets) takes every point; on
// success heatmap := its result and overlay := BlendImages(grey picture as
// RGB, heatmap, 0.7), and the result is true.
bool generateHeatmapImages(const ZELKVision::GrayImage& picture, const std::vector<ZELKVision::Point2i>& points,
                           ZELKVision::RGBImage& heatmap, ZELKVision::RGBImage& overlay);
// The same with a fixed engine seed, so that a run can be repeated.
bool generateHeatmapImages(const ZELKVision::GrayImage& picture, const std::vector<ZELKVision::Point2i>& points,
                           ZELKVision::RGBImage& heatmap, ZELKVision::RGBImage& overlay, std::uint32_t seed);

// The blend of the step: 0.7 of the picture plus 0.3 of the heat-map.
constexpr double kHeatmapOverlayAlpha = 0.7;
ZELKVision::RGBImage blendHeatmapOverlay(const ZELKVision::GrayImage& picture, const ZELKVision::RGBImage& heatmap);

}  // namespace ZELKSDK
