// Helpers of the synthetic-view step of the image target trainer: the forward
// lens model, the side-by-side debug image of a view and the process-wide
// number of the next debug image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Image/Image.h"
#include "Image/Point2i.h"
#include "ObjectTracker/Trainer/Image/CameraCalibration.h"

namespace ZELKSDK {

// Incremented once per written debug image, never reset.  One training run at
// a time: the counter is not guarded.
extern std::uint32_t gMVGImageCounter;

// The distortion model of CameraCalibration applied to a normalised
// undistorted point (cross terms p1 x y and p2 x y of factor 1).
Eigen::Vector2d distortPoint(const Eigen::Vector2d& point, const DistortionCoefficients& coefficients);

// A 2w x h RGB image (w, h the padded picture's size): the view on the left,
// the picture on the right, red circles (radius 1) at the kept view points and
// at the target points shifted by w, and the picture's outline as seen in the
// view (left) and in the picture (right).  Pixels of the left half outside a
// view smaller than the picture stay black.
ZELKVision::RGBImage makeMVGDebugImage(const ZELKVision::GrayImage& view, const ZELKVision::GrayImage& picture,
                                       const std::vector<ZELKVision::Point2i>& viewPoints,
                                       const std::vector<ZELKVision::Point2i>& targetPoints,
                                       const std::vector<Eigen::Vector2d>& viewOutline,
                                       const std::vector<Eigen::Vector2d>& imageCorners);

// The margin test of a position carried back onto the padded picture of size
// (width, height): with (u, v) the position truncated toward zero,
// margin.x <= u < width - margin.x and margin.y <= v < height - margin.y.
// Compared in doubles, so a position at infinity or NaN (a singular view) is
// refused rather than converted.
bool insideMVGMargin(const Eigen::Vector2d& position, const Eigen::Vector2d& margin, double width, double height);

// "<name>_MVG_<number, at least 5 digits>.png", a name in the current
// directory: path separators in the target name become '_'.
std::string mvgDebugImageName(const std::string& targetName, std::uint32_t number);

}  // namespace ZELKSDK
