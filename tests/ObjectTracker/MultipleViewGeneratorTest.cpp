// The multiple view generator and its renderer: the pose tables against the
// geodesic construction of the icosahedron, the configuration, and rendered
// views checked against the pinhole projection of the textured plane.
//
// The rendering tests need an X display with OpenGL 3.3 (CI runs them under
// xvfb-run with Mesa's llvmpipe).  Without one they fail, saying so.
#include "ObjectTracker/Trainer/Image/MultipleViewGenerator.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <Eigen/LU>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "ObjectTracker/Trainer/Image/MVGRenderer.h"
#include "support/GLDriverPin.h"
#include "TargetTrainer.h"

namespace {

using ZELKSDK::CameraCalibration;
using ZELKSDK::CameraPose;
using ZELKSDK::MultipleViewGenerator;
using ZELKSDK::MVGRenderer;
using ZELKSDK::PoseDensity;
using ZELKSDK::RenderCamera;
using ZELKSDK::TrainerConfig;
using ZELKSDK::Vector3f;
using ZELKVision::GrayImage;
using ZELKVision::RGBImage;
using ZELKVision::Size;

constexpr double kPi = 3.14159265358979323846;
// These have to agree with the focal lengths of defaultTrainingCalibration(): the generator
// renders with that calibration, while expectViewMatchesPlane() projects back with these
// constants.
constexpr double kFx = 321.21015433728;
constexpr double kFy = 320.029337062024;

CameraCalibration trainingCalibration() { return ZELKSDK::defaultTrainingCalibration(); }

// A camera for the tests that drive the renderer directly, without a generator. Its values
// describe the same camera as the matrix K in expectViewMatchesPlane(), so a change here needs the
// same change there.
RenderCamera renderCamera() {
  RenderCamera c;
  c.mResolution = {640, 480};
  c.mFocalLength = {static_cast<float>(kFx), static_cast<float>(kFy)};
  c.mInverseFocalLength = {static_cast<float>(1.0 / kFx), static_cast<float>(1.0 / kFy)};
  c.mPrincipalPoint = {320.0f, 240.0f};
  // Column by column: the principal point stands at indices 6 and 7, in the third column.
  c.mIntrinsics = {static_cast<float>(kFx), 0, 0, 0, static_cast<float>(kFy), 0, 320.0f, 240.0f, 1.0f};
  return c;
}

std::string displayHint() {
  const char* display = std::getenv("DISPLAY");
  // getenv() gives null when the variable is not set, and a null pointer must not be appended to a
  // std::string, hence the "<unset>" text.
  return std::string("no OpenGL 3.3 core context could be created (DISPLAY=") +
         (display != nullptr ? display : "<unset>") +
         "); run the rendering tests under xvfb-run -a -s \"-screen 0 1280x1024x24\" with LIBGL_ALWAYS_SOFTWARE=1";
}

// ---- pose tables -------------------------------------------------------------------

Eigen::Vector3d spherical(double polarDegrees, double azimuthDegrees) {
  // The polar angle is measured from +z and the azimuth from +x towards +y, on a sphere of radius
  // 50. So spherical(0, a) is the pole (0, 0, 50) and spherical(90, 0) is (50, 0, 0).
  const double p = polarDegrees * kPi / 180.0;
  const double a = azimuthDegrees * kPi / 180.0;
  return 50.0 * Eigen::Vector3d(std::sin(p) * std::cos(a), std::sin(p) * std::sin(a), std::cos(p));
}

Eigen::Vector3d asVector(const Vector3f& v) { return Eigen::Vector3d(v[0], v[1], v[2]); }

// The polar angle of the icosahedron's upper ring, atan(2).
const double kRing = std::atan(2.0) * 180.0 / kPi;

// The tolerance of 1e-3 absorbs the rounding of the table entries. It is far below the spacing of
// the points, which is about 9 in the densest table, so a neighbour cannot be taken for p.
bool contains(const std::vector<Vector3f>& table, const Eigen::Vector3d& p, double tolerance = 1e-3) {
  for (const Vector3f& v : table) {
    if ((asVector(v) - p).norm() < tolerance) return true;
  }
  return false;
}

// A geodesic sphere of frequency n has 10 n^2 + 2 vertices. For n = 2, 4 and 6 the upper half with
// the equator holds 26, 91 and 196 of them. MIN lacks the pole but repeats one point (26),
// MODERATE lacks one point (90) and MAX lacks three (193).
TEST(PoseTableTest, CountsOfTheThreeDensities) {
  EXPECT_EQ(ZELKSDK::poseTable(PoseDensity::MIN).size(), 26u);
  EXPECT_EQ(ZELKSDK::poseTable(PoseDensity::MODERATE).size(), 90u);
  EXPECT_EQ(ZELKSDK::poseTable(PoseDensity::MAX).size(), 193u);
}

TEST(PoseTableTest, EveryPoseLiesOnTheUpperHemisphereOfRadius50) {
  for (PoseDensity d : {PoseDensity::MIN, PoseDensity::MODERATE, PoseDensity::MAX}) {
    for (const Vector3f& v : ZELKSDK::poseTable(d)) {
      EXPECT_NEAR(asVector(v).norm(), 50.0, 1e-3);
      // The slack lets entries on the equator be rounded to just below zero.
      EXPECT_GE(v[2], -1e-4f);
    }
  }
}

TEST(PoseTableTest, MinTableRunsRingByRing) {
  const std::vector<Vector3f>& table = ZELKSDK::poseTable(PoseDensity::MIN);
  ASSERT_EQ(table.size(), 26u);
  // The second ring: the normalised midpoint of two neighbouring upper-ring
  // vertices, at azimuth 36 degrees between them.
  const Eigen::Vector3d u0 = spherical(kRing, 0.0);
  const Eigen::Vector3d u1 = spherical(kRing, 72.0);
  const double secondRing = std::acos((u0 + u1).normalized().z()) * 180.0 / kPi;
  EXPECT_NEAR(secondRing, 58.28, 0.01);
  // The order matters as well as the set: view i of the generator belongs to entry i, and other
  // tests pick out entries by their index.
  std::vector<Eigen::Vector3d> expected;
  // Half the ring angle, about 31.72 degrees: the midpoints of the edges from the pole to the
  // upper ring. For k = 0 this is (26.2866, 0, 42.5325), which is checked again as plain numbers
  // below.
  for (int k = 0; k < 5; ++k) expected.push_back(spherical(kRing / 2.0, 72.0 * k));
  for (int k = 0; k < 5; ++k) expected.push_back(spherical(secondRing, 36.0 + 72.0 * k));
  for (int k = 0; k < 5; ++k) expected.push_back(spherical(kRing, 72.0 * k));
  for (int k = 0; k < 10; ++k) expected.push_back(spherical(90.0, 18.0 + 36.0 * k));
  // Azimuth 162 is already in the equator ring above (k = 4, as 18 + 36 * 4 = 162). So entry 25
  // repeats entry 19.
  expected.push_back(spherical(90.0, 162.0));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_LT((asVector(table[i]) - expected[i]).norm(), 1e-3) << "entry " << i;
  }
  EXPECT_NEAR(table[0][0], 26.2866f, 1e-3f);
  EXPECT_NEAR(table[0][2], 42.5325f, 1e-3f);
  EXPECT_NEAR(table[19][0], -47.5528f, 1e-3f);
  EXPECT_NEAR(table[19][1], 15.4508f, 1e-3f);
  // The pole itself is left out of this table. An eye exactly above the origin looks along the up
  // vector (0, 0, 1), for which no view is defined.
  EXPECT_FALSE(contains(table, Eigen::Vector3d(0, 0, 50)));
}

