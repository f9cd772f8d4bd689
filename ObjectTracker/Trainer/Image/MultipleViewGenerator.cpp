// The multiple view generator: the pose tables on the hemisphere and the
// rendering of one view per pose.
#include "ObjectTracker/Trainer/Image/MultipleViewGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <Eigen/Core>

#include "Common/Log.h"

namespace ZELKSDK {

using ZELKVision::GrayImage;
using ZELKVision::RGBImage;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadius = 50.0;
// Two unit vectors closer than this are the same vertex of a subdivision.
constexpr double kSameVertex = 1e-9;
// A pose exactly on the z axis has no defined view with the up vector
// (0, 0, 1); the pole stands slightly off the axis.
constexpr float kPoleOffsetY = -0.000008f;

using Unit = Eigen::Vector3d;

struct Triangle {
  // apex, then the two ends of the side that runs parallel to the horizontal
  // edge of the icosahedron face the triangle comes from.
  Unit apex;
  Unit left;
  Unit right;
};

Unit atSpherical(double polarDegrees, double azimuthDegrees) {
  const double polar = polarDegrees * kPi / 180.0;
  const double azimuth = azimuthDegrees * kPi / 180.0;
  return Unit(std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth), std::cos(polar));
}

// The 20 faces of the icosahedron with the pole (0, 0, 1), an upper ring at
// azimuths k * 72 degrees and z = 1/sqrt(5), a lower ring at 36 + k * 72 degrees
// and z = -1/sqrt(5), and the south pole.  Each face has one horizontal edge
// (both ends at equal height); the apex is the corner opposite it.
std::vector<Triangle> icosahedronFaces() {
  const double ringPolar = std::acos(1.0 / std::sqrt(5.0)) * 180.0 / kPi;
  const Unit north(0.0, 0.0, 1.0);
  const Unit south(0.0, 0.0, -1.0);
  std::vector<Triangle> faces;
  for (int k = 0; k < 5; ++k) {
    const Unit u0 = atSpherical(ringPolar, 72.0 * k);
    const Unit u1 = atSpherical(ringPolar, 72.0 * (k + 1));
    const Unit l0 = atSpherical(180.0 - ringPolar, 36.0 + 72.0 * k);
    const Unit l1 = atSpherical(180.0 - ringPolar, 36.0 + 72.0 * (k + 1));
    faces.push_back({north, u0, u1});
    faces.push_back({l0, u0, u1});
    faces.push_back({u1, l0, l1});
    faces.push_back({south, l0, l1});
  }
  return faces;
}

Unit midpoint(const Unit& a, const Unit& b) { return (a + b).normalized(); }

// Point at fraction t of the great-circle arc from a to b.
Unit alongArc(const Unit& a, const Unit& b, double t) {
  const double angle = std::acos(std::clamp(a.dot(b), -1.0, 1.0));
  const double s = std::sin(angle);
  return (std::sin((1.0 - t) * angle) * a + std::sin(t * angle) * b) / s;
}

// Each triangle split into four by the normalised midpoints of its sides; the
// children keep the apex-opposite-the-horizontal-side labelling.
std::vector<Triangle> subdivide(const std::vector<Triangle>& triangles) {
  std::vector<Triangle> out;
  out.reserve(triangles.size() * 4);
  for (const Triangle& t : triangles) {
    const Unit al = midpoint(t.apex, t.left);
    const Unit ar = midpoint(t.apex, t.right);
    const Unit lr = midpoint(t.left, t.right);
    out.push_back({t.apex, al, ar});
    out.push_back({al, t.left, lr});
    out.push_back({ar, lr, t.right});
    out.push_back({lr, al, ar});
  }
  return out;
}

void addVertex(std::vector<Unit>& vertices, const Unit& v) {
  for (const Unit& w : vertices) {
    if ((w - v).squaredNorm() < kSameVertex) return;
  }
  vertices.push_back(v);
}

