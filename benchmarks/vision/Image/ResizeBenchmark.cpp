// Resize paths on a 640x480 picture, each vector kernel beside its scalar twin,
// and (with OpenCV) cv::resize for scale.
#include <benchmark/benchmark.h>

#include <random>

#include "Image/Image.h"
#include "Image/Resize.h"
#include "Image/ResizeKernels.h"

#ifdef ZELK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using ZELKVision::GrayImage;
using ZELKVision::Size;

GrayImage picture() {
  GrayImage img(Size(640, 480));
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) img.at(x, y)[0] = static_cast<unsigned char>(byte(rng));
  }
  return img;
}

// ResizeImage into each of the four path sizes.
void BM_ResizeImage(benchmark::State& state) {
  const GrayImage src = picture();
  // The destination's size is the only statement of the wanted scale, so it must be set before the
  // call. It is allocated once, outside the timing.
  GrayImage dst(Size(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZELKVision::ResizeImage(src, dst));
    benchmark::ClobberMemory();
  }
  // Items are destination pixels, not source pixels: 320 x 240 counts 76800 per iteration.
  state.SetItemsProcessed(state.iterations() * dst.width() * dst.height());
}
// 320 x 240 is exactly half and 480 x 360 exactly three quarters of the source. The last two sizes
// differ by a single row.
BENCHMARK(BM_ResizeImage)->Args({320, 240})->Args({422, 316})->Args({480, 360})->Args({533, 400})->Args({533, 399});

using Kernel = void (*)(const std::uint8_t*, std::ptrdiff_t, int, int, std::uint8_t*, std::ptrdiff_t, int, int);

// The kernel is a template argument, so each instantiation has a fixed call target. Source size is
// fixed at 640 x 480; w and h must suit the ratio K works at.
template <Kernel K>
void runKernel(benchmark::State& state, int w, int h) {
  const GrayImage src = picture();
  GrayImage dst(Size(w, h));
  for (auto _ : state) {
    K(src.values(), src.stride(), 640, 480, dst.values(), dst.stride(), w, h);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

// downscaleHalf takes no source size, so this adapter drops those two arguments to match the
// Kernel signature. The caller must therefore pass a destination of half the source, as 320 x 240
// is here.
void halfScalar(const std::uint8_t* s, std::ptrdiff_t sp, int, int, std::uint8_t* d, std::ptrdiff_t dp, int w, int h) {
  ZELKVision::scalar::downscaleHalf(s, sp, d, dp, w, h);
}
void halfAvx2(const std::uint8_t* s, std::ptrdiff_t sp, int, int, std::uint8_t* d, std::ptrdiff_t dp, int w, int h) {
  ZELKVision::avx2::downscaleHalf(s, sp, d, dp, w, h);
}

void BM_DownscaleHalf_Scalar(benchmark::State& state) { runKernel<halfScalar>(state, 320, 240); }
void BM_DownscaleHalf_Avx2(benchmark::State& state) { runKernel<halfAvx2>(state, 320, 240); }
void BM_DownscaleTwoThirds_Scalar(benchmark::State& state) {
  // 422 x 316 lies slightly below two thirds of the source, which would be about 426 x 320.
  runKernel<ZELKVision::scalar::downscaleTwoThirds>(state, 422, 316);
}
void BM_DownscaleTwoThirds_Avx2(benchmark::State& state) {
  runKernel<ZELKVision::avx2::downscaleTwoThirds>(state, 422, 316);
}
void BM_Bilinear_Scalar(benchmark::State& state) { runKernel<ZELKVision::scalar::resizeBilinear>(state, 533, 399); }
void BM_Bilinear_Avx2(benchmark::State& state) { runKernel<ZELKVision::avx2::resizeBilinear>(state, 533, 399); }
BENCHMARK(BM_DownscaleHalf_Scalar);
BENCHMARK(BM_DownscaleHalf_Avx2);
BENCHMARK(BM_DownscaleTwoThirds_Scalar);
BENCHMARK(BM_DownscaleTwoThirds_Avx2);
BENCHMARK(BM_Bilinear_Scalar);
BENCHMARK(BM_Bilinear_Avx2);

#ifdef ZELK_HAVE_OPENCV
void BM_OpenCV_ResizeLinear(benchmark::State& state) {
  const GrayImage src = picture();
  const cv::Mat in(480, 640, CV_8UC1, const_cast<unsigned char*>(src.values()), src.stride());
  cv::Mat out;
  for (auto _ : state) {
    // cv::Size takes width first. The zero scale factors make OpenCV derive them from the
    // destination size.
    cv::resize(in, out, cv::Size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), 0, 0,
               cv::INTER_LINEAR);
    benchmark::ClobberMemory();
  }
}
// These sizes also occur in BM_ResizeImage and the kernel pairs, so their times can be compared
// directly.
BENCHMARK(BM_OpenCV_ResizeLinear)->Args({320, 240})->Args({422, 316})->Args({533, 399});
#endif

}  // namespace