TEST(PoseTableTest, ModerateTableLeadsWithItsFirstEntriesAndHoldsThePole) {
  const std::vector<Vector3f>& table = ZELKSDK::poseTable(PoseDensity::MODERATE);
  ASSERT_EQ(table.size(), 90u);
  // This is spherical(kRing / 4, 72), and the next entry is spherical(kRing / 2, 0). The table
  // does not run ring by ring as MIN does, so its order is pinned by single entries.
  EXPECT_LT((asVector(table[0]) - Eigen::Vector3d(4.2222, 12.994593, 48.096905)).norm(), 1e-3);
  EXPECT_LT((asVector(table[1]) - Eigen::Vector3d(26.2866, -0.000007, 42.532501)).norm(), 1e-3);
  EXPECT_LT((asVector(table[2]) - Eigen::Vector3d(18.0902, 13.143292, 44.721405)).norm(), 1e-3);
  // Off the z axis, so that the up vector (0, 0, 1) still defines a view.
  EXPECT_EQ(table[13][0], 0.0f);
  // Compared exactly, since contains() with its tolerance could not tell this entry from the true
  // pole. Rounding the y value to 0 would make the view degenerate.
  EXPECT_EQ(table[13][1], -0.000008f);
  EXPECT_EQ(table[13][2], 50.0f);
  EXPECT_FALSE(contains(table, spherical(kRing / 4.0, 0.0)));  // (13.6633, 0, 48.0969)
  // Frequency 4 keeps the other four points a quarter of the way from the
  // pole, the icosahedron's upper ring and the edge midpoints on the equator.
  for (int k = 1; k < 5; ++k) EXPECT_TRUE(contains(table, spherical(kRing / 4.0, 72.0 * k))) << k;
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(contains(table, spherical(kRing, 72.0 * k))) << k;
  // The equator points of the MIN table: doubling the frequency from 2 to 4 splits each edge again
  // and keeps the earlier vertices.
  for (int k = 0; k < 10; ++k) EXPECT_TRUE(contains(table, spherical(90.0, 18.0 + 36.0 * k))) << k;
}