std::vector<Unit> cornersOf(const std::vector<Triangle>& triangles) {
  std::vector<Unit> vertices;
  for (const Triangle& t : triangles) {
    addVertex(vertices, t.apex);
    addVertex(vertices, t.left);
    addVertex(vertices, t.right);
  }
  return vertices;
}

// Frequency 6: one midpoint subdivision, then every triangle cut into nine by
// thirds of its sides along great circles; the inner point is the midpoint of
// the arc between the two points two thirds of the way from the apex.
std::vector<Unit> frequencySixVertices() {
  std::vector<Unit> vertices;
  for (const Triangle& t : subdivide(icosahedronFaces())) {
    const Unit l2 = alongArc(t.apex, t.left, 2.0 / 3.0);
    const Unit r2 = alongArc(t.apex, t.right, 2.0 / 3.0);
    const Unit points[10] = {t.apex,
                             t.left,
                             t.right,
                             alongArc(t.apex, t.left, 1.0 / 3.0),
                             l2,
                             alongArc(t.apex, t.right, 1.0 / 3.0),
                             r2,
                             alongArc(t.left, t.right, 1.0 / 3.0),
                             alongArc(t.left, t.right, 2.0 / 3.0),
                             midpoint(l2, r2)};
    for (const Unit& p : points) addVertex(vertices, p);
  }
  return vertices;
}

Vector3f scaled(const Unit& v) {
  return {static_cast<float>(v.x() * kRadius), static_cast<float>(v.y() * kRadius),
          static_cast<float>(v.z() * kRadius)};
}

// The upper-hemisphere vertices without the excluded ones, in a fixed order:
// the given leading points first, then ring by ring from the top (azimuth
// ascending within a ring), with the pole placed at polePosition.
std::vector<Vector3f> orderedTable(const std::vector<Unit>& vertices, const std::vector<Unit>& excluded,
                                   const std::vector<Unit>& leading, std::size_t polePosition) {
  const auto matches = [](const Unit& a, const Unit& b) { return (a - b).squaredNorm() < 1e-8; };
  std::vector<Unit> rest;
  for (const Unit& v : vertices) {
    if (v.z() < -1e-9) continue;
    if (v.z() > 1.0 - 1e-12) continue;  // the pole is placed separately
    bool skip = false;
    for (const Unit& e : excluded) skip = skip || matches(v, e);
    for (const Unit& l : leading) skip = skip || matches(v, l);
    if (!skip) rest.push_back(v);
  }
  const auto azimuth = [](const Unit& v) {
    const double a = std::atan2(v.y(), v.x());
    return a < -1e-9 ? a + 2.0 * kPi : std::max(a, 0.0);
  };
  std::sort(rest.begin(), rest.end(), [&](const Unit& a, const Unit& b) {
    if (std::fabs(a.z() - b.z()) > 1e-9) return a.z() > b.z();
    return azimuth(a) < azimuth(b);
  });
  std::vector<Vector3f> table;
  for (const Unit& l : leading) table.push_back(scaled(l));
  for (const Unit& v : rest) table.push_back(scaled(v));
  const Vector3f pole{0.0f, kPoleOffsetY, static_cast<float>(kRadius)};
  table.insert(table.begin() + static_cast<std::ptrdiff_t>(std::min(polePosition, table.size())), pole);
  return table;
}

// Frequency 2 without the pole, ring by ring from the top, with the equator
// point at azimuth 162 degrees standing a second time at the end.
std::vector<Vector3f> buildMinTable() {
  const double ringPolar = std::acos(1.0 / std::sqrt(5.0)) * 180.0 / kPi;
  const Unit north(0.0, 0.0, 1.0);
  std::vector<Vector3f> table;
  for (int k = 0; k < 5; ++k) table.push_back(scaled(midpoint(north, atSpherical(ringPolar, 72.0 * k))));
  for (int k = 0; k < 5; ++k) {
    table.push_back(scaled(midpoint(atSpherical(ringPolar, 72.0 * k), atSpherical(ringPolar, 72.0 * (k + 1)))));
  }
  for (int k = 0; k < 5; ++k) table.push_back(scaled(atSpherical(ringPolar, 72.0 * k)));
  for (int k = 0; k < 10; ++k) table.push_back(scaled(atSpherical(90.0, 18.0 + 36.0 * k)));
  table.push_back(table[19]);
  return table;
}

