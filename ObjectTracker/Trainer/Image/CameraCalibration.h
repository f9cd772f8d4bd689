// CameraCalibration: the pinhole camera with five lens-distortion coefficients
// (k1, k2, p1, p2, k3) and the Newton inverse of its distortion model.
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace ZELKSDK {

using DistortionCoefficients = Eigen::Matrix<double, 5, 1>;  // k1, k2, p1, p2, k3

// Distortion model of a normalised undistorted point (x, y), r2 = x^2 + y^2:
//   R  = 1 + k1 r2 + k2 r2^2 + k3 r2^3
//   xd = x R + p2 (r2 + 2 x^2) + p1 x y
//   yd = y R + p1 (r2 + 2 y^2) + p2 x y
// The cross terms carry factor 1 (not the 2 p1 x y of other camera models);
// undistortion inverts exactly this model, so both directions must agree.
struct CameraCalibration {
  Eigen::Vector2i mResolution = Eigen::Vector2i::Zero();         // width, height in pixels
  Eigen::Vector2d mFocalLength = Eigen::Vector2d::Zero();        // fx, fy in pixels
  Eigen::Vector2d mInverseFocalLength = Eigen::Vector2d::Zero(); // 1/fx, 1/fy (always kept in step)
  Eigen::Vector2d mPrincipalPoint = Eigen::Vector2d::Zero();     // cx, cy in pixels
  Eigen::Matrix3d mIntrinsics = Eigen::Matrix3d::Identity();     // K, column-major
  DistortionCoefficients mDistortion = DistortionCoefficients::Zero();
  // When set, undistortion starts from the map entry of the pixel and takes a
  // single step.  Nothing in the trainer fills the map today.
  bool mUseUndistortionMap = false;
  // Entry of pixel (x, y) at floor(y) * width + floor(x), width = mResolution(0).
  std::vector<Eigen::Vector2d> mUndistortionMap;
  // First-order inverse radial terms b1 = -k1, b2 = 3 k1^2 - k2, b3 = 0; kept
  // for the runtime's closed-form inverse, not read here and never written out.
  Eigen::Vector3d mInverseRadialTerms = Eigen::Vector3d::Zero();

  // Stores k1, k2, p1, p2, k3 and recomputes the inverse radial terms; touches
  // nothing else.
  void setDistortion(const DistortionCoefficients& coefficients);
  void setDistortion(const double coefficients[5]);

  // Copies resolution, focal length, inverse focal length, principal point
  // and K; distortion, map flag, map and inverse radial terms stay.
  void copyIntrinsics(const CameraCalibration& source);

  // What a trainer does when it takes over a calibration: the intrinsics and
  // the five distortion coefficients (inverse radial terms recomputed), while
  // this record's map flag and map stay as they are.
  void loadCameraCalibration(const CameraCalibration& source);

  // Newton iteration on the distortion model: starts at *start (or at
  // distorted when start is null), returns at once for maxSteps 0, stops when
  // the squared residual is strictly below tolerance^2, and otherwise returns
  // the estimate after maxSteps steps without a final test.  The Jacobian is
  // the fixed approximation the runtime uses:
  //   D   = 2 k1 + 4 k2 r2 + 6 k3 r2^2
  //   J11 = R + D x^2 + 2 p1 y + 6 p2 x
  //   J12 = J21 = D x y + 2 p1 x + 2 p2 y
  //   J22 = R + D y^2 + 2 p1 x + 6 p2 y
  // It only shapes the path: a converged result is a root of the model above.
  // A singular Jacobian ends the iteration with the current estimate.
  static Eigen::Vector2d undistortPoint(const Eigen::Vector2d& distorted,
                                        const DistortionCoefficients& coefficients,
                                        const Eigen::Vector2d* start, std::uint8_t maxSteps,
                                        double tolerance);

  // Undistorted normalised point of a pixel position: n = ((x - cx) / fx,
  // (y - cy) / fy) through the stored inverse focal lengths, then
  // undistortPoint with 8 steps (1 step from the map entry when the map is in
  // use and the pixel has an entry) and tolerance 1e-8.
  Eigen::Vector2d undistortPixel(const Eigen::Vector2d& pixel) const;

  static constexpr std::uint8_t kUndistortSteps = 8;
  static constexpr double kUndistortTolerance = 1e-8;
};

}  // namespace ZELKSDK