TEST(PoseTableTest, MaxTableLeadsWithItsFirstEntriesAndMissesThreePoints) {
  const std::vector<Vector3f>& table = ZELKSDK::poseTable(PoseDensity::MAX);
  ASSERT_EQ(table.size(), 193u);
  // This is spherical(kRing / 6, 72), and the next entry is spherical(kRing / 3, 0).
  EXPECT_LT((asVector(table[0]) - Eigen::Vector3d(2.8349, 8.724993, 49.151199)).norm(), 1e-3);
  EXPECT_LT((asVector(table[1]) - Eigen::Vector3d(18.036501, -0.000008, 46.633499)).norm(), 1e-3);
  EXPECT_EQ(table[26][1], -0.000008f);
  EXPECT_EQ(table[26][2], 50.0f);
  EXPECT_FALSE(contains(table, spherical(kRing / 6.0, 0.0)));  // (9.174, 0, 49.1512)
  // These two lie 12 degrees to either side of the edge midpoint at azimuth 90.
  EXPECT_FALSE(contains(table, spherical(90.0, 78.0)));
  EXPECT_FALSE(contains(table, spherical(90.0, 102.0)));
  // Sixths of the pole-to-ring edges are vertices of frequency 6.
  for (int k = 1; k < 5; ++k) {
    // k starts at 1 because the point for k = 0, j = 1 is the one found missing above. j = 3 gives
    // the midpoints known from MIN and j = 6 the vertices of the upper ring.
    for (int j = 1; j <= 6; ++j) EXPECT_TRUE(contains(table, spherical(kRing * j / 6.0, 72.0 * k))) << k << " " << j;
  }
}

TEST(PoseTableTest, EntriesAreDistinctButForTheRepeatedMinPoint) {
  for (PoseDensity d : {PoseDensity::MIN, PoseDensity::MODERATE, PoseDensity::MAX}) {
    const std::vector<Vector3f>& table = ZELKSDK::poseTable(d);
    double closest = 1e9;
    double widest = 0.0;
    for (std::size_t i = 0; i < table.size(); ++i) {
      double nearest = 1e9;
      for (std::size_t j = 0; j < table.size(); ++j) {
        // Entries 19 and 25 of MIN are the same point. Without the exception their distance of 0
        // would become the closest value and fail the lower bound.
        if (i == j || (d == PoseDensity::MIN && ((i == 19 && j == 25) || (i == 25 && j == 19)))) continue;
        nearest = std::min(nearest, (asVector(table[i]) - asVector(table[j])).norm());
      }
      closest = std::min(closest, nearest);
      // nearest is the distance from entry i to its closest neighbour. The smallest and the
      // largest of these values bound the spacing of the whole table: the first finds crowded
      // points, the second finds isolated ones.
      widest = std::max(widest, nearest);
    }
    // A geodesic grid: every vertex has a neighbour at about the edge length
    // 50 * ring angle / frequency, none much closer.
    const double frequency = d == PoseDensity::MIN ? 2.0 : d == PoseDensity::MODERATE ? 4.0 : 6.0;
    // The ring angle is about 1.107 radians, so the edge is about 27.7 for MIN, 13.8 for MODERATE
    // and 9.2 for MAX. Edges of a geodesic grid are not all equally long, which is why the bounds
    // leave 25 % on both sides.
    const double edge = 50.0 * (kRing * kPi / 180.0) / frequency;
    EXPECT_GT(closest, 0.75 * edge) << static_cast<int>(d);
    EXPECT_LT(widest, 1.25 * edge) << static_cast<int>(d);
  }
  const std::vector<Vector3f>& min = ZELKSDK::poseTable(PoseDensity::MIN);
  EXPECT_EQ(asVector(min[19]), asVector(min[25]));
}

// ---- configuration -----------------------------------------------------------------

TEST(MultipleViewGeneratorConfigTest, NewGeneratorHoldsItsInitialValues) {
  const CameraCalibration camera = trainingCalibration();
  const MultipleViewGenerator generator(TrainerConfig(), &camera);
  EXPECT_TRUE(generator.views.empty());
  // The generator keeps the address it was given, so the calibration has to outlive it. The tests
  // therefore declare the camera first.
  EXPECT_EQ(generator.camera, &camera);
  EXPECT_EQ(generator.width, 0);
  EXPECT_EQ(generator.zNear, 1e-7f);
  // The starting density and near plane differ from the configured defaults (MIN and 1e-5). That
  // lets the next test see that loadConfiguration() really replaced them.
  EXPECT_EQ(generator.density, PoseDensity::MAX);
  EXPECT_FALSE(generator.visible);
  EXPECT_EQ(generator.poses, nullptr);
  EXPECT_EQ(generator.poseCount, 0u);
}

TEST(MultipleViewGeneratorConfigTest, LoadsTheDefaults) {
  const CameraCalibration camera = trainingCalibration();
  MultipleViewGenerator generator(TrainerConfig(), &camera);
  ASSERT_TRUE(generator.loadConfiguration());
  EXPECT_EQ(generator.width, 640);
  EXPECT_EQ(generator.height, 480);
  EXPECT_EQ(generator.zNear, 1e-5f);
  // Shrinks the table's radius of 50 to 50 / 80 = 0.625, a suitable distance for a picture plane
  // that is 2 wide and 1.5 high.
  EXPECT_EQ(generator.shrink, 1.0f / 80.0f);
  // Lifts each eye above the plane z = 0. Without it the equator poses would lie in the plane and
  // see the picture edge on.
  EXPECT_EQ(generator.zShift, 0.6f);
  EXPECT_FALSE(generator.visible);
  EXPECT_EQ(generator.density, PoseDensity::MIN);
}

