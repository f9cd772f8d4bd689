// Timings of the FAST-9 scanner on 640 x 480 grey pictures: the AVX2 scan
// beside its scalar twin (and OpenCV's FAST when available), and the adaptive
// threshold passes of all 12 grid cells.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Feature/FastCornerDetector.h"

#ifdef ZELK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#endif

namespace {

using namespace ZELKVision;

// A natural-looking picture: smooth waves, soft blocks and grain, which gives
// a few thousand corners at threshold 20.
GrayImage makePicture(int width, int height) {
  std::mt19937 rng(20240607u);
  std::uniform_int_distribution<int> grain(-5, 5);
  GrayImage image(Size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double v = 120 + 70 * std::sin(0.07 * x + 0.3) * std::cos(0.05 * y + 1.1);
      v += 45 * std::sin(0.23 * x * std::cos(0.013 * y)) + 30 * (((x / 23) + (y / 19)) % 2) + grain(rng);
      image.at(x, y)[0] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
    }
  }
  return image;
}

const GrayImage& picture() {
  static const GrayImage image = makePicture(640, 480);
  return image;
}

void BM_RunAVX2(benchmark::State& state) {
  const bool suppress = state.range(0) != 0;
  FastCornerLists lists;
  for (auto _ : state) {
    FastCornerDetector::runAVX2(lists, picture(), 20, suppress);
    benchmark::DoNotOptimize(lists);
  }
  state.counters["corners"] = static_cast<double>(suppress ? lists.maxima.size() : lists.corners.size());
}
BENCHMARK(BM_RunAVX2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_RunScalar(benchmark::State& state) {
  const bool suppress = state.range(0) != 0;
  FastCornerLists lists;
  for (auto _ : state) {
    FastCornerDetector::runScalar(lists, picture(), 20, suppress);
    benchmark::DoNotOptimize(lists);
  }
  state.counters["corners"] = static_cast<double>(suppress ? lists.maxima.size() : lists.corners.size());
}
BENCHMARK(BM_RunScalar)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

#ifdef ZELK_HAVE_OPENCV
void BM_OpenCVFast(benchmark::State& state) {
  const GrayImage& image = picture();
  const cv::Mat mat(image.mHeight, image.mWidth, CV_8UC1, image.mData, image.mRowBytes);
  std::vector<cv::KeyPoint> keypoints;
  for (auto _ : state) {
    cv::FAST(mat, keypoints, 20, true, cv::FastFeatureDetector::TYPE_9_16);
    benchmark::DoNotOptimize(keypoints);
  }
  state.counters["corners"] = static_cast<double>(keypoints.size());
}
BENCHMARK(BM_OpenCVFast)->Unit(benchmark::kMicrosecond);
#endif

// The adaptive passes of every cell of the default 4 x 3 grid, on one thread
// and on the default four.
void BM_AdaptiveCells(benchmark::State& state) {
  FastCornerDetector detector;
  FastCornerDetectorConfig config;
  config.numThreads = static_cast<std::int32_t>(state.range(0));
  detector.setConfig(config);
  detector.setImageSize(Size(640, 480), Size(0, 0));
  detector.setCellViews(picture());
  for (auto _ : state) {
    detector.detectCells();
    benchmark::DoNotOptimize(detector.mCellCorners);
  }
  std::size_t total = 0;
  for (const auto& list : detector.mCellCorners) total += list.size();
  state.counters["corners"] = static_cast<double>(total);
}
BENCHMARK(BM_AdaptiveCells)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
