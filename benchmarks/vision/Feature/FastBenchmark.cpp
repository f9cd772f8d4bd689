// Timings of the FAST-9 scanner on 640 x 480 grey pictures: the AVX2 scan
// beside its scalar twin (and OpenCV's FAST when available), the adaptive
// threshold passes of all 12 grid cells (beside OpenCV's FAST at the four
// thresholds of the default passes), and the whole detect of the image trainer
// beside OpenCV's ORB on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Feature/FastCornerDetector.h"
#include "Image/ImagePyramid.h"

#ifdef ZELK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#endif

namespace {

using namespace ZELKVision;

// Two 640 x 480 pictures.  Textured: smooth waves, soft blocks and grain,
// a few thousand corners at threshold 20 and most cells full at once.  Scene:
// shaded flat shapes on a gradient with light grain, few corners, so that most
// cells go through the lowered passes.
GrayImage makeTextured(int width, int height) {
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

GrayImage makeScene(int width, int height) {
  std::mt19937 rng(77u);
  std::uniform_int_distribution<int> grain(-2, 2);
  std::uniform_int_distribution<int> coord(0, 639);
  std::vector<double> base(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) base[static_cast<std::size_t>(y) * width + x] = 60 + 0.15 * x + 0.1 * y;
  }
  for (int s = 0; s < 60; ++s) {
    const int x0 = coord(rng) % width, y0 = coord(rng) % height;
    const int w = 10 + coord(rng) % 80, h = 10 + coord(rng) % 60;
    const double level = 30 + coord(rng) % 200;
    const bool disc = s % 3 == 0;
    for (int y = y0; y < std::min(height, y0 + h); ++y) {
      for (int x = x0; x < std::min(width, x0 + w); ++x) {
        const double dx = (x - x0 - w / 2.0) / (w / 2.0), dy = (y - y0 - h / 2.0) / (h / 2.0);
        if (disc && dx * dx + dy * dy > 1.0) continue;
        base[static_cast<std::size_t>(y) * width + x] = level + 0.2 * (x - x0);
      }
    }
  }
  GrayImage image(Size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double v = base[static_cast<std::size_t>(y) * width + x] + grain(rng);
      image.at(x, y)[0] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
    }
  }
  return image;
}

const GrayImage& picture(int kind = 0) {
  static const GrayImage textured = makeTextured(640, 480);
  static const GrayImage scene = makeScene(640, 480);
  return kind == 0 ? textured : scene;
}