TEST(MultipleViewGeneratorConfigTest, DensityNamesAreCaseSensitive) {
  struct Case {
    const char* name;
    bool accepted;
    PoseDensity density;
  };
  // A refused name keeps the density the generator started with. As that is MAX, the return value
  // is what tells an accepted "MAX" from a refused name.
  const Case cases[] = {{"MIN", true, PoseDensity::MIN},       {"MODERATE", true, PoseDensity::MODERATE},
                        {"MAX", true, PoseDensity::MAX},       {"min", false, PoseDensity::MAX},
                        {"Moderate", false, PoseDensity::MAX}, {"", false, PoseDensity::MAX}};
  const CameraCalibration camera = trainingCalibration();
  for (const Case& c : cases) {
    TrainerConfig config;
    config.mMVGRenderDensity.mValue = c.name;
    MultipleViewGenerator generator(config, &camera);
    EXPECT_EQ(generator.loadConfiguration(), c.accepted) << c.name;
    EXPECT_EQ(generator.density, c.density) << c.name;  // a refused name leaves MAX
  }
}

// ---- texture resize ----------------------------------------------------------------

RGBImage rgbRow(std::initializer_list<int> values) {
  RGBImage image(Size(static_cast<std::uint32_t>(values.size()), 1));
  int x = 0;
  for (int v : values) {
    // The three channels carry different values (v, 255 - v and a constant), so swapped or mixed
    // channels show up in the comparison.
    image.at(x, 0) = ZELKVision::RGBPixel{{static_cast<unsigned char>(v), static_cast<unsigned char>(255 - v), 7}};
    ++x;
  }
  return image;
}

TEST(ResizeToTextureTest, EnlargingInterpolatesAndClampsAtTheLastColumn) {
  // The odd value 101 puts the halfway sample at 50.5. The expected 50 therefore also shows that
  // the result is truncated, not rounded.
  const RGBImage source = rgbRow({0, 101});
  RGBImage target(Size(4, 1));
  ASSERT_TRUE(ZELKSDK::resizeToTexture(source, target));
  // Source columns 0, 0.5, 1, 1.5; the right neighbour of column 1 is itself.
  const int expected[4] = {0, 50, 101, 101};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(target.at(x, 0)[0], expected[x]) << x;
    EXPECT_EQ(target.at(x, 0)[1], 255 - expected[x] - (x == 1 ? 1 : 0)) << x;  // 255 - 50.5 truncates to 204
    EXPECT_EQ(target.at(x, 0)[2], 7);
  }
}

TEST(ResizeToTextureTest, ShrinkingSamplesEverySecondPixelOnBothAxes) {
  RGBImage source(Size(4, 4));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // The sum passes 255 in the bottom row, where the cast wraps it: (3, 3) gives 330, stored as
      // 74. The sampled pixels (0, 0), (2, 0), (0, 2) and (2, 2) hold 0, 20, 200 and 220 and stay
      // below that limit. Averaging each 2 x 2 block would give 55 for the first one instead of 0.
      source.at(x, y) = ZELKVision::RGBPixel{{static_cast<unsigned char>(10 * x + 100 * y), 0, 0}};
    }
  }
  RGBImage target(Size(2, 2));
  ASSERT_TRUE(ZELKSDK::resizeToTexture(source, target));
  EXPECT_EQ(target.at(0, 0)[0], 0);
  EXPECT_EQ(target.at(1, 0)[0], 20);
  EXPECT_EQ(target.at(0, 1)[0], 200);
  EXPECT_EQ(target.at(1, 1)[0], 220);
}

TEST(ResizeToTextureTest, EmptyImagesAreRefused) {
  RGBImage target(Size(2, 2));
  EXPECT_FALSE(ZELKSDK::resizeToTexture(RGBImage(), target));
  RGBImage empty;
  // An empty target is refused as well as an empty source, as it has no size to scale to.
  EXPECT_FALSE(ZELKSDK::resizeToTexture(rgbRow({1, 2}), empty));
}

// ---- renderer ----------------------------------------------------------------------

// Four quadrants of distinct grey (so a mirrored or upside-down view shows),
// on a 640 x 480 picture.
constexpr int kQuadrant[2][2] = {{40, 100}, {160, 230}};  // [top/bottom][left/right]

RGBImage quadrantPicture() {
  RGBImage image(Size(640, 480));
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // All three channels are equal, so turning the rendered colours into grey keeps the value.
      // The quadrants meet at column 320 and row 240, which are the inner edges that
      // expectViewMatchesPlane() skips.
      const auto v = static_cast<unsigned char>(kQuadrant[y < 240 ? 0 : 1][x < 320 ? 0 : 1]);
      image.at(x, y) = ZELKVision::RGBPixel{{v, v, v}};
    }
  }
  return image;
}