std::vector<Vector3f> buildModerateTable() {
  const double step = std::acos(1.0 / std::sqrt(5.0)) * 180.0 / kPi / 4.0;
  const std::vector<Unit> vertices = cornersOf(subdivide(subdivide(icosahedronFaces())));
  const std::vector<Unit> excluded = {atSpherical(step, 0.0)};
  const double ringPolar = 4.0 * step;
  const Unit north(0.0, 0.0, 1.0);
  // The third leading point lies between the pole-side midpoints at azimuths
  // 0 and 72 degrees.
  const Unit between =
      midpoint(midpoint(north, atSpherical(ringPolar, 0.0)), midpoint(north, atSpherical(ringPolar, 72.0)));
  const std::vector<Unit> leading = {atSpherical(step, 72.0), atSpherical(2.0 * step, 0.0), between};
  return orderedTable(vertices, excluded, leading, 13);
}

std::vector<Vector3f> buildMaxTable() {
  const double step = std::acos(1.0 / std::sqrt(5.0)) * 180.0 / kPi / 6.0;
  const std::vector<Unit> vertices = frequencySixVertices();
  const std::vector<Unit> excluded = {atSpherical(step, 0.0), atSpherical(90.0, 78.0), atSpherical(90.0, 102.0)};
  const std::vector<Unit> leading = {atSpherical(step, 72.0), atSpherical(2.0 * step, 0.0)};
  return orderedTable(vertices, excluded, leading, 26);
}

}  // namespace

const std::vector<Vector3f>& poseTable(PoseDensity density) {
  static const std::vector<Vector3f> minTable = buildMinTable();
  static const std::vector<Vector3f> moderateTable = buildModerateTable();
  static const std::vector<Vector3f> maxTable = buildMaxTable();
  switch (density) {
    case PoseDensity::MIN:
      return minTable;
    case PoseDensity::MODERATE:
      return moderateTable;
    case PoseDensity::MAX:
    default:
      return maxTable;
  }
}

MultipleViewGenerator::MultipleViewGenerator(const TrainerConfig& trainerConfig, const CameraCalibration* cam)
    : config(trainerConfig), camera(cam) {}

bool MultipleViewGenerator::loadConfiguration() {
  const std::vector<std::int32_t>& resolution = config.mImageTrainingResolution.mValue;
  width = resolution.size() > 0 ? resolution[0] : 0;
  height = resolution.size() > 1 ? resolution[1] : 0;
  zNear = static_cast<float>(config.mMVGRenderZNear.mValue);
  shrink = 1.0f / static_cast<float>(config.mMVGRenderDistScale.mValue);
  zShift = static_cast<float>(config.mMVGRenderZShift.mValue);
  visible = config.mMVGRenderDebugWindow.mValue;

  ZELK_LOG_SDK("Loading Multiple View Generator configuration ... ");
  ZELK_LOG_SDK("Render framebuffer resolution : {} x {}", width, height);
  ZELK_LOG_SDK("(Temporary Feature) Minimum z distance of the perspective frustum to the camera centre: {}", zNear);
  ZELK_LOG_SDK("Shrink constant : {}", shrink);
  ZELK_LOG_SDK("Enable visible GLFW render window : {}", visible);

  const std::string& name = config.mMVGRenderDensity.mValue;
  if (name == "MIN") {
    density = PoseDensity::MIN;
  } else if (name == "MODERATE") {
    density = PoseDensity::MODERATE;
  } else if (name == "MAX") {
    density = PoseDensity::MAX;
  } else {
    ZELK_LOG_SDK("Pose Density \"{}\" is not available.", name);
    ZELK_LOG_SDK("Failed to read configuration.");
    return false;
  }
  ZELK_LOG_SDK("Pose density of rendered training images : {}", static_cast<std::int32_t>(density));
  ZELK_LOG_SDK("Loading configuration : Success.");
  return true;
}

