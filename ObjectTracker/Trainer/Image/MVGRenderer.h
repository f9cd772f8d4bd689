// MVGRenderer: the OpenGL 3.3 core renderer of the multiple view generator.  It
// lays the training picture as a texture on a flat rectangle, renders it
// through a pinhole camera in a (normally hidden) GLFW window and reads the
// red channel back as a grey view.
#pragma once

#include <array>
#include <cstdint>

#include "Image/Image.h"
#include "ObjectTracker/Trainer/Image/MVGMath.h"

struct GLFWwindow;

namespace ZELKSDK {

// The intrinsics handed to MVGRenderer::setProjection, in single precision.
struct RenderCamera {
  std::array<std::int32_t, 2> mResolution{};     // W, H
  std::array<float, 2> mFocalLength{};           // fx, fy
  std::array<float, 2> mInverseFocalLength{};    // 1/fx, 1/fy
  std::array<float, 2> mPrincipalPoint{};        // cx, cy
  Matrix3f mIntrinsics{};                        // K, column by column
};

// A camera pose in the computer-vision convention (x right, y down, z
// forward): a model point X lands at R(rotation) X + translation.
struct CameraPose {
  Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
  Vector3f translation{0.0f, 0.0f, 0.0f};
};

// Bilinear resize of an RGB picture into the (already sized) target: the source
// coordinates grow by source/target size per step from 0, the right and lower
// neighbours are clamped to the last column and row.  False when either image
// has no pixels.
bool resizeToTexture(const ZELKVision::RGBImage& source, ZELKVision::RGBImage& target);

// Every GLFW and GL call runs on the thread that called initWindow(), which
// keeps the context current until shutdown() (at destruction at the latest).
// No operation throws or writes to stderr: GLFW's errors go to a silent
// callback while the renderer holds GLFW.
class MVGRenderer {
 public:
  MVGRenderer();
  ~MVGRenderer();
  MVGRenderer(const MVGRenderer&) = delete;
  MVGRenderer& operator=(const MVGRenderer&) = delete;

  // Initialises GLFW, opens the window of the size (shown only when visible)
  // with a 3.3 core, forward-compatible context, loads the GL entry points and
  // builds both shader programs.  False on any failure, GLFW terminated again
  // when it was the window or the loader that failed.
  bool initWindow(std::int32_t width, std::int32_t height, bool visible);
  // The textured plane of the picture (resized to the framebuffer); false and
  // GLFW terminated for an empty picture.
  bool createObjects(const ZELKVision::RGBImage& picture);
  // The pinhole projection of the camera between the near and far planes;
  // false only when the result is exactly the identity.
  bool setProjection(const RenderCamera& camera, float zFar, float zNear);
  // Moves the camera to eye, looking at centre with the world up (0, 0, 1),
  // clears the frame and uploads the matrices.
  void setView(const Vector3f& eye, const Vector3f& centre);
  // Draws the plane and reads the red channel of the frame back.
  void renderFrame();
  // A new grey image of the framebuffer size holding the last read-back, top
  // window row first (the row order of the pinhole projection); empty before
  // createObjects().
  ZELKVision::GrayImage getProjectionImage() const;
  // The pose of the current view in the computer-vision convention.
  CameraPose getCameraPose();
  // Deletes the GL objects, closes the window and terminates GLFW; safe to
  // call more than once.
  void shutdown();

  bool compileShader(std::uint32_t program, const char* source, std::uint32_t type);
  bool createScreenShader();
  bool createModelShader();
  std::uint32_t createTexture(const ZELKVision::RGBImage& image);
  void resizeTextureBuffer(ZELKVision::Size size);
  void updateCameraVectors();

  bool isOpen() const { return window != nullptr; }

  // Field order follows the data model.
  Vector3f position{0.0f, 0.0f, 0.0f};
  Vector3f front{0.0f, 0.0f, 0.0f};
  Vector3f up{0.0f, 0.0f, 0.0f};
  Vector3f right{0.0f, 0.0f, 0.0f};
  Vector3f worldUp{0.0f, 0.0f, 1.0f};
  float yaw = -90.0f;
  float pitch = 0.0f;
  std::int32_t width = 0;
  std::int32_t height = 0;
  ZELKVision::RGBImage textureImage;
  ZELKVision::GrayImage readbackImage;
  CameraPose pose;
  GLFWwindow* window = nullptr;
  std::uint32_t modelProgram = 0;
  std::uint32_t screenProgram = 0;
  std::uint32_t vao = 0;
  std::uint32_t vbo = 0;
  std::uint32_t ebo = 0;
  std::uint32_t texture = 0;
  std::int32_t modelLocation = 0;
  std::int32_t viewLocation = 0;
  std::int32_t projectionLocation = 0;
  std::array<float, 4> viewport{0.0f, 0.0f, 0.0f, 0.0f};
  Matrix4f model = identityMatrix();
  Matrix4f view = identityMatrix();
  Matrix4f projection = identityMatrix();
  std::int32_t status = 0;
  std::array<char, 1024> infoLog{};

 private:
  bool buildProgram(std::uint32_t& program, const char* vertexSource, const char* fragmentSource);
  void terminateGlfw();

  // GLFW is initialised by this renderer and not yet terminated.
  bool mGlfwInitialised = false;
  // The GL entry points are loaded and the context is current on this thread.
  bool mContextReady = false;
};

}  // namespace ZELKSDK