Eigen::Matrix3d rotationOf(const CameraPose& pose) {
  // Eigen's constructor takes w first, while the pose stores x, y, z, w. Passing the four values
  // straight through would describe another rotation.
  const Eigen::Quaterniond q(pose.rotation[3], pose.rotation[0], pose.rotation[1], pose.rotation[2]);
  // Removes the small length error left by float storage, since toRotationMatrix() expects a unit
  // quaternion.
  return q.normalized().toRotationMatrix();
}

// Checks a rendered view against the pinhole projection of the plane: every
// sampled view pixel is mapped back onto the plane (x from -1 to 1, y from
// -0.75 to 0.75, picture row 0 at y = +0.75) through the pose, and must show
// the quadrant there, or black off the plane.  Samples near an edge of the
// quadrants or of the plane are skipped (filtering and rasterisation rules
// may differ there).
void expectViewMatchesPlane(const GrayImage& image, const CameraPose& pose, int* onPlane) {
  const Eigen::Matrix3d R = rotationOf(pose);
  const Eigen::Vector3d t(pose.translation[0], pose.translation[1], pose.translation[2]);
  Eigen::Matrix3d K;
  // K takes a camera frame with x to the right, y down and z forward, so the pose has to be given
  // in that frame and not in OpenGL's, where y points up and z backward.
  K << kFx, 0, 320, 0, kFy, 240, 0, 0, 1;
  // Plane point (x, y, 0) -> pixel: K [r1 r2 t] (x, y, 1).
  Eigen::Matrix3d G;
  // On the plane z is 0, so the third column of R drops out and the projection becomes a 3 x 3
  // homography. It can be inverted as long as the eye does not lie in the plane itself.
  G.col(0) = R.col(0);
  G.col(1) = R.col(1);
  G.col(2) = t;
  const Eigen::Matrix3d back = (K * G).inverse();
  int checked = 0;
  int mismatches = 0;
  *onPlane = 0;
  // A step of 9 gives 71 x 53 = 3763 samples in a 640 x 480 view, which is dense enough to find a
  // wrong mapping and still quick.
  for (int v = 4; v < image.mHeight; v += 9) {
    for (int u = 4; u < image.mWidth; u += 9) {
      // The centre of pixel (u, v) lies at u + 0.5, v + 0.5. The result is (x, y, 1) divided by
      // the depth of the plane point, so h.z() has the sign of that depth.
      const Eigen::Vector3d h = back * Eigen::Vector3d(u + 0.5, v + 0.5, 1.0);
      const double x = h.x() / h.z();
      const double y = h.y() / h.z();
      // x = -1 gives column 0 and x = 1 gives column 640. On the next line y = 0.75 gives row 0
      // and y = -0.75 gives row 480, because rows run downwards while y runs up.
      const double col = (x + 1.0) * 320.0;
      const double row = (0.75 - y) / 1.5 * 480.0;
      // Within 4 texels of an edge the texture filter blends both sides.
      const double margin = 4.0;
      const bool nearEdge = std::fabs(col) < margin || std::fabs(col - 640.0) < margin || std::fabs(row) < margin ||
                            std::fabs(row - 480.0) < margin || std::fabs(col - 320.0) < margin ||
                            std::fabs(row - 240.0) < margin;
      // A depth that is not positive means the ray meets the plane behind the camera or not at
      // all. If h.z() is 0, the divisions above give infinities or NaN, for which the edge tests
      // are false, and the sample is dropped here.
      if (nearEdge || h.z() <= 0.0) continue;
      const bool inside = col > 0.0 && col < 640.0 && row > 0.0 && row < 480.0;
      const int expected = inside ? kQuadrant[row < 240.0 ? 0 : 1][col < 320.0 ? 0 : 1] : 0;
      const int actual = image.at(u, v)[0];
      ++checked;
      // Handed back so that the caller can ask for enough hits on the picture. Otherwise a pose
      // that sees just the black surroundings would match a black image perfectly.
      if (inside) ++*onPlane;
      // Two levels allow for rounding in rendering and grey conversion. Black and the four
      // quadrants are at least 40 levels apart, so a wrong quadrant cannot slip through.
      if (std::abs(actual - expected) > 2) {
        // Reports the first five mismatches in detail and merely counts the rest. A view that is
        // wrong everywhere would otherwise print thousands of messages.
        if (++mismatches <= 5) {
          ADD_FAILURE() << "view pixel (" << u << ", " << v << ") shows " << actual << ", the plane there (" << col
                        << ", " << row << ") holds " << expected;
        }
      }
    }
  }
  // Without this an empty image would pass, since the loops would not run and there would be no
  // mismatch.
  EXPECT_GT(checked, 1000);
  EXPECT_EQ(mismatches, 0);
}

class MVGRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // FAIL() in SetUp() also keeps the test body from running, so the bodies can count on an open
    // window.
    if (!renderer.initWindow(640, 480, false)) FAIL() << displayHint();
  }
  MVGRenderer renderer;
};