void BM_RunAVX2(benchmark::State& state) {
  const bool suppress = state.range(0) != 0;
  const GrayImage& image = picture(static_cast<int>(state.range(1)));
  const std::uint8_t threshold = static_cast<std::uint8_t>(state.range(2));
  FastCornerLists lists;
  for (auto _ : state) {
    FastCornerDetector::runAVX2(lists, image, threshold, suppress);
    benchmark::DoNotOptimize(lists);
  }
  state.counters["corners"] = static_cast<double>(suppress ? lists.maxima.size() : lists.corners.size());
}
// Arguments: suppression (1) or not (0), picture (0 textured, 1 scene),
// threshold (20 as in the comparisons, 3 the floor of the lowered passes).
BENCHMARK(BM_RunAVX2)->ArgsProduct({{1, 0}, {0, 1}, {20}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunAVX2)->ArgsProduct({{1}, {0, 1}, {3}})->Unit(benchmark::kMicrosecond);

void BM_RunScalar(benchmark::State& state) {
  const bool suppress = state.range(0) != 0;
  const GrayImage& image = picture(static_cast<int>(state.range(1)));
  FastCornerLists lists;
  for (auto _ : state) {
    FastCornerDetector::runScalar(lists, image, 20, suppress);
    benchmark::DoNotOptimize(lists);
  }
  state.counters["corners"] = static_cast<double>(suppress ? lists.maxima.size() : lists.corners.size());
}
BENCHMARK(BM_RunScalar)->ArgsProduct({{1, 0}, {0, 1}})->Unit(benchmark::kMicrosecond);

#ifdef ZELK_HAVE_OPENCV
void BM_OpenCVFast(benchmark::State& state) {
  const GrayImage& image = picture(static_cast<int>(state.range(0)));
  const cv::Mat mat(image.mHeight, image.mWidth, CV_8UC1, image.mData, image.mRowBytes);
  std::vector<cv::KeyPoint> keypoints;
  for (auto _ : state) {
    cv::FAST(mat, keypoints, 20, true, cv::FastFeatureDetector::TYPE_9_16);
    benchmark::DoNotOptimize(keypoints);
  }
  state.counters["corners"] = static_cast<double>(keypoints.size());
}
BENCHMARK(BM_OpenCVFast)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

// The adaptive passes of every cell of the default 4 x 3 grid, on one thread
// and on the default four.  Arguments: threads, picture.
void BM_AdaptiveCells(benchmark::State& state) {
  FastCornerDetector detector;
  FastCornerDetectorConfig config;
  config.numThreads = static_cast<std::int32_t>(state.range(0));
  detector.setConfig(config);
  detector.setImageSize(Size(640, 480), Size(0, 0));
  detector.setCellViews(picture(static_cast<int>(state.range(1))));
  for (auto _ : state) {
    detector.detectCells();
    benchmark::DoNotOptimize(detector.mCellCorners);
  }
  std::size_t total = 0;
  for (const auto& list : detector.mCellCorners) total += list.size();
  state.counters["corners"] = static_cast<double>(total);
}
BENCHMARK(BM_AdaptiveCells)->ArgsProduct({{1, 4}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef ZELK_HAVE_OPENCV
// The reference of the adaptive passes: OpenCV's FAST over the whole picture
// at 25, 12, 6 and 3 (the default passes), one after the other.
void BM_OpenCVFastPasses(benchmark::State& state) {
  cv::setNumThreads(1);
  const GrayImage& image = picture(static_cast<int>(state.range(0)));
  const cv::Mat mat(image.mHeight, image.mWidth, CV_8UC1, image.mData, image.mRowBytes);
  std::vector<cv::KeyPoint> keypoints;
  std::size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (int threshold : {25, 12, 6, 3}) {
      cv::FAST(mat, keypoints, threshold, true, cv::FastFeatureDetector::TYPE_9_16);
      total += keypoints.size();
      benchmark::DoNotOptimize(keypoints);
    }
  }
  state.counters["corners"] = static_cast<double>(total);
}
BENCHMARK(BM_OpenCVFastPasses)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

// The image trainer's detection: an 8-level pyramid (ratio 0.8333, blurred
// with the 5-tap double-precision Gaussian) built once, then per iteration a
// detector configured as the trainer does it (threshold 20, 4000 features,
// 4 x 3 grid, the other fields at their defaults, four threads) runs
// setConfig, setImageSize and detect with descriptors.  Argument: picture.
void BM_TrainerDetect(benchmark::State& state) {
  ImagePyramid pyramid(8, 0.833299994468689);
  if (!pyramid.build(picture(static_cast<int>(state.range(0))), true, 5, 1.0, false)) {
    state.SkipWithError("pyramid not built");
    return;
  }
  FastCornerDetectorConfig config;
  config.threshold = 20;
  config.nFeatures = 4000;
  config.gridRows = 3;
  config.gridCols = 4;
  std::size_t found = 0;
  for (auto _ : state) {
    FastCornerDetector detector;
    detector.setConfig(config);
    detector.setImageSize(Size(640, 480), Size(0, 0));
    detector.detect(pyramid, std::nullopt);
    found = detector.size();
    benchmark::DoNotOptimize(detector.mKeyPoints);
  }
  state.counters["keypoints"] = static_cast<double>(found);
}
BENCHMARK(BM_TrainerDetect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef ZELK_HAVE_OPENCV
// OpenCV's ORB with 4000 features, 8 levels and scale 1.2 on one thread.
void BM_OpenCVOrb(benchmark::State& state) {
  cv::setNumThreads(1);
  const GrayImage& image = picture(static_cast<int>(state.range(0)));
  const cv::Mat mat(image.mHeight, image.mWidth, CV_8UC1, image.mData, image.mRowBytes);
  cv::Ptr<cv::ORB> orb = cv::ORB::create(4000, 1.2f, 8);
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  for (auto _ : state) {
    orb->detectAndCompute(mat, cv::noArray(), keypoints, descriptors);
    benchmark::DoNotOptimize(descriptors.data);
  }
  state.counters["keypoints"] = static_cast<double>(keypoints.size());
}
BENCHMARK(BM_OpenCVOrb)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

}  // namespace
