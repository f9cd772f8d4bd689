// ImagePyramid::build with the training defaults on a 640x480 picture (blur 5
// taps, sigma 1, double path, 8 levels, ratio 0.8333f), a rebuild as the
// trainer does it, and (with OpenCV) the same work done with cv::GaussianBlur
// and seven cv::resize steps.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Image/Image.h"
#include "Image/ImagePyramid.h"

#ifdef ZELK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using ZELKVision::GrayImage;
using ZELKVision::Size;

constexpr double kTrainingRatio = 0.833299994468689;

GrayImage picture() {
  GrayImage img(Size(640, 480));
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) img.at(x, y)[0] = static_cast<unsigned char>(byte(rng));
  }
  return img;
}

void BM_PyramidBuild_TrainingDefaults(benchmark::State& state) {
  const GrayImage src = picture();
  ZELKVision::ImagePyramid pyramid(8, kTrainingRatio);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pyramid.build(src, true, 5, 1.0, false));
  }
}
BENCHMARK(BM_PyramidBuild_TrainingDefaults)->Unit(benchmark::kMicrosecond);

// A fresh pyramid each time: the work images are allocated on every build.
void BM_PyramidBuild_Fresh(benchmark::State& state) {
  const GrayImage src = picture();
  for (auto _ : state) {
    ZELKVision::ImagePyramid pyramid(8, kTrainingRatio);
    benchmark::DoNotOptimize(pyramid.build(src, true, 5, 1.0, false));
  }
}
BENCHMARK(BM_PyramidBuild_Fresh)->Unit(benchmark::kMicrosecond);

void BM_PyramidBuild_ViewDefaults(benchmark::State& state) {
  const GrayImage src = picture();
  ZELKVision::ImagePyramid pyramid(3, 0.6600000262260437);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pyramid.build(src, true, 5, 1.0, false));
  }
}
BENCHMARK(BM_PyramidBuild_ViewDefaults)->Unit(benchmark::kMicrosecond);

#ifdef ZELK_HAVE_OPENCV
void BM_OpenCV_Pyramid(benchmark::State& state) {
  const GrayImage src = picture();
  const cv::Mat in(480, 640, CV_8UC1, const_cast<unsigned char*>(src.values()), src.stride());
  std::vector<cv::Mat> levels(8);
  for (auto _ : state) {
    cv::GaussianBlur(in, levels[0], cv::Size(5, 5), 1.0);
    for (int l = 1; l < 8; ++l) {
      const int w = static_cast<int>(levels[l - 1].cols * kTrainingRatio);
      const int h = static_cast<int>(levels[l - 1].rows * kTrainingRatio);
      cv::resize(levels[l - 1], levels[l], cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OpenCV_Pyramid)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
