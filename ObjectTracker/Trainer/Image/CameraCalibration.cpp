// Pinhole camera record and the Newton inverse of its lens distortion.
#include "ObjectTracker/Trainer/Image/CameraCalibration.h"

#include <cmath>
#include <cstddef>

namespace ZELKSDK {

// Keeps a pinhole camera's derived values in step with its coefficients and turns distorted pixels
// back into undistorted normalised points. undistortPixel applies the principal point and the
// stored inverse focal length, then lets undistortPoint solve the distortion model by Newton
// steps. The start is either the distorted point itself or, when a fitting map is in use, the map
// entry of the pixel. Distortion should be changed through setDistortion, since a direct write to
// mDistortion leaves the inverse radial terms stale.
void CameraCalibration::setDistortion(const DistortionCoefficients& coefficients) {
  mDistortion = coefficients;
  const double k1 = coefficients(0);
  const double k2 = coefficients(1);
  // For k1 = 0.1 and k2 = 0.02 the terms are -0.1, 3 * 0.01 - 0.02 = 0.01 and 0.
  mInverseRadialTerms = Eigen::Vector3d(-k1, 3.0 * k1 * k1 - k2, 0.0);
}

void CameraCalibration::setDistortion(const double coefficients[5]) {
  DistortionCoefficients d;
  for (int i = 0; i < 5; ++i) d(i) = coefficients[i];
  setDistortion(d);
}

void CameraCalibration::copyIntrinsics(const CameraCalibration& source) {
  mResolution = source.mResolution;
  mFocalLength = source.mFocalLength;
  mInverseFocalLength = source.mInverseFocalLength;
  mPrincipalPoint = source.mPrincipalPoint;
  mIntrinsics = source.mIntrinsics;
}

void CameraCalibration::loadCameraCalibration(const CameraCalibration& source) {
  copyIntrinsics(source);
  // Copy first: source may be this very record.
  const DistortionCoefficients d = source.mDistortion;
  // Goes through setDistortion so that the inverse radial terms are computed from the new
  // coefficients.
  setDistortion(d);
}

// With all coefficients zero the model returns its input, so a start at the distorted point passes
// the first residual test and comes back unchanged.
Eigen::Vector2d CameraCalibration::undistortPoint(const Eigen::Vector2d& distorted,
                                                  const DistortionCoefficients& coefficients,
                                                  const Eigen::Vector2d* start, std::uint8_t maxSteps,
                                                  double tolerance) {
  Eigen::Vector2d u = start != nullptr ? *start : distorted;
  if (maxSteps == 0) return u;

  const double k1 = coefficients(0);
  const double k2 = coefficients(1);
  const double p1 = coefficients(2);
  const double p2 = coefficients(3);
  const double k3 = coefficients(4);
  // Squared once so that the loop can compare squared lengths without a root: 1e-8 becomes 1e-16.
  const double tolerance2 = tolerance * tolerance;

  for (unsigned step = 0; step < maxSteps; ++step) {
    const double x = u(0);
    const double y = u(1);
    const double r2 = x * x + y * y;
    const double r4 = r2 * r2;
    const double radial = 1.0 + k1 * r2 + k2 * r4 + k3 * r4 * r2;
    const double fx = x * radial + p2 * (r2 + 2.0 * x * x) + p1 * x * y;
    const double fy = y * radial + p1 * (r2 + 2.0 * y * y) + p2 * x * y;
    const double ex = distorted(0) - fx;
    const double ey = distorted(1) - fy;
    // The test precedes the step, so a start that already fits is returned untouched. A NaN
    // residual fails the comparison and goes on to the determinant check.
    if (ex * ex + ey * ey < tolerance2) return u;

    // Twice the derivative of the radial factor by r2, so that x * d and y * d are its derivatives
    // by x and y.
    const double d = 2.0 * k1 + 4.0 * k2 * r2 + 6.0 * k3 * r4;
    const double j11 = radial + d * x * x + 2.0 * p1 * y + 6.0 * p2 * x;
    const double j12 = d * x * y + 2.0 * p1 * x + 2.0 * p2 * y;
    const double j22 = radial + d * y * y + 2.0 * p1 * x + 6.0 * p2 * y;
    const double det = j11 * j22 - j12 * j12;
    // A singular (or non-finite) Jacobian would turn the estimate into
    // infinities; the estimate so far is the better answer.
    if (det == 0.0 || !std::isfinite(det)) return u;
    const double invDet = 1.0 / det;
    // Solves the symmetric 2 x 2 system directly. With k1 = 0.1, the rest 0 and start and target
    // (1, 0): ex = -0.1, j11 = 1.3, j22 = 1.1, so x moves by -0.1 / 1.3 to about 0.923, which the
    // model maps to about 1.0017.
    u(0) += (j22 * ex - j12 * ey) * invDet;
    u(1) += (j11 * ey - j12 * ex) * invDet;
  }
  return u;
}

Eigen::Vector2d CameraCalibration::undistortPixel(const Eigen::Vector2d& pixel) const {
  const Eigen::Vector2d normalised((pixel(0) - mPrincipalPoint(0)) * mInverseFocalLength(0),
                                   (pixel(1) - mPrincipalPoint(1)) * mInverseFocalLength(1));
  if (mUseUndistortionMap) {
    // The map is addressed only for pixels inside the resolution it covers;
    // any other pixel (or a map of the wrong size) takes the full iteration.
    const std::int32_t width = mResolution(0);
    const std::int32_t height = mResolution(1);
    const double x = pixel(0);
    const double y = pixel(1);
    if (width > 0 && height > 0 && x >= 0.0 && x < static_cast<double>(width) && y >= 0.0 &&
        y < static_cast<double>(height) &&
        mUndistortionMap.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
      // The range checks above keep this index inside the map. In a map 640 wide, pixel (10.7,
      // 2.3) has entry 2 * 640 + 10 = 1290.
      const std::int32_t index = static_cast<std::int32_t>(std::floor(y)) * width +
                                 static_cast<std::int32_t>(std::floor(x));
      const Eigen::Vector2d start = mUndistortionMap[static_cast<std::size_t>(index)];
      // The map entry only seeds the single step; the point being solved for is still the exact
      // normalised position, fraction included.
      return undistortPoint(normalised, mDistortion, &start, 1, kUndistortTolerance);
    }
  }
  return undistortPoint(normalised, mDistortion, nullptr, kUndistortSteps, kUndistortTolerance);
}

}  // namespace ZELKSDK