bool MultipleViewGenerator::generateSyntheticImages(const RGBImage& picture) {
  ZELK_LOG_SDK("Start Synthetic Image Generation.");
  if (picture.isEmpty()) {
    ZELK_LOG_SDK("Failed to load a image.");
    return false;
  }
  ZELK_LOG_SDK("Image Load : Success");

  if (!renderer.initWindow(width, height, visible)) {
    ZELK_LOG_SDK("Failed to initialise GLFW window.");
    return false;
  }
  ZELK_LOG_SDK("GLFW window initialisation : Success");

  if (!renderer.createObjects(picture)) {
    ZELK_LOG_SDK("OpenGL object generation failed.");
    return false;
  }
  ZELK_LOG_SDK("OpenGL object generation : Success.");

  const std::vector<Vector3f>& table = poseTable(density);
  poses = table.data();
  poseCount = static_cast<std::uint32_t>(table.size());
  zMin = zNear;
  if (zMin == 0.0f) {
    ZELK_LOG_SDK("Invalid ZMin value: {}", zMin);
    ZELK_LOG_SDK("Failed to read zMin (temporary feature). Check configuration.");
    return false;
  }

  // Without a camera there is nothing to project through.
  if (camera == nullptr) {
    ZELK_LOG_SDK("OpenGL camera creation failed.");
    return false;
  }
  RenderCamera record;
  record.mResolution = {camera->mResolution.x(), camera->mResolution.y()};
  record.mFocalLength = {static_cast<float>(camera->mFocalLength.x()), static_cast<float>(camera->mFocalLength.y())};
  record.mInverseFocalLength = {static_cast<float>(camera->mInverseFocalLength.x()),
                                static_cast<float>(camera->mInverseFocalLength.y())};
  record.mPrincipalPoint = {static_cast<float>(camera->mPrincipalPoint.x()),
                            static_cast<float>(camera->mPrincipalPoint.y())};
  for (int i = 0; i < 9; ++i) {
    record.mIntrinsics[static_cast<std::size_t>(i)] = static_cast<float>(camera->mIntrinsics(i));
  }
  if (!renderer.setProjection(record, static_cast<float>(config.mMVGRenderZFar.mValue),
                              static_cast<float>(config.mMVGRenderZNear.mValue))) {
    ZELK_LOG_SDK("OpenGL camera creation failed.");
    return false;
  }
  ZELK_LOG_SDK("OpenGL camera creation: Success.");

  const Vector3f centre{0.0f, 0.0f, 0.0f};
  for (std::uint32_t i = 0; i < poseCount; ++i) {
    const Vector3f& p = poses[i];
    const Vector3f eye{shrink * p[0], shrink * p[1], shrink * p[2] + zShift};
    renderer.setView(eye, centre);
    renderer.renderFrame();
    captureView();
  }
  ZELK_LOG_SDK("Training image generation complete.");
  ZELK_LOG_SDK("Number of training images : {}", views.size());
  return true;
}

bool MultipleViewGenerator::captureView() {
  GrayImage image = renderer.getProjectionImage();
  if (image.isEmpty()) {
    ZELK_LOG_SDK("Fail to load grayscale projection image.");
    return false;
  }
  const CameraPose pose = renderer.getCameraPose();
  SyntheticView viewRecord;
  viewRecord.image = std::move(image);
  viewRecord.rotation = pose.rotation;
  viewRecord.position = pose.translation;
  views.push_back(std::move(viewRecord));
  return true;
}

}  // namespace ZELKSDK
