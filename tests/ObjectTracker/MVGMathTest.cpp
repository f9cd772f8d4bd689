// Matrix and quaternion helpers of the synthetic-view renderer, against values
// worked out by hand and a product written out in the test.
#include "ObjectTracker/Trainer/Image/MVGMath.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

using ZELKSDK::Matrix3f;
using ZELKSDK::Matrix4f;
using ZELKSDK::Quaternionf;
using ZELKSDK::Vector3f;

// Element (row r, column c) of a column-major 4 x 4 matrix.
float at(const Matrix4f& m, int r, int c) { return m[static_cast<std::size_t>(4 * c + r)]; }

// Takes the entries in the order they are written on paper and stores them column by column, so
// the tests can spell out matrices as rows. The value in row 0, column 3 of a translation lands at
// index 4 * 3 + 0 = 12.
Matrix4f fromRows(const float rows[4][4]) {
  Matrix4f m{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[static_cast<std::size_t>(4 * c + r)] = rows[r][c];
  }
  return m;
}

// With a tolerance of 0 this asks for equal values, though 0 and -0 still match. A NaN entry fails
// at any tolerance, because its difference is never within the limit.
void expectRows(const Matrix4f& m, const float rows[4][4], float tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(at(m, r, c), rows[r][c], tolerance) << "row " << r << " col " << c;
  }
}

TEST(MVGMathTest, IdentityHasOnesOnTheDiagonalOnly) {
  const Matrix4f m = ZELKSDK::identityMatrix();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(at(m, r, c), r == c ? 1.0f : 0.0f);
  }
}

TEST(MVGMathTest, MatricesEqualComparesEveryEntryExactly) {
  const Matrix4f a = ZELKSDK::identityMatrix();
  EXPECT_TRUE(ZELKSDK::matricesEqual(a, a));
  for (std::size_t i = 0; i < 16; ++i) {
    Matrix4f b = a;
    // One representable step up: a 0 becomes the smallest positive float and a 1 becomes 1 +
    // 2^-23. A comparison with even a tiny tolerance, or one that leaves out an index, would still
    // answer true.
    b[i] = std::nextafter(b[i], 2.0f);
    EXPECT_FALSE(ZELKSDK::matricesEqual(a, b)) << "index " << i;
  }
  Matrix4f zero{};
  Matrix4f negativeZero{};
  // 0 and -0 differ in their sign bit but compare equal as floats, so a comparison of raw bytes
  // would fail here.
  negativeZero[7] = -0.0f;
  EXPECT_TRUE(ZELKSDK::matricesEqual(zero, negativeZero));
}

TEST(MVGMathTest, MatrixWithANaNDiffersFromItself) {
  Matrix4f m = ZELKSDK::identityMatrix();
  // The NaN sits in the last entry, so the comparison has to get through all the others first.
  // Passing the same object twice also rules out a shortcut that answers true for equal addresses.
  m[15] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(ZELKSDK::matricesEqual(m, m));
}

TEST(MVGMathTest, ProductOfTranslationAndScale) {
  const float translation[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}};
  const float scale[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}};
  // T * S scales first, then moves; S * T also scales the move.
  const float ts[4][4] = {{2, 0, 0, 1}, {0, 3, 0, 2}, {0, 0, 4, 3}, {0, 0, 0, 1}};
  // The last column is the move (1, 2, 3) multiplied by the scale: 2 * 1 = 2, 3 * 2 = 6, 4 * 3 =
  // 12. Swapping the arguments of the product would exchange ts and st, so the two checks together
  // fix the order.
  const float st[4][4] = {{2, 0, 0, 2}, {0, 3, 0, 6}, {0, 0, 4, 12}, {0, 0, 0, 1}};
  expectRows(ZELKSDK::multiplyMatrices(fromRows(translation), fromRows(scale)), ts, 0.0f);
  expectRows(ZELKSDK::multiplyMatrices(fromRows(scale), fromRows(translation)), st, 0.0f);
}

