// MultipleViewGenerator: renders the padded training picture, laid on a plane,
// from a fixed set of camera positions on a hemisphere above it and keeps each
// grey view with the camera pose that produced it.
#pragma once

#include <cstdint>
#include <vector>

#include "Image/Image.h"
#include "ObjectTracker/Trainer/Image/CameraCalibration.h"
#include "ObjectTracker/Trainer/Image/MVGMath.h"
#include "ObjectTracker/Trainer/Image/MVGRenderer.h"
#include "TrainerConfig.h"

namespace ZELKSDK {

// One rendered view: the read-back grey image (top row first) and the camera
// pose of MVGRenderer::getCameraPose.
struct SyntheticView {
  ZELKVision::GrayImage image;
  Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
  Vector3f position{0.0f, 0.0f, 0.0f};           // translation of the pose
};

enum class PoseDensity : std::int32_t {
  MIN = 0,       // 26 poses
  MODERATE = 1,  // 90 poses
  MAX = 2,       // 193 poses
};

// The camera positions of a density: points (x, y, z) on the upper hemisphere
// of radius 50 around the origin, z up; vertices of geodesic subdivisions of
// the icosahedron (frequency 2, 4 and 6).  The table lives for the whole
// process.
const std::vector<Vector3f>& poseTable(PoseDensity density);

// Calling order: construct, loadConfiguration, generateSyntheticImages, read
// views, destroy (which closes the renderer's window and releases GLFW).
class MultipleViewGenerator {
 public:
  // camera is not owned and must outlive the generator.
  MultipleViewGenerator(const TrainerConfig& config, const CameraCalibration* camera);

  // Reads Image.Training.Resolution and the MVG.Render.* settings; false (the
  // density unchanged) for an unknown MVG.Render.Density.
  bool loadConfiguration();
  // Opens the renderer, lays the RGB picture on the plane and renders one view
  // per pose of the density into views.  False on the first failure.
  bool generateSyntheticImages(const ZELKVision::RGBImage& picture);
  // Appends the renderer's current view and pose; false (nothing appended)
  // when the read-back is empty.
  bool captureView();

  // Field order follows the data model.
  std::vector<SyntheticView> views;
  TrainerConfig config;
  MVGRenderer renderer;
  const CameraCalibration* camera = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  float zNear = 1e-7f;
  PoseDensity density = PoseDensity::MAX;
  bool visible = false;
  float shrink = 0.0f;
  float zMin = 0.0f;
  float zShift = 0.0f;
  const Vector3f* poses = nullptr;
  std::uint32_t poseCount = 0;
};

}  // namespace ZELKSDK
