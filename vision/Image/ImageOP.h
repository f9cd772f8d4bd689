// The chief header of the image part of the vision library: the container and
// every image operation (files, conversion, drawing, resizing, blur, pyramid).
#pragma once

#include "Image/Pixel.h"
#include "Image/Point2i.h"
#include "Image/Size.h"
#include "Image/Image.h"
#include "Image/ImageIO.h"
#include "Image/ColorConversion.h"
#include "Image/Drawing.h"
#include "Image/Resize.h"
#include "Image/ConvolutionFilter.h"
#include "Image/GaussianBlur.h"
#include "Image/ImagePyramid.h"
