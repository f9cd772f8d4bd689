// Speed of the ORB descriptors per keypoint: the extractor (SSSE3 moments,
// pre-rotated or exactly rotated pattern), the same descriptor on the scalar
// moments, the moments alone, and OpenCV's ORB::compute where it is present.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Feature/OrbDescriptorExtractor.h"
#include "Feature/OrbKernels.h"

#ifdef ZELK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#endif

namespace {

using namespace ZELKVision;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kKeyPoints = 2000;

// The picture is filled on the first call and kept for the whole run. The fixed seed gives each
// benchmark the same pixels, and callers take the reference before their timed loop.
const GrayImage& picture() {
  static const GrayImage image = [] {
    GrayImage img(Size(kWidth, kHeight));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(0, 255);
    for (int y = 0; y < kHeight; ++y) {
      // The mask wraps the sum instead of clamping it: at x 639, y 479 with value 0, 1917 + 2395 =
      // 4312 becomes 216.
      for (int x = 0; x < kWidth; ++x) img.at(x, y)[0] = static_cast<std::uint8_t>((x * 3 + y * 5 + value(rng)) & 255);
    }
    return img;
  }();
  return image;
}

const std::vector<Point2i>& points() {
  static const std::vector<Point2i> pts = [] {
    std::vector<Point2i> p;
    std::mt19937 rng(11);
    // Both ends are inclusive, so x runs from 18 to 621 and y from 18 to 461. That leaves at least
    // 18 pixels on every side of a point for the patch read around it.
    std::uniform_int_distribution<int> px(18, kWidth - 19), py(18, kHeight - 19);
    for (int i = 0; i < kKeyPoints; ++i) p.emplace_back(px(rng), py(rng));
    return p;
  }();
  return pts;
}

void BM_DescriptorPrecomputed(benchmark::State& state) {
  const OrbDescriptorExtractor extractor(true);
  const GrayImage& image = picture();
  OrbDescriptor d;
  for (auto _ : state) {
    for (const Point2i& p : points()) {
      extractor.computeDescriptorPrecomputed(image, p, d);
      benchmark::DoNotOptimize(d);
    }
  }
  // One item is one keypoint, so the reported rate is keypoints per second, comparable across the
  // descriptor and moment benchmarks.
  state.SetItemsProcessed(state.iterations() * kKeyPoints);
}
BENCHMARK(BM_DescriptorPrecomputed);

void BM_DescriptorExactAngle(benchmark::State& state) {
  const OrbDescriptorExtractor extractor(false);
  const GrayImage& image = picture();
  OrbDescriptor d;
  for (auto _ : state) {
    for (const Point2i& p : points()) {
      extractor.computeDescriptor(image, p, d);
      benchmark::DoNotOptimize(d);
    }
  }
  state.SetItemsProcessed(state.iterations() * kKeyPoints);
}
BENCHMARK(BM_DescriptorExactAngle);

// The pre-rotated descriptor with the scalar twin of the moments.
void BM_DescriptorPrecomputedScalarMoments(benchmark::State& state) {
  const OrbDescriptorExtractor extractor(true);
  const GrayImage& image = picture();
  const std::uint8_t* base = image.bytes();
  OrbDescriptor d;
  for (auto _ : state) {
    for (const Point2i& p : points()) {
      // One byte per pixel lets p.x be added directly. With rows of 640 bytes, point (18, 18) lies
      // at 18 * 640 + 18 = 11538.
      const std::uint8_t* centre = base + static_cast<std::ptrdiff_t>(p.y) * image.mRowBytes + p.x;
      std::int32_t m10 = 0, m01 = 0;
      orb::scalar::orientationMoments(centre, image.mRowBytes, extractor.umax.data(), m10, m01);
      // The vertical moment goes first, as in atan2(y, x); swapping the two would select a
      // different rotated pattern in the next step.
      const float angle = orb::fastAtan2(static_cast<float>(m01), static_cast<float>(m10));
      const auto& pattern = extractor.rotatedPatterns.at(OrbDescriptorExtractor::degreesOfAngle(angle));
      orb::comparePairs(centre, image.mStride, pattern.data(), d.data());
      benchmark::DoNotOptimize(d);
    }
  }
  state.SetItemsProcessed(state.iterations() * kKeyPoints);
}
BENCHMARK(BM_DescriptorPrecomputedScalarMoments);

template <bool Vector>
void BM_Moments(benchmark::State& state) {
  // The extractor is needed here only for its umax table; no descriptor is computed.
  const OrbDescriptorExtractor extractor(false);
  const GrayImage& image = picture();
  const std::uint8_t* base = image.bytes();
  for (auto _ : state) {
    for (const Point2i& p : points()) {
      const std::uint8_t* centre = base + static_cast<std::ptrdiff_t>(p.y) * image.mRowBytes + p.x;
      std::int32_t m10 = 0, m01 = 0;
      // Vector is a compile-time constant, so each instantiation times one kernel with no choice
      // left to make per keypoint.
      if (Vector) {
        orb::ssse3::orientationMoments(centre, image.mRowBytes, extractor.umax.data(), m10, m01);
      } else {
        orb::scalar::orientationMoments(centre, image.mRowBytes, extractor.umax.data(), m10, m01);
      }
      // Both sums are marked as used, since otherwise the compiler could drop work whose result
      // nobody reads.
      benchmark::DoNotOptimize(m10);
      benchmark::DoNotOptimize(m01);
    }
  }
  state.SetItemsProcessed(state.iterations() * kKeyPoints);
}
BENCHMARK_TEMPLATE(BM_Moments, true)->Name("BM_MomentsSsse3");
BENCHMARK_TEMPLATE(BM_Moments, false)->Name("BM_MomentsScalar");

#ifdef ZELK_HAVE_OPENCV
// One level, no blur of its own beyond what compute does: the reference cost
// of OpenCV's oriented BRIEF per keypoint.
void BM_OpenCvOrbCompute(benchmark::State& state) {
  const GrayImage& image = picture();
  // The Mat borrows the pixels without copying them. Its constructor wants a non-const pointer,
  // hence the cast, and the static picture outlives it.
  const cv::Mat mat(kHeight, kWidth, CV_8UC1, const_cast<std::uint8_t*>(image.bytes()), image.mRowBytes);
  cv::Ptr<cv::ORB> orb = cv::ORB::create(kKeyPoints, 1.2f, 1, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20);
  std::vector<cv::KeyPoint> input;
  for (const Point2i& p : points()) input.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), 31.0f);
  cv::Mat descriptors;
  for (auto _ : state) {
    // compute takes the keypoints by non-const reference and may change the list, so each
    // iteration starts from a new copy. The time of that copy is part of the measurement.
    std::vector<cv::KeyPoint> kps = input;
    orb->compute(mat, kps, descriptors);
    benchmark::DoNotOptimize(descriptors.data);
  }
  state.SetItemsProcessed(state.iterations() * kKeyPoints);
}
BENCHMARK(BM_OpenCvOrbCompute);
#endif

}  // namespace
