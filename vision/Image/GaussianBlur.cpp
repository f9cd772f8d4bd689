// Gaussian weights and the dispatch onto the filter of the asked tap count.
#include "Image/GaussianBlur.h"

#include <cmath>

#include "Common/Log.h"
#include "Image/ConvolutionKernels.h"

namespace ZELKVision {

// Turns a tap count and sigma into normalised weights and runs the matching separable filter with
// them. The public entry picks a compile-time tap count, and the helper behind it computes one
// weight set, loads it into both filter directions and applies the filter. No state is kept here
// between calls.
bool GaussianKernelWeights(std::int32_t kernelSize, double sigma, double* weights, std::int32_t* fixedWeights) {
  if (kernelSize != 3 && kernelSize != 5 && kernelSize != 7) return false;
  const int r = (kernelSize - 1) / 2;
  const double s2 = (sigma + sigma) * sigma;
  const double pi = 3.14159265358979323846;
  double raw[7] = {};
  // Symmetric taps share one computed value.
  for (int i = 0; i <= r; ++i) {
    // The r * r term and the divisor are the same for each tap, so normalising cancels them apart
    // from rounding.
    const double g = std::exp(-static_cast<double>(i * i + r * r) / s2) / (pi * s2);
    raw[r - i] = g;
    raw[r + i] = g;
  }
  double sum = 0.0;
  for (int j = 0; j < kernelSize; ++j) sum += raw[j];
  for (int j = 0; j < kernelSize; ++j) {
    weights[j] = raw[j] / sum;
    // With 3 taps and sigma 1 the weights are about 0.2741, 0.4519, 0.2741, giving 17961, 29613,
    // 17961, which sum to 65535.
    if (fixedWeights != nullptr) fixedWeights[j] = truncateToInt32(weights[j] * 65536.0);
  }
  return true;
}

namespace {

template <int N>
void blurWith(const GrayImage& src, GrayImage& dst, double sigma, bool useFixedPoint,
              ConvolutionWorkImages* workImages) {
  ConvolutionFilter<N> filter;
  double weights[N];
  std::int32_t fixedWeights[N];
  // The result can be ignored because the switch below instantiates only 3, 5 and 7.
  GaussianKernelWeights(N, sigma, weights, fixedWeights);
  for (int j = 0; j < N; ++j) {
    filter.mHorizontalKernel[j] = weights[j];
    filter.mVerticalKernel[j] = weights[j];
    if (useFixedPoint) {
      filter.mHorizontalKernelFixed[j] = fixedWeights[j];
      filter.mVerticalKernelFixed[j] = fixedWeights[j];
    }
  }
  filter.mUseFixedPoint = useFixedPoint;
  filter.apply(src, dst, workImages);
}

}  // namespace

void GaussianBlur(const GrayImage& src, GrayImage& dst, std::int32_t kernelSize, double sigma, bool useFixedPoint,
                  ConvolutionWorkImages* workImages) {
  switch (kernelSize) {
    case 3: blurWith<3>(src, dst, sigma, useFixedPoint, workImages); break;
    case 5: blurWith<5>(src, dst, sigma, useFixedPoint, workImages); break;
    case 7: blurWith<7>(src, dst, sigma, useFixedPoint, workImages); break;
    // The caller gets no failure signal beyond this log line.
    default: ZELK_LOG_VISION("Gaussian kernel size {} not supported!", kernelSize); break;
  }
}

}  // namespace ZELKVision