TEST_F(MVGRendererTest, FrontalViewShowsTheUprightPicture) {
  ASSERT_EQ(renderer.width, 640);
  ASSERT_EQ(renderer.height, 480);
  ASSERT_TRUE(renderer.createObjects(quadrantPicture()));
  // The far plane comes before the near plane. Swapping the two values compiles without complaint
  // but gives another projection.
  ASSERT_TRUE(renderer.setProjection(renderCamera(), 100.0f, 1e-5f));
  // This is the eye of the pole entry after scaling and lifting: 50 / 80 + 0.6 = 1.225, and
  // -0.000008 / 80 = -1e-7. The tiny y offset keeps the view off the up direction and decides
  // which way is up in the image: the plane's +y.
  renderer.setView({0.0f, -1e-7f, 1.225f}, {0.0f, 0.0f, 0.0f});
  renderer.renderFrame();
  const GrayImage view = renderer.getProjectionImage();
  ASSERT_EQ(view.size(), Size(640, 480));
  const CameraPose pose = renderer.getCameraPose();
  // Looking straight down: x right, y down (the plane's y up), depth 1.225.
  const Eigen::Matrix3d R = rotationOf(pose);
  // The diagonal (1, -1, -1) is a half turn about x. It leads from the plane's axes, with z
  // towards the viewer, to the camera's, with y down and z forward.
  EXPECT_NEAR(R(0, 0), 1.0, 1e-5);
  EXPECT_NEAR(R(1, 1), -1.0, 1e-5);
  EXPECT_NEAR(R(2, 2), -1.0, 1e-5);
  EXPECT_NEAR(pose.translation[2], 1.225f, 1e-5f);
  int onPlane = 0;
  expectViewMatchesPlane(view, pose, &onPlane);
  // At depth 1.225 the plane covers about 524 x 392 pixels, or roughly 2500 samples before those
  // near edges are dropped.
  EXPECT_GT(onPlane, 1000);
  // The top-left quadrant of the picture appears top left in the view.
  EXPECT_EQ(view.at(320 - 100, 240 - 80)[0], kQuadrant[0][0]);
  EXPECT_EQ(view.at(320 + 100, 240 + 80)[0], kQuadrant[1][1]);
  // The plane starts at about column 58 here, so the corner shows the background.
  EXPECT_EQ(view.at(5, 5)[0], 0);
}

TEST_F(MVGRendererTest, ObliqueViewsFollowThePinholeProjection) {
  ASSERT_TRUE(renderer.createObjects(quadrantPicture()));
  ASSERT_TRUE(renderer.setProjection(renderCamera(), 100.0f, 1e-5f));
  // Two of the eyes are off centre on both axes, in different directions, so a mirrored axis or a
  // transposed rotation cannot go unnoticed in all three views.
  const Vector3f eyes[] = {{0.45f, -0.3f, 1.0f}, {-0.5f, 0.2f, 0.9f}, {0.0f, 0.6f, 0.7f}};
  for (const Vector3f& eye : eyes) {
    renderer.setView(eye, {0.0f, 0.0f, 0.0f});
    renderer.renderFrame();
    const CameraPose pose = renderer.getCameraPose();
    // The camera centre -R^T t is the eye.
    const Eigen::Vector3d centre = -rotationOf(pose).transpose() *
                                   Eigen::Vector3d(pose.translation[0], pose.translation[1], pose.translation[2]);
    EXPECT_NEAR(centre.x(), eye[0], 1e-5);
    EXPECT_NEAR(centre.y(), eye[1], 1e-5);
    EXPECT_NEAR(centre.z(), eye[2], 1e-5);
    int onPlane = 0;
    expectViewMatchesPlane(renderer.getProjectionImage(), pose, &onPlane);
    // Lower than for the frontal view, as a slanted plane covers less of the image.
    EXPECT_GT(onPlane, 500);
  }
}

TEST_F(MVGRendererTest, TheWindowIsShownOnlyForTheDebugWindow) {
  ASSERT_TRUE(renderer.isOpen());
  EXPECT_EQ(glfwGetWindowAttrib(renderer.window, GLFW_VISIBLE), GLFW_FALSE);
  MVGRenderer shown;
  // The first renderer gives up its window before the second one opens. Shutting it down later
  // could take the other window with it, because terminating GLFW destroys every window.
  renderer.shutdown();
  ASSERT_TRUE(shown.initWindow(64, 48, true));
  EXPECT_EQ(glfwGetWindowAttrib(shown.window, GLFW_VISIBLE), GLFW_TRUE);
}

TEST_F(MVGRendererTest, EmptyPictureFailsAndReleasesGlfw) {
  EXPECT_TRUE(renderer.isOpen());
  // A failed createObjects() closes the window itself, so the renderer has to go through
  // initWindow() again before it can be used. Reading the image in between gives an empty one.
  EXPECT_FALSE(renderer.createObjects(RGBImage()));
  EXPECT_FALSE(renderer.isOpen());
  EXPECT_TRUE(renderer.getProjectionImage().isEmpty());
  // GLFW can be initialised again afterwards.
  EXPECT_TRUE(renderer.initWindow(64, 48, false));
  renderer.shutdown();
  // The second call finds nothing left to release and must do no harm, so cleanup code may call
  // shutdown() without checking the state.
  renderer.shutdown();
  EXPECT_FALSE(renderer.isOpen());
}

