// Heat-map of a training run at the defaults: 4000 keypoints on a 640 x 480
// canvas, 300 stamps of 9 x 9 cells per keypoint.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Image/Image.h"
#include "ObjectTracker/Trainer/Image/HeatmapCore.h"
#include "ObjectTracker/Trainer/Image/HeatmapGenerator.h"

namespace {

using namespace ZELKSDK;
using ZELKVision::GrayImage;
using ZELKVision::Point2i;
using ZELKVision::RGBImage;
using ZELKVision::Size;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// At 300 stamps per point, one iteration places 4000 x 300 = 1,200,000 stamps.
constexpr int kPoints = 4000;

std::vector<Point2i> trainingPoints() {
  // The fixed seed repeats the same points on every run of one build. Another standard library may
  // map the engine's numbers to other coordinates, so compare timings within one toolchain.
  std::mt19937 rng(42);
  // Both bounds are inclusive, hence the - 1: x runs from 0 to 639 and y from 0 to 479.
  std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1);
  std::vector<Point2i> points(kPoints);
  for (Point2i& p : points) p = Point2i(x(rng), y(rng));
  return points;
}

GrayImage trainingPicture() {
  GrayImage g(Size(kWidth, kHeight));
  std::mt19937 rng(7);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) g.at(x, y)[0] = static_cast<unsigned char>(rng());
  return g;
}

// The whole step: generator, stamping, rendering, conversion and blend.
void BM_GenerateHeatmapImages(benchmark::State& state) {
  const GrayImage picture = trainingPicture();
  const std::vector<Point2i> points = trainingPoints();
  for (auto _ : state) {
    // Declared inside the loop, so each iteration starts with empty outputs and their allocation
    // is timed.
    RGBImage heatmap, overlay;
    benchmark::DoNotOptimize(generateHeatmapImages(picture, points, heatmap, overlay, 1u));
    benchmark::DoNotOptimize(overlay.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints * static_cast<std::int64_t>(HeatmapGenerator::kDefaultCount));
}
BENCHMARK(BM_GenerateHeatmapImages)->Unit(benchmark::kMillisecond);

// Only the stamping loop of the generator.
void BM_AddPoints(benchmark::State& state) {
  const std::vector<Point2i> points = trainingPoints();
  for (auto _ : state) {
    // A new generator per iteration keeps stamps from piling up across iterations; its
    // construction is part of the measured time.
    HeatmapGenerator generator(Size(kWidth, kHeight), 0.0, 10.0, HeatmapGenerator::kDefaultCount, 1u);
    generator.addPoints(points);
    benchmark::DoNotOptimize(generator.heatmap()->mMax);
  }
  state.SetItemsProcessed(state.iterations() * kPoints * static_cast<std::int64_t>(HeatmapGenerator::kDefaultCount));
}
BENCHMARK(BM_AddPoints)->Unit(benchmark::kMillisecond);

// The same stamps through the general clipped loop, one call per stamp, for
// comparison with the vector path.
void BM_AddPointsGeneralLoop(benchmark::State& state) {
  const std::vector<Point2i> points = trainingPoints();
  std::mt19937 engine(1u);
  // Drawn once before the loop, so this benchmark does not time the drawing of offsets.
  const std::vector<HeatmapOffset> offsets = HeatmapGenerator::generateOffsets(0.0, 10.0, 300, engine);
  for (auto _ : state) {
    Heatmap* heatmap = createHeatmap(kWidth, kHeight);
    for (const Point2i& p : points) {
      for (const HeatmapOffset& o : offsets) {
        // The sum is made in signed arithmetic and then cast. With p.x = 3 and an offset of -5, -2
        // becomes 4294967294, far beyond the width of 640, so a point left of the canvas looks
        // like one past its right edge.
        const std::uint32_t x = static_cast<std::uint32_t>(p.x + static_cast<std::int32_t>(o.x));
        const std::uint32_t y = static_cast<std::uint32_t>(p.y + static_cast<std::int32_t>(o.y));
        addHeatmapPointWithStamp(heatmap, x, y, defaultHeatmapStamp());
      }
    }
    benchmark::DoNotOptimize(heatmap->mMax);
    // Each iteration owns its heat-map, so creating and freeing it are timed too; mMax has to be
    // read before this call.
    freeHeatmap(heatmap);
  }
  // iterations() is a 64-bit count and stands first, so the whole product is computed in 64 bits.
  state.SetItemsProcessed(state.iterations() * kPoints * 300);
}
BENCHMARK(BM_AddPointsGeneralLoop)->Unit(benchmark::kMillisecond);

void BM_RenderHeatmap(benchmark::State& state) {
  // Filled once outside the loop, so only run() is timed, on the same stamped heat-map each time.
  HeatmapGenerator generator(Size(kWidth, kHeight), 0.0, 10.0, HeatmapGenerator::kDefaultCount, 1u);
  generator.addPoints(trainingPoints());
  for (auto _ : state) benchmark::DoNotOptimize(generator.run());
}
BENCHMARK(BM_RenderHeatmap)->Unit(benchmark::kMillisecond);

}  // namespace
