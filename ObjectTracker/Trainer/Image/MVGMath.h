// Single-precision 4 x 4 matrix, 3-vector and quaternion helpers of the
// synthetic-view renderer, in the OpenGL convention.
#pragma once

#include <array>

namespace ZELKSDK {

// 16 floats column by column: element (row r, column c) at index 4c + r; the
// translation of an affine matrix sits at indices 12, 13, 14.
using Matrix4f = std::array<float, 16>;
// x, y, z.
using Vector3f = std::array<float, 3>;
// A 3 x 3 matrix column by column: element (r, c) at index 3c + r.
using Matrix3f = std::array<float, 9>;
// x, y, z, w.
using Quaternionf = std::array<float, 4>;

Matrix4f identityMatrix();

// All 16 pairs equal as floats, no tolerance: 0 and -0 are equal, a NaN makes
// the matrices unequal (also a matrix compared with itself).
bool matricesEqual(const Matrix4f& a, const Matrix4f& b);

// a * b; each entry summed as (a0*b0 + a1*b1) + (a2*b2 + a3*b3).
Matrix4f multiplyMatrices(const Matrix4f& a, const Matrix4f& b);

// Right-handed view matrix: f = normalised (centre - eye), s = normalised
// (f x up), u = s x f; rows (s, -s.eye), (u, -u.eye), (-f, f.eye), (0, 0, 0, 1).
// Nothing guards the normalisations: eye == centre, or centre - eye parallel
// to up, gives non-finite entries.
Matrix4f lookAt(const Vector3f& eye, const Vector3f& centre, const Vector3f& up);

// The unit quaternion of a rotation matrix, as Eigen converts it.
Quaternionf matrixToQuaternion(const Matrix3f& rotation);

}  // namespace ZELKSDK
