// Gaussian blur 5x5 sigma 1 on a 640x480 picture: both paths, each pass beside
// its scalar twin, and (with OpenCV) cv::GaussianBlur for scale.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Image/ConvolutionKernels.h"
#include "Image/GaussianBlur.h"
#include "Image/Image.h"

#ifdef ZELK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using ZELKVision::GrayImage;
using ZELKVision::Size;

constexpr int kW = 640;
constexpr int kH = 480;

// Each call builds a new picture from the same seed, so callers own separate images with equal
// pixels.
GrayImage picture() {
  GrayImage img(Size(kW, kH));
  std::mt19937 rng(11);
  // The distribution is drawn as int because the standard does not define it for character types;
  // 0 to 255 then fits the cast.
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) img.at(x, y)[0] = static_cast<unsigned char>(byte(rng));
  }
  return img;
}

// state.range(0): 0 = double path, 1 = fixed point; with lent work images and
// a destination kept between calls, as the pyramid's rebuilds see it.
void BM_GaussianBlur(benchmark::State& state) {
  const GrayImage src = picture();
  const bool fixed = state.range(0) != 0;
  ZELKVision::ConvolutionWorkImages work;
  GrayImage dst;
  for (auto _ : state) {
    ZELKVision::GaussianBlur(src, dst, 5, 1.0, fixed, &work);
    benchmark::ClobberMemory();
  }
  // One item is one pixel, 640 * 480 = 307200 per iteration.
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_GaussianBlur)->Arg(0)->Arg(1);

// A new destination every call, as ImagePyramid::build passes it.
void BM_GaussianBlur_NewDestination(benchmark::State& state) {
  const GrayImage src = picture();
  ZELKVision::ConvolutionWorkImages work;
  for (auto _ : state) {
    // Declared inside the loop on purpose: creating and releasing the destination belongs to the
    // measured time, while the work images above are still reused.
    GrayImage dst;
    ZELKVision::GaussianBlur(src, dst, 5, 1.0, false, &work);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_GaussianBlur_NewDestination);

// Holds the input, intermediate and output buffers for timing one pass alone. Row passes write ti
// (fixed point) or td (double); column passes read these and write out. All three buffers are
// packed, with a stride of kW elements.
struct Passes {
  GrayImage src = picture();
  std::vector<std::int32_t> ti = std::vector<std::int32_t>(static_cast<std::size_t>(kW) * kH);
  std::vector<double> td = std::vector<double>(static_cast<std::size_t>(kW) * kH);
  std::vector<std::uint8_t> out = std::vector<std::uint8_t>(static_cast<std::size_t>(kW) * kH);
  double k[5];
  std::int32_t kf[5];
  // One call fills both weight forms, so the double and fixed-point passes use the same 5-tap,
  // sigma 1 kernel. The arrays have 5 entries and must grow with the tap count.
  Passes() { ZELKVision::GaussianKernelWeights(5, 1.0, k, kf); }
};

template <bool Vector>
void BM_RowsFixed(benchmark::State& state) {
  Passes p;
  for (auto _ : state) {
    if (Vector) {
      ZELKVision::avx2::convolveRowsFixed(p.src.values(), kW, p.ti.data(), kW, kW, kH, p.kf, 5);
    } else {
      ZELKVision::scalar::convolveRowsFixed(p.src.values(), kW, p.ti.data(), kW, kW, kH, p.kf, 5);
    }
    benchmark::ClobberMemory();
  }
}
template <bool Vector>
void BM_ColumnsFixed(benchmark::State& state) {
  Passes p;
  // The row pass runs once before timing so that the column pass reads real row sums instead of
  // zeros. The scalar version serves both variants, giving them the same preparation.
  ZELKVision::scalar::convolveRowsFixed(p.src.values(), kW, p.ti.data(), kW, kW, kH, p.kf, 5);
  for (auto _ : state) {
    if (Vector) {
      // A 5-tap column window fits 480 - 4 = 476 times into 480 rows; the last one covers rows 475
      // to 479. Results belong to the window's middle row, so output starts two rows down and
      // fills rows 2 to 477.
      ZELKVision::avx2::convolveColumnsFixed(p.ti.data(), kW, p.out.data() + 2 * kW, kW, kW, kH - 4, p.kf, 5);
    } else {
      ZELKVision::scalar::convolveColumnsFixed(p.ti.data(), kW, p.out.data() + 2 * kW, kW, kW, kH - 4, p.kf, 5);
    }
    benchmark::ClobberMemory();
  }
}
template <bool Vector>
void BM_RowsDouble(benchmark::State& state) {
  Passes p;
  for (auto _ : state) {
    if (Vector) {
      ZELKVision::avx2::convolveRowsDouble(p.src.values(), kW, p.td.data(), kW, kW, kH, p.k, 5);
    } else {
      ZELKVision::scalar::convolveRowsDouble(p.src.values(), kW, p.td.data(), kW, kW, kH, p.k, 5);
    }
    benchmark::ClobberMemory();
  }
}
template <bool Vector>
void BM_ColumnsDouble(benchmark::State& state) {
  Passes p;
  // As in the fixed-point case, the intermediate is prepared outside the timed loop, here in td
  // with the double weights.
  ZELKVision::scalar::convolveRowsDouble(p.src.values(), kW, p.td.data(), kW, kW, kH, p.k, 5);
  for (auto _ : state) {
    if (Vector) {
      ZELKVision::avx2::convolveColumnsDouble(p.td.data(), kW, p.out.data() + 2 * kW, kW, kW, kH - 4, p.k, 5);
    } else {
      ZELKVision::scalar::convolveColumnsDouble(p.td.data(), kW, p.out.data() + 2 * kW, kW, kW, kH - 4, p.k, 5);
    }
    benchmark::ClobberMemory();
  }
}
// Name replaces the template spelling in the report, so scalar and AVX2 results of a pass appear
// as a readable pair.
BENCHMARK(BM_RowsFixed<false>)->Name("BM_RowsFixed_Scalar");
BENCHMARK(BM_RowsFixed<true>)->Name("BM_RowsFixed_Avx2");
BENCHMARK(BM_ColumnsFixed<false>)->Name("BM_ColumnsFixed_Scalar");
BENCHMARK(BM_ColumnsFixed<true>)->Name("BM_ColumnsFixed_Avx2");
BENCHMARK(BM_RowsDouble<false>)->Name("BM_RowsDouble_Scalar");
BENCHMARK(BM_RowsDouble<true>)->Name("BM_RowsDouble_Avx2");
BENCHMARK(BM_ColumnsDouble<false>)->Name("BM_ColumnsDouble_Scalar");
BENCHMARK(BM_ColumnsDouble<true>)->Name("BM_ColumnsDouble_Avx2");

#ifdef ZELK_HAVE_OPENCV
void BM_OpenCV_GaussianBlur(benchmark::State& state) {
  const GrayImage src = picture();
  const cv::Mat in(kH, kW, CV_8UC1, const_cast<unsigned char*>(src.values()), src.stride());
  cv::Mat out;
  for (auto _ : state) {
    // OpenCV allocates out on the first call and reuses it afterwards, as size and type stay the
    // same. The vertical sigma is left out and therefore equals the horizontal 1.0.
    cv::GaussianBlur(in, out, cv::Size(5, 5), 1.0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OpenCV_GaussianBlur);
#endif

}  // namespace