TEST(MVGMathTest, ProductMatchesTheRowTimesColumnDefinition) {
  // A fixed seed repeats the same matrices on every run with the same standard library, and it is
  // printed on failure together with the trial.
  const unsigned seed = 20261231u;
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> value(-9, 9);
  for (int trial = 0; trial < 20; ++trial) {
    Matrix4f a{};
    Matrix4f b{};
    for (auto& v : a) v = static_cast<float>(value(engine));
    for (auto& v : b) v = static_cast<float>(value(engine));
    const Matrix4f p = ZELKSDK::multiplyMatrices(a, b);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        // Small integers: every partial sum is exact in float.
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) sum += static_cast<double>(at(a, r, k)) * at(b, k, c);
        // The sum is at most 4 * 81 = 324 in magnitude, far inside the range where float holds
        // integers exactly, so equality is the right check.
        EXPECT_EQ(at(p, r, c), static_cast<float>(sum)) << "seed " << seed << " trial " << trial;
      }
    }
  }
}

TEST(MVGMathTest, LookAtAlongMinusZ) {
  // f = (0, 0, -1), s = f x up = (1, 0, 0), u = (0, 1, 0).
  const Matrix4f m = ZELKSDK::lookAt({1, 2, 3}, {1, 2, 0}, {0, 1, 0});
  // The rows are s, u and -f, and the last column is (-s.eye, -u.eye, f.eye). With the eye at (1,
  // 2, 3) that gives -1, -2 and -3.
  const float expected[4][4] = {{1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -3}, {0, 0, 0, 1}};
  expectRows(m, expected, 1e-7f);
}

TEST(MVGMathTest, LookAtFromTheXAxisWithZUp) {
  // f = (-1, 0, 0), s = f x (0, 0, 1) = (0, 1, 0), u = s x f = (0, 0, 1).
  const Matrix4f m = ZELKSDK::lookAt({3, 0, 0}, {0, 0, 0}, {0, 0, 1});
  // The third row is -f = (1, 0, 0), and its last entry is f.eye = -3. The eye is perpendicular to
  // s and u, so the other two offsets are 0.
  const float expected[4][4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, -3}, {0, 0, 0, 1}};
  expectRows(m, expected, 1e-7f);
}

TEST(MVGMathTest, LookAtPutsTheCentreOnTheMinusZAxis) {
  const Vector3f eye{0.4f, -0.7f, 1.9f};
  const Vector3f centre{0.1f, 0.2f, -0.3f};
  // Here up is not perpendicular to the view direction, unlike in the two cases above, so u has to
  // be rebuilt from s and f for the rows to come out orthonormal.
  const Matrix4f m = ZELKSDK::lookAt(eye, centre, {0, 0, 1});
  const float dx = centre[0] - eye[0];
  const float dy = centre[1] - eye[1];
  const float dz = centre[2] - eye[2];
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  for (int r = 0; r < 3; ++r) {
    // Row r of the matrix times (centre, 1). In view space the eye is the origin and the camera
    // looks along -z, so the centre must land at (0, 0, -distance), about (0, 0, -2.396) for these
    // points.
    const float mapped = at(m, r, 0) * centre[0] + at(m, r, 1) * centre[1] + at(m, r, 2) * centre[2] + at(m, r, 3);
    EXPECT_NEAR(mapped, r == 2 ? -distance : 0.0f, 1e-5f) << "row " << r;
  }
  // The upper 3 x 3 is a rotation: orthonormal rows.
  for (int r = 0; r < 3; ++r) {
    for (int q = 0; q < 3; ++q) {
      float dot = 0.0f;
      for (int c = 0; c < 3; ++c) dot += at(m, r, c) * at(m, q, c);
      EXPECT_NEAR(dot, r == q ? 1.0f : 0.0f, 1e-6f);
    }
  }
}

