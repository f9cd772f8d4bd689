// ResizeImage and its paths: resampling of a grey image into a grey
// destination whose size the caller has already set (views accepted on both
// sides; the destination's size is never changed here).
#pragma once

#include "Image/Image.h"

namespace ZELKVision {

// Chooses the path from the sides (signed 32-bit, truncating division), first
// match wins: w == W*50/100 and h == H*50/100 -> DownscaleHalf; 66 ->
// DownscaleTwoThirds; 75 -> DownscaleThreeQuarters; otherwise ResizeBilinear.
// Returns the chosen path's result.
bool ResizeImage(const GrayImage& src, GrayImage& dst);

// Each path returns false, leaving dst untouched, when either image has no
// buffer or a zero area; the pixel rules are stated in ResizeKernels.h.
bool ResizeBilinear(const GrayImage& src, GrayImage& dst);
// Also false when the destination is more than half the source on a side.
bool DownscaleHalf(const GrayImage& src, GrayImage& dst);
// Also false when the source has fewer than 3 rows.
bool DownscaleTwoThirds(const GrayImage& src, GrayImage& dst);
// The 75 percent target has no arithmetic of its own: it is ResizeBilinear.
bool DownscaleThreeQuarters(const GrayImage& src, GrayImage& dst);

}  // namespace ZELKVision
