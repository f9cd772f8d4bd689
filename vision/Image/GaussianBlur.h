// GaussianBlur: smoothing of a grey image with a separable, normalised 3-, 5-
// or 7-tap Gaussian, in double precision or in 16.16 fixed point.
#pragma once

#include <cstdint>

#include "Image/ConvolutionFilter.h"
#include "Image/Image.h"

namespace ZELKVision {

// The weights of an N-tap Gaussian (r = (N - 1) / 2): with s2 = (sigma + sigma)
// * sigma, g(i) = exp(-(i*i + r*r) / s2) / (pi * s2) for i = -r ... r, each
// distinct value computed once, then w(i) = g(i) / (g(-r) + ... + g(r)) summed
// in that order.  The fixed-point weights are w * 65536 truncated toward zero
// (not corrected to sum to 65536).  Returns false for any other tap count.
bool GaussianKernelWeights(std::int32_t kernelSize, double sigma, double* weights, std::int32_t* fixedWeights);

// Blurs src into dst (see ConvolutionFilter for the two paths and the frame
// each leaves).  dst gets the source's size first when it differs.  workImages,
// when not null, lends the intermediate so that it survives between calls.
// An unsupported kernel size or an empty source leaves dst unchanged.
void GaussianBlur(const GrayImage& src, GrayImage& dst, std::int32_t kernelSize, double sigma, bool useFixedPoint,
                  ConvolutionWorkImages* workImages = nullptr);

}  // namespace ZELKVision