TEST(MVGRendererProjectionTest, NearEqualToFarGivesANonFiniteProjectionThatIsAccepted) {
  MVGRenderer renderer;
  // setProjection() works without a window, so these tests need no display. Its return value does
  // not tell whether the matrix is usable: with near equal to far the depth terms divide by near -
  // far = 0 and true still comes back.
  EXPECT_TRUE(renderer.setProjection(renderCamera(), 1.0f, 1.0f));
  EXPECT_FALSE(std::isfinite(renderer.projection[10]));
  EXPECT_FALSE(std::isfinite(renderer.projection[14]));
}

TEST(MVGRendererProjectionTest, ProjectionEntriesOfTheCamera) {
  MVGRenderer renderer;
  ASSERT_TRUE(renderer.setProjection(renderCamera(), 100.0f, 0.5f));
  const float fx = static_cast<float>(kFx);
  const float fy = static_cast<float>(kFy);
  EXPECT_FLOAT_EQ(renderer.projection[0], 2.0f * fx / 640.0f);
  EXPECT_FLOAT_EQ(renderer.projection[5], 2.0f * fy / 480.0f);
  // Entries 8 and 9 hold the offset of the principal point from the image centre. It is 0 here
  // because (320, 240) is half of 640 x 480.
  EXPECT_FLOAT_EQ(renderer.projection[8], 0.0f);
  EXPECT_FLOAT_EQ(renderer.projection[9], 0.0f);
  // Stored column by column, with n = 0.5 and f = 100: entry 10 is (f + n) / (n - f) = 100.5 /
  // -99.5, and entry 14 is 2 f n / (n - f) = 100 / -99.5.
  EXPECT_FLOAT_EQ(renderer.projection[10], 100.5f / -99.5f);
  // The -1 makes the clip-space w equal to -z, the distance in front of a camera that looks along
  // -z.
  EXPECT_EQ(renderer.projection[11], -1.0f);
  EXPECT_FLOAT_EQ(renderer.projection[14], 100.0f / -99.5f);
  EXPECT_EQ(renderer.projection[15], 0.0f);
}

TEST(MVGRendererProjectionTest, NewRendererLooksAlongMinusZWithZUp) {
  const MVGRenderer renderer;
  // yaw -90, pitch 0: front (0, 0, -1) up to rounding; right = front x (0, 0, 1).
  EXPECT_NEAR(renderer.front[0], 0.0f, 1e-6f);
  EXPECT_NEAR(renderer.front[2], -1.0f, 1e-6f);
  EXPECT_FALSE(renderer.isOpen());
  // Asking for the image before any window exists gives an empty one, just as it does after a
  // shutdown.
  EXPECT_TRUE(renderer.getProjectionImage().isEmpty());
}

// ---- whole generator ---------------------------------------------------------------

class MultipleViewGeneratorRenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One probe serves the whole suite. It is local, so it is destroyed before the first test
    // opens a window of its own.
    MVGRenderer probe;
    sDisplay = probe.initWindow(64, 48, false);
  }
  void SetUp() override {
    if (!sDisplay) FAIL() << displayHint();
  }
  static bool sDisplay;
};
bool MultipleViewGeneratorRenderTest::sDisplay = false;

TEST_F(MultipleViewGeneratorRenderTest, DefaultSettingsRenderTheMinPoses) {
  const CameraCalibration camera = trainingCalibration();
  MultipleViewGenerator generator(TrainerConfig(), &camera);
  ASSERT_TRUE(generator.loadConfiguration());
  // Needs loadConfiguration() first: until then the width is 0 and no pose table has been chosen.
  ASSERT_TRUE(generator.generateSyntheticImages(quadrantPicture()));
  ASSERT_EQ(generator.views.size(), 26u);
  EXPECT_EQ(generator.poseCount, 26u);
  const std::vector<Vector3f>& table = ZELKSDK::poseTable(PoseDensity::MIN);
  for (std::size_t i = 0; i < generator.views.size(); ++i) {
    const ZELKSDK::SyntheticView& view = generator.views[i];
    ASSERT_EQ(view.image.size(), Size(640, 480)) << i;
    CameraPose pose;
    pose.rotation = view.rotation;
    // Here position is the translation t of the pose and not the place of the eye. The eye has to
    // be worked out as -R^T t, as is done below.
    pose.translation = view.position;
    // The camera sits at shrink * table entry, lifted by zShift.
    const Eigen::Vector3d eye(table[i][0] / 80.0, table[i][1] / 80.0, table[i][2] / 80.0 + 0.6);
    const Eigen::Vector3d centre = -rotationOf(pose).transpose() *
                                   Eigen::Vector3d(view.position[0], view.position[1], view.position[2]);
    // For entry 0 the eye is (26.2866 / 80, 0, 42.5325 / 80 + 0.6), about (0.3286, 0, 1.1317).
    // Checking this for each i also proves that the views come in table order.
    EXPECT_LT((centre - eye).norm(), 1e-5) << i;
    // Views 0, 5, 10, 15, 20 and 25: at least one from each of the four rings, and the repeated
    // entry. The others get the cheaper check of the eye alone.
    if (i % 5 == 0) {
      int onPlane = 0;
      expectViewMatchesPlane(view.image, pose, &onPlane);
      EXPECT_GT(onPlane, 300) << i;
    }
  }
  // The views stay valid once the window is gone.
  generator.renderer.shutdown();
  // Each view has to own its pixels for this to hold, and not refer to memory of the renderer.
  EXPECT_EQ(generator.views[3].image.size(), Size(640, 480));
}

