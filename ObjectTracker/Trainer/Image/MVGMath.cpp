// Matrix and quaternion helpers of the synthetic-view renderer.
#include "ObjectTracker/Trainer/Image/MVGMath.h"

#include <cmath>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace ZELKSDK {

namespace {

// Does the matrix arithmetic behind the synthetic views: comparing and multiplying 4 x 4 matrices,
// building a view matrix and turning a rotation into a quaternion. The functions keep no state and
// hand their results back by value. lookAt builds its axes with the local vector helpers and
// writes them into an identity matrix, while matrixToQuaternion leaves the conversion to Eigen.
Vector3f subtract(const Vector3f& a, const Vector3f& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Vector3f cross(const Vector3f& a, const Vector3f& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float dot(const Vector3f& a, const Vector3f& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vector3f normalise(const Vector3f& v) {
  const float length = std::sqrt(dot(v, v));
  return {v[0] / length, v[1] / length, v[2] / length};
}

}  // namespace

Matrix4f identityMatrix() {
  Matrix4f m{};
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  return m;
}

bool matricesEqual(const Matrix4f& a, const Matrix4f& b) {
  for (std::size_t i = 0; i < 16; ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

Matrix4f multiplyMatrices(const Matrix4f& a, const Matrix4f& b) {
  Matrix4f out{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      const float p0 = a[0 * 4 + r] * b[c * 4 + 0];
      const float p1 = a[1 * 4 + r] * b[c * 4 + 1];
      const float p2 = a[2 * 4 + r] * b[c * 4 + 2];
      const float p3 = a[3 * 4 + r] * b[c * 4 + 3];
      out[c * 4 + r] = (p0 + p1) + (p2 + p3);
    }
  }
  return out;
}

Matrix4f lookAt(const Vector3f& eye, const Vector3f& centre, const Vector3f& up) {
  const Vector3f f = normalise(subtract(centre, eye));
  const Vector3f s = normalise(cross(f, up));
  // Unit length already, since s and f are perpendicular unit vectors.
  const Vector3f u = cross(s, f);
  Matrix4f m = identityMatrix();
  // Row r, column c at 4c + r.
  for (int c = 0; c < 3; ++c) {
    m[c * 4 + 0] = s[c];
    m[c * 4 + 1] = u[c];
    m[c * 4 + 2] = -f[c];
  }
  // Moves the eye to the origin: eye (0, 0, 2) looking at (0, 0, 0) gives m[14] = -2, so the
  // centre lies at z = -2.
  m[12] = -dot(s, eye);
  m[13] = -dot(u, eye);
  m[14] = dot(f, eye);
  return m;
}

Quaternionf matrixToQuaternion(const Matrix3f& rotation) {
  // Eigen's default storage is column by column too, so the map needs no transpose.
  const Eigen::Matrix3f r = Eigen::Map<const Eigen::Matrix3f>(rotation.data());
  const Eigen::Quaternionf q(r);
  return {q.x(), q.y(), q.z(), q.w()};
}

}  // namespace ZELKSDK