// In the first case there is no view direction at all, in the second f x up is the zero vector.
// The result then carries non-finite entries instead of some substitute view, so a caller has to
// keep its poses away from both.
TEST(MVGMathTest, DegenerateLookAtGivesNonFiniteEntries) {
  const auto hasNonFinite = [](const Matrix4f& m) {
    for (float v : m) {
      if (!std::isfinite(v)) return true;
    }
    return false;
  };
  EXPECT_TRUE(hasNonFinite(ZELKSDK::lookAt({1, 1, 1}, {1, 1, 1}, {0, 0, 1})));  // eye == centre
  EXPECT_TRUE(hasNonFinite(ZELKSDK::lookAt({0, 0, 5}, {0, 0, 0}, {0, 0, 1})));  // view along up
}

TEST(MVGMathTest, QuaternionsOfKnownRotations) {
  struct Case {
    const char* name;
    Matrix3f rotation;  // column by column
    // Order x, y, z, w: the scalar part comes last, as the identity {0, 0, 0, 1} shows.
    Quaternionf expected;
  };
  // sin 45 = cos 45, about 0.7071: a turn by 90 degrees has half that angle in its quaternion.
  const float h = std::sqrt(0.5f);
  const Case cases[] = {
      {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 1}},
      // 90 degrees about z: x -> y, y -> -x.
      {"z90", {0, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, h, h}},
      // 90 degrees about x: y -> z, z -> -y.
      {"x90", {1, 0, 0, 0, 0, 1, 0, -1, 0}, {h, 0, 0, h}},
      // 180 degrees about x.
      {"x180", {1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0}},
  };
  // The x180 case has trace 1 - 1 - 1 = -1 and so w = 0. A conversion that divides by w without
  // looking at the trace would break on it.
  for (const Case& c : cases) {
    const Quaternionf q = ZELKSDK::matrixToQuaternion(c.rotation);
    // q and -q are the same rotation.
    const float sign = (q[0] * c.expected[0] + q[1] * c.expected[1] + q[2] * c.expected[2] + q[3] * c.expected[3]) < 0
                           ? -1.0f
                           : 1.0f;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(sign * q[i], c.expected[i], 1e-6f) << c.name << " " << i;
  }
}

TEST(MVGMathTest, QuaternionRebuildsItsRotation) {
  // 30 degrees about the axis (1, 2, 2) / 3.
  const double angle = 30.0 * 3.14159265358979323846 / 180.0;
  const double ax = 1.0 / 3.0, ay = 2.0 / 3.0, az = 2.0 / 3.0;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  // Rodrigues' formula, written row by row. It needs an axis of unit length, which holds here: 1/9
  // + 4/9 + 4/9 = 1.
  const double rows[3][3] = {{t * ax * ax + c, t * ax * ay - s * az, t * ax * az + s * ay},
                             {t * ax * ay + s * az, t * ay * ay + c, t * ay * az - s * ax},
                             {t * ax * az - s * ay, t * ay * az + s * ax, t * az * az + c}};
  Matrix3f r{};
  for (int row = 0; row < 3; ++row) {
    // Matrix3f is stored column by column, so the row index runs fastest. Without the swap r would
    // hold the transpose, which is the opposite rotation, and the signs of x, y and z would flip
    // against w.
    for (int col = 0; col < 3; ++col) r[static_cast<std::size_t>(3 * col + row)] = static_cast<float>(rows[row][col]);
  }
  const Quaternionf q = ZELKSDK::matrixToQuaternion(r);
  const float half = static_cast<float>(angle / 2.0);
  // The quaternion is (axis * sin 15, cos 15), about (0.0863, 0.1725, 0.1725, 0.9659). As w is far
  // from 0, its sign tells reliably which of q and -q was returned.
  EXPECT_NEAR(std::fabs(q[3]), std::cos(half), 1e-6f);
  const float sign = q[3] < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(sign * q[0], static_cast<float>(ax) * std::sin(half), 1e-6f);
  EXPECT_NEAR(sign * q[1], static_cast<float>(ay) * std::sin(half), 1e-6f);
  EXPECT_NEAR(sign * q[2], static_cast<float>(az) * std::sin(half), 1e-6f);
}

}  // namespace