TEST_F(MultipleViewGeneratorRenderTest, ModerateAndMaxRenderAllTheirPoses) {
  const CameraCalibration camera = trainingCalibration();
  for (const auto& [name, count] : {std::pair<const char*, std::size_t>{"MODERATE", 90}, {"MAX", 193}}) {
    TrainerConfig config;
    config.mMVGRenderDensity.mValue = name;
    config.mImageTrainingResolution.mValue = {160, 120};  // smaller views, same camera model
    CameraCalibration small = camera;
    MultipleViewGenerator generator(config, &small);
    ASSERT_TRUE(generator.loadConfiguration());
    ASSERT_TRUE(generator.generateSyntheticImages(quadrantPicture()));
    ASSERT_EQ(generator.views.size(), count) << name;
    for (const ZELKSDK::SyntheticView& view : generator.views) {
      // A degenerate view direction would show up as NaN or infinity here. The entries most at
      // risk are the near-pole ones, 13 in MODERATE and 26 in MAX.
      for (float r : view.rotation) ASSERT_TRUE(std::isfinite(r)) << name;
      for (float p : view.position) ASSERT_TRUE(std::isfinite(p)) << name;
    }
  }
}

TEST_F(MultipleViewGeneratorRenderTest, ThePoleViewOfModerateIsNotDegenerate) {
  const CameraCalibration camera = trainingCalibration();
  TrainerConfig config;
  config.mMVGRenderDensity.mValue = "MODERATE";
  MultipleViewGenerator generator(config, &camera);
  ASSERT_TRUE(generator.loadConfiguration());
  ASSERT_TRUE(generator.generateSyntheticImages(quadrantPicture()));
  ASSERT_EQ(generator.views.size(), 90u);
  // Entry 13 is the one that misses the pole by 0.000008. After scaling by 1 / 80 about 1e-7 is
  // left, which float must still resolve for the sideways axis to be defined.
  const ZELKSDK::SyntheticView& pole = generator.views[13];
  CameraPose pose;
  pose.rotation = pole.rotation;
  pose.translation = pole.position;
  int onPlane = 0;
  expectViewMatchesPlane(pole.image, pose, &onPlane);
  EXPECT_GT(onPlane, 1000);
  // The picture must also be upright, as in the frontal view. A sideways axis lost in rounding
  // could still give a finite pose, but one turned about the view direction.
  EXPECT_EQ(pole.image.at(320 - 100, 240 - 80)[0], kQuadrant[0][0]);
}

TEST_F(MultipleViewGeneratorRenderTest, ZeroNearPlaneFailsWithoutViews) {
  const CameraCalibration camera = trainingCalibration();
  TrainerConfig config;
  config.mMVGRenderZNear.mValue = 0.0;
  MultipleViewGenerator generator(config, &camera);
  // A near plane of 0 passes the configuration and is refused when the images are generated, so
  // both return values have to be checked.
  ASSERT_TRUE(generator.loadConfiguration());
  EXPECT_FALSE(generator.generateSyntheticImages(quadrantPicture()));
  EXPECT_TRUE(generator.views.empty());
}

TEST_F(MultipleViewGeneratorRenderTest, EmptyPictureFailsBeforeAnyWindow) {
  const CameraCalibration camera = trainingCalibration();
  MultipleViewGenerator generator(TrainerConfig(), &camera);
  ASSERT_TRUE(generator.loadConfiguration());
  EXPECT_FALSE(generator.generateSyntheticImages(RGBImage()));
  EXPECT_FALSE(generator.renderer.isOpen());
  EXPECT_TRUE(generator.views.empty());
}

// Without a display GLFW cannot start; the generator answers false and
// nothing is printed or thrown.
TEST(MultipleViewGeneratorNoDisplayTest, FailsWithoutADisplay) {
  const char* display = std::getenv("DISPLAY");
  // Copied, because the pointer from getenv() may no longer be valid once the environment changes.
  const std::string saved = display != nullptr ? display : "";
  ::unsetenv("DISPLAY");
  const CameraCalibration camera = trainingCalibration();
  MultipleViewGenerator generator(TrainerConfig(), &camera);
  ASSERT_TRUE(generator.loadConfiguration());
  // The result is kept and judged after DISPLAY has been put back, since later tests in the same
  // process need the display.
  const bool rendered = generator.generateSyntheticImages(quadrantPicture());
  // A variable that was not set before stays unset. Setting it to the empty string would not be
  // the same state.
  if (display != nullptr) ::setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_FALSE(rendered);
  EXPECT_TRUE(generator.views.empty());
  EXPECT_FALSE(generator.renderer.isOpen());
}

}  // namespace
