// Grey-to-RGB conversion and the weighted blend of two RGB images; both make
// a new RGB owner image and share nothing with their inputs.
#pragma once

#include "Image/Image.h"

namespace ZELKVision {

// An RGB image of the grey image's size with the grey value in all three
// channels.  A grey image of zero area (or without buffer) gives a zero-filled
// RGB image of that (zero-area) size.  Views are read through their row pitch.
RGBImage ConvertGrayToRGB(const GrayImage& gray);

// Per channel v = b * (1 - alpha) + a * alpha in double arithmetic (summed in
// this order); the output is 255 when v > 255, else v truncated toward zero,
// and 0 when v is negative or not a number (alpha below 0).  The result has
// a's size; it stays all zero when alpha > 1, when either input is empty, or
// when their sizes differ.  Views are read through their row pitch.
RGBImage BlendImages(const RGBImage& a, const RGBImage& b, double alpha);

}  // namespace ZELKVision
