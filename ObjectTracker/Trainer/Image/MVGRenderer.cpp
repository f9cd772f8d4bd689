// The OpenGL 3.3 core renderer of the multiple view generator.
#include "ObjectTracker/Trainer/Image/MVGRenderer.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include <glad/gl.h>
// glad provides the GL declarations; GLFW must not pull in a system GL header.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "Common/Log.h"

namespace ZELKSDK {

using ZELKVision::GrayImage;
using ZELKVision::RGBImage;
using ZELKVision::Size;

namespace {

// Draws a textured rectangle in a GLFW window with OpenGL and reads each frame back as a gray
// image together with the camera pose that produced it. The calls build on each other: initWindow
// creates the context and the shaders, createObjects the geometry, the texture and the read-back
// buffer, and setProjection must precede setView, which uploads all three matrices. renderFrame
// then draws and fills the read-back buffer, from which getProjectionImage copies; getCameraPose
// uses the matrices alone. mContextReady guards the GL work, and shutdown releases everything and
// resets the object names.
const char* const kModelVertexShader =
    "#version 330                                                   \n"
    "layout (location = 0) in vec3 pos;                             \n"
    "layout (location = 1) in vec2 tex;                             \n"
    "out vec2 TexCoord;                                             \n"
    "uniform mat4 model;                                            \n"
    "uniform mat4 projection;                                       \n"
    "uniform mat4 view;                                             \n"
    "void main()                                                    \n"
    "{                                                              \n"
    "    gl_Position = projection * view * model * vec4(pos, 1.0);  \n"
    "    TexCoord = tex;                                            \n"
    "}                                                              \n";

const char* const kModelFragmentShader =
    "#version 330                                                   \n"
    "in vec2 TexCoord;                                              \n"
    "out vec4 colour;                                               \n"
    "uniform sampler2D theTexture;                                  \n"
    "void main()                                                    \n"
    "{                                                              \n"
    "    colour = texture(theTexture, TexCoord);                    \n"
    "}                                                              \n";

const char* const kScreenVertexShader =
    "#version 330                                                   \n"
    "layout (location = 0) in vec2 aPos;                            \n"
    "layout (location = 1) in vec2 aTexCoords;                      \n"
    "out vec2 TexCoords;                                            \n"
    "void main()                                                    \n"
    "{                                                              \n"
    "    gl_Position = vec4(aPos.x, aPos.y, 0.0, 1.0);              \n"
    "    TexCoords = aTexCoords;                                    \n"
    "}                                                              \n";

const char* const kScreenFragmentShader =
    "#version 330 core                                              \n"
    "out vec4 FragColor;                                            \n"
    "in vec2 TexCoords;                                             \n"
    "uniform sampler2D screenTexture;                               \n"
    "const float offset = 1.0 / 300.0;                              \n"
    "void main()                                                    \n"
    "{                                                              \n"
    "    vec2 offsets[9] = vec2[](                                  \n"
    "        vec2(-offset,  offset), vec2(0.0,  offset),            \n"
    "        vec2( offset,  offset), vec2(-offset, 0.0),            \n"
    "        vec2( 0.0,     0.0),    vec2( offset, 0.0),            \n"
    "        vec2(-offset, -offset), vec2(0.0, -offset),            \n"
    "        vec2( offset, -offset));                               \n"
    "    float kernel[9] = float[](1.0, 1.0, 1.0,                   \n"
    "                              1.0, -8.0, 1.0,                  \n"
    "                              1.0, 1.0, 1.0);                  \n"
    "    vec3 col = vec3(0.0);                                      \n"
    "    for (int i = 0; i < 9; i++)                                \n"
    "        col += vec3(texture(screenTexture,                     \n"
    "                            TexCoords.st + offsets[i])) * kernel[i];\n"
    "    FragColor = vec4(col, 1.0);                                \n"
    "}                                                              \n";

// GLFW reports its errors through this callback while a renderer holds GLFW;
// the library writes nothing to the host's streams.
void silentGlfwError(int /*code*/, const char* /*description*/) {}

// The callback a host may have installed, restored when GLFW is released.
GLFWerrorfun gPreviousErrorCallback = nullptr;

}  // namespace

// Bilinear resampling into the size target already has; target is overwritten and never
// reallocated. The position in the source is a running sum of the step, starting at 0 for the
// first pixel. Enlarging a row of two values 0 and 100 to four pixels gives a step of 0.5 and
// positions 0, 0.5, 1 and 1.5, hence 0, 50, 100, 100.
bool resizeToTexture(const RGBImage& source, RGBImage& target) {
  if (source.isEmpty() || target.isEmpty()) return false;
  const double sx = static_cast<double>(source.mWidth) / static_cast<double>(target.mWidth);
  const double sy = static_cast<double>(source.mHeight) / static_cast<double>(target.mHeight);
  const std::int32_t lastX = source.mWidth - 1;
  const std::int32_t lastY = source.mHeight - 1;
  double v = 0.0;
  for (std::int32_t y = 0; y < target.mHeight; ++y, v += sy) {
    std::int32_t y0 = static_cast<std::int32_t>(std::floor(v));
    // When enlarging, v can pass the last source row; without the clamp row() would be asked for a
    // row outside the picture.
    if (y0 > lastY) y0 = lastY;
    const double fy = v - std::floor(v);
    // The lower neighbour of the last row (and of rows reached when
    // enlarging) is the last row itself.
    const std::int32_t y1 = y0 < lastY ? y0 + 1 : lastY;
    const auto* rowTop = source.row(y0);
    const auto* rowBottom = source.row(y1);
    auto* out = target.row(y);
    double u = 0.0;
    for (std::int32_t x = 0; x < target.mWidth; ++x, u += sx) {
      std::int32_t x0 = static_cast<std::int32_t>(std::floor(u));
      if (x0 > lastX) x0 = lastX;
      const double fx = u - std::floor(u);
      const std::int32_t x1 = x0 < lastX ? x0 + 1 : lastX;
      for (int c = 0; c < 3; ++c) {
        const double p00 = rowTop[x0][c];
        const double p10 = rowTop[x1][c];
        const double p01 = rowBottom[x0][c];
        const double p11 = rowBottom[x1][c];
        const double top = (p10 - p00) * fx + p00;
        const double bottom = (p11 - p01) * fx + p01;
        // The cast cuts the fraction off instead of rounding. Both weights lie in [0, 1), so the
        // blend stays between the four neighbours and fits a byte.
        out[x][c] = static_cast<unsigned char>((bottom - top) * fy + top);
      }
    }
  }
  return true;
}

MVGRenderer::MVGRenderer() { updateCameraVectors(); }

MVGRenderer::~MVGRenderer() { shutdown(); }

// Does nothing to GLFW unless this object holds it, so repeated calls are harmless. The host's
// error callback goes back only after glfwTerminate, which keeps errors raised during the teardown
// silent as well.
void MVGRenderer::terminateGlfw() {
  if (mGlfwInitialised) {
    glfwTerminate();
    mGlfwInitialised = false;
    glfwSetErrorCallback(gPreviousErrorCallback);
    gPreviousErrorCallback = nullptr;
  }
  // glfwTerminate closes every window and its context with it.
  window = nullptr;
  mContextReady = false;
}

// Creates the window and its context, loads the GL functions and builds both programs. Failures up
// to the GL version check release GLFW before returning; a shader failure leaves the window and
// context alive until shutdown or the destructor runs. GLFW requires initialisation and window
// creation to happen on the main thread.
bool MVGRenderer::initWindow(std::int32_t w, std::int32_t h, bool visible) {
  // A second call starts afresh: the old window and its GL objects go first, and the host's
  // callback is restored before it is saved again below.
  if (mGlfwInitialised) shutdown();
  gPreviousErrorCallback = glfwSetErrorCallback(silentGlfwError);
  if (glfwInit() != GLFW_TRUE) {
    ZELK_LOG_SDK("Rendering window initialisation failed. Check linker for GLFW.");
    // The flag must be set even here, since terminateGlfw would otherwise skip restoring the error
    // callback.
    mGlfwInitialised = true;  // glfwTerminate is harmless after a failed init
    terminateGlfw();
    return false;
  }
  mGlfwInitialised = true;

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  // GLFW windows are visible unless told otherwise; a hidden one still provides a context to draw
  // with.
  if (!visible) glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);

  if (w <= 0 || h <= 0) {
    ZELK_LOG_SDK("Failed to create glfw window.");
    terminateGlfw();
    return false;
  }
  window = glfwCreateWindow(w, h, "GLfw Window", nullptr, nullptr);
  if (window == nullptr) {
    ZELK_LOG_SDK("Failed to create glfw window.");
    terminateGlfw();
    return false;
  }

  // The framebuffer can differ from the requested w x h, for instance on a display with scaled
  // pixels. From here on width and height count framebuffer pixels, and the viewport, texture and
  // read-back take their size from them.
  glfwGetFramebufferSize(window, &width, &height);
  glfwMakeContextCurrent(window);
  // The loader looks functions up through the current context, so the context has to be made
  // current first.
  const int version = gladLoadGL(glfwGetProcAddress);
  // Major and minor version are joined into one number: 3.3 gives 33 and passes, 3.2 gives 32 and
  // is refused.
  if (version == 0 || GLAD_VERSION_MAJOR(version) * 10 + GLAD_VERSION_MINOR(version) < 33 || width <= 0 ||
      height <= 0) {
    ZELK_LOG_SDK("Failed to glad Initialize.");
    glfwDestroyWindow(window);
    terminateGlfw();
    return false;
  }
  mContextReady = true;

  viewport = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
  glViewport(0, 0, width, height);
  glfwSetWindowUserPointer(window, this);
  // Rows of the texture upload (3 * width bytes) and of the read-back (width
  // bytes) are tightly packed; GL's default alignment of 4 would skew them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);

  // The screen program has to come first: buildProgram stores the uniform locations in the same
  // members for both programs, and setView needs those of the model program, which is therefore
  // built last.
  if (!createScreenShader()) {
    ZELK_LOG_SDK("Fail to create screen shader");
    ZELK_LOG_SDK("Fail to create OpenGLfw shader");
    return false;
  }
  if (!createModelShader()) {
    ZELK_LOG_SDK("Fail to create vertex buffer shader");
    ZELK_LOG_SDK("Fail to create OpenGLfw shader");
    return false;
  }
  return true;
}

// Compiles one stage and attaches it to program without linking. The outcome stays in status, and
// on failure the compiler's message is left in infoLog.
bool MVGRenderer::compileShader(std::uint32_t program, const char* source, std::uint32_t type) {
  if (!mContextReady) return false;
  const GLuint shader = glCreateShader(type);
  const GLchar* sources[1] = {source};
  const GLint lengths[1] = {static_cast<GLint>(std::strlen(source))};
  glShaderSource(shader, 1, sources, lengths);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  status = compiled;
  if (compiled == 0) {
    glGetShaderInfoLog(shader, static_cast<GLsizei>(infoLog.size()), nullptr, infoLog.data());
    ZELK_LOG_SDK("Error compiling the {} shader: GL error {}", type, infoLog.data());
    return false;
  }
  glAttachShader(program, shader);
  return true;
}

// Creates, compiles, links and validates in that order, stopping at the first failure. The name is
// written to the caller's member straight away, so shutdown can delete the program even when a
// later step fails.
bool MVGRenderer::buildProgram(std::uint32_t& program, const char* vertexSource, const char* fragmentSource) {
  if (!mContextReady) return false;
  program = glCreateProgram();
  if (program == 0) {
    ZELK_LOG_SDK("GL Shader program creation failed.");
    return false;
  }
  if (!compileShader(program, vertexSource, GL_VERTEX_SHADER)) {
    ZELK_LOG_SDK("Adding vertex shader to GL shader program failed.");
    return false;
  }
  if (!compileShader(program, fragmentSource, GL_FRAGMENT_SHADER)) {
    ZELK_LOG_SDK("Adding fragment shader to GL shader program failed.");
    return false;
  }
  GLint result = 0;
  glLinkProgram(program);
  glGetProgramiv(program, GL_LINK_STATUS, &result);
  status = result;
  if (result == 0) {
    glGetProgramInfoLog(program, static_cast<GLsizei>(infoLog.size()), nullptr, infoLog.data());
    ZELK_LOG_SDK("Error linking program: {} ", infoLog.data());
    return false;
  }
  // Validation checks whether the program can run in the current GL state, so its result depends
  // on what is bound at this moment, unlike the link status.
  glValidateProgram(program);
  glGetProgramiv(program, GL_VALIDATE_STATUS, &result);
  status = result;
  if (result == 0) {
    glGetProgramInfoLog(program, static_cast<GLsizei>(infoLog.size()), nullptr, infoLog.data());
    ZELK_LOG_SDK("Error validating program: {} ", infoLog.data());
    return false;
  }
  // A uniform the program lacks gets location -1, which is no GL error, and glUniform calls ignore
  // that location.
  modelLocation = glGetUniformLocation(program, "model");
  projectionLocation = glGetUniformLocation(program, "projection");
  viewLocation = glGetUniformLocation(program, "view");
  return true;
}

bool MVGRenderer::createScreenShader() {
  return buildProgram(screenProgram, kScreenVertexShader, kScreenFragmentShader);
}

bool MVGRenderer::createModelShader() { return buildProgram(modelProgram, kModelVertexShader, kModelFragmentShader); }

// The old pixels are not carried over; createObjects fills the whole buffer right after.
void MVGRenderer::resizeTextureBuffer(Size size) {
  if (textureImage.size() == size) return;
  // A fresh owner either way: the texture buffer is never shared.
  textureImage.create(size);
}

// Needs a successful initWindow. An empty picture or a failed buffer shuts the whole renderer
// down, so initWindow must run again before another attempt; a texture or GL error at the end only
// returns false.
bool MVGRenderer::createObjects(const RGBImage& picture) {
  if (picture.isEmpty() || !mContextReady) {
    ZELK_LOG_SDK("Traning image is empty. Please check the image for object generation");
    shutdown();
    return false;
  }
  const Size frame(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  resizeTextureBuffer(frame);
  if (textureImage.isEmpty() || !resizeToTexture(picture, textureImage) || !readbackImage.resize(frame)) {
    ZELK_LOG_SDK("Traning image is empty. Please check the image for object generation");
    shutdown();
    return false;
  }

  // The rectangle is 2 units wide and has the framebuffer's proportions, not those of the picture
  // passed in: 640 x 480 gives a = 0.75 and y from -0.75 to 0.75.
  const float a = static_cast<float>(textureImage.mHeight) / static_cast<float>(textureImage.mWidth);
  // x, y, z, u, v; texture row 0 (the picture's top row) lies at y = +a.
  const float vertices[20] = {-1.0f, -a, 0.0f, 0.0f, 1.0f,  //
                              -1.0f, a,  0.0f, 0.0f, 0.0f,  //
                              1.0f,  -a, 0.0f, 1.0f, 1.0f,  //
                              1.0f,  a,  0.0f, 1.0f, 0.0f};
  // Both triangles share the diagonal from vertex 1 to vertex 2 but wind in opposite directions,
  // so turning on face culling would drop one half of the picture.
  const std::uint32_t indices[6] = {0, 1, 2, 1, 2, 3};

  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &ebo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
  // A vertex takes 5 floats, 20 bytes: the position starts at byte 0 and the texture coordinates
  // at byte 12.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(1);
  // The attribute pointers have already recorded vbo in the vertex array, so unbinding it here
  // loses nothing.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);

  texture = createTexture(textureImage);
  // glGetError also reports an error left over from earlier GL calls, so the failure need not stem
  // from the texture.
  return texture != 0 && glIsTexture(texture) == GL_TRUE && glGetError() == GL_NO_ERROR;
}

std::uint32_t MVGRenderer::createTexture(const RGBImage& image) {
  if (image.isEmpty() || !mContextReady) {
    ZELK_LOG_SDK("Failed to load texture image. texture image is NULL");
    return 0;
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // The rows are uploaded through the image's pitch, so a view is read right.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.mStride));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, image.mWidth, image.mHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, image.bytes());
  // Back to the default, where the row length follows the image width; the setting is context-wide
  // and would otherwise affect later uploads.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // The minifying filter below reads the smaller levels; without them the texture would be
  // incomplete and not sample the picture.
  glGenerateMipmap(GL_TEXTURE_2D);
  // Keeps the filter at the border from blending in texels of the opposite edge.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return name;
}

// Builds the GL projection of a pinhole camera, with zFar passed before zNear. Only the member
// changes; the shader receives it at the next setView. W and H must not be zero and the two planes
// must differ, as all of them enter divisions.
bool MVGRenderer::setProjection(const RenderCamera& camera, float zFar, float zNear) {
  const float W = static_cast<float>(camera.mResolution[0]);
  const float H = static_cast<float>(camera.mResolution[1]);
  const float fx = camera.mFocalLength[0];
  const float fy = camera.mFocalLength[1];
  const float cx = camera.mPrincipalPoint[0];
  const float cy = camera.mPrincipalPoint[1];
  const float f = zFar;
  const float n = zNear;
  Matrix4f p{};
  p[0] = 2.0f * fx / W;
  p[5] = 2.0f * fy / H;
  // Carries the principal point: W = 640 and cx = 320 give 0, while cx = 330 gives -0.03125, which
  // shifts the image 10 pixels to the right. The row term has the opposite sign because cy counts
  // from the top and GL's y points up.
  p[8] = 1.0f - 2.0f * cx / W;
  p[9] = 2.0f * cy / H - 1.0f;
  // With p[11] = -1 the clip w is -z, the depth in front of the camera. Together with p[14] this
  // maps z = -n to -1 and z = -f to +1 after the division.
  p[10] = (f + n) / (n - f);
  p[11] = -1.0f;
  p[14] = 2.0f * f * n / (n - f);
  projection = p;
  if (matricesEqual(projection, identityMatrix())) {
    ZELK_LOG_SDK("Projection Matrix not updated");
    return false;
  }
  return true;
}

// Derives the camera axes from yaw and pitch in degrees. Yaw -90 and pitch 0 give front (0, 0,
// -1); with worldUp (0, 1, 0), right becomes (1, 0, 0). front must not be parallel to worldUp, or
// the cross product has no direction to normalise.
void MVGRenderer::updateCameraVectors() {
  const float yawRad = yaw * 3.1415927f / 180.0f;
  const float pitchRad = pitch * 3.1415927f / 180.0f;
  const Vector3f f{std::cos(yawRad) * std::cos(pitchRad), std::sin(pitchRad), std::sin(yawRad) * std::cos(pitchRad)};
  const auto normalise = [](const Vector3f& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return Vector3f{v[0] / length, v[1] / length, v[2] / length};
  };
  const auto cross = [](const Vector3f& a, const Vector3f& b) {
    return Vector3f{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  front = normalise(f);
  right = normalise(cross(front, worldUp));
  up = normalise(cross(right, front));
}

// Starts a frame: stores the view, clears the buffers and loads the model program with its
// matrices. The view comes from eye and centre, not from yaw and pitch.
void MVGRenderer::setView(const Vector3f& eye, const Vector3f& centre) {
  position = eye;
  updateCameraVectors();
  view = lookAt(eye, centre, worldUp);
  // Without a context the view matrix is still updated, so getCameraPose follows it.
  if (!mContextReady) return;
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // glUniform writes to the program in use, so this has to precede the uploads; renderFrame relies
  // on it staying in use.
  glUseProgram(modelProgram);
  glUniformMatrix4fv(modelLocation, 1, GL_FALSE, model.data());
  glUniformMatrix4fv(viewLocation, 1, GL_FALSE, view.data());
  glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, projection.data());
}

// Draws with the program and matrices left by setView, so each frame needs a setView first to
// clear the previous one.
void MVGRenderer::renderFrame() {
  if (!mContextReady || vao == 0) return;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindVertexArray(vao);
  // Needed on each call: the unbinding after the draw happens while vao is still bound and so
  // removes the index buffer from the vertex array's state.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  // readbackImage is an owner of exactly width x height bytes (createObjects).
  if (!readbackImage.isEmpty() && readbackImage.mWidth == width && readbackImage.mHeight == height &&
      readbackImage.isContiguous()) {
    // Must come before the swap, after which the back buffer's content is undefined. Red alone
    // gives the gray value, provided the picture has equal channels, as one made by
    // ConvertGrayToRGB does.
    glReadPixels(0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, readbackImage.bytes());
  }
  glfwSwapBuffers(window);
}

// Returns a separate copy of the last frame read back, so later frames do not change it. The
// result is empty before createObjects or when the copy cannot be allocated.
GrayImage MVGRenderer::getProjectionImage() const {
  GrayImage out;
  if (readbackImage.isEmpty()) return out;
  if (!out.create(readbackImage.size())) return GrayImage();
  // GL delivers the bottom window row first; the views are handed on top row
  // first, the row order in which the pinhole projection counts.
  const std::size_t rowBytes = static_cast<std::size_t>(readbackImage.mWidth);
  for (std::int32_t y = 0; y < out.mHeight; ++y) {
    // With 480 rows, output row 0 comes from buffer row 479 and output row 479 from row 0.
    std::memcpy(out.row(y), readbackImage.row(readbackImage.mHeight - 1 - y), rowBytes);
  }
  return out;
}

// Gives the pose from model to camera coordinates for the current view, which is why it must be
// read before the next setView.
CameraPose MVGRenderer::getCameraPose() {
  const Matrix4f m = multiplyMatrices(view, model);
  // The GL camera looks down -z with y up; negating the second and third rows
  // turns it into x right, y down, z forward.
  Matrix3f r{};
  for (int c = 0; c < 3; ++c) {
    // Flipping two axes is a half turn about x, so a rotation stays a rotation, as the quaternion
    // conversion requires. A point at (0, 1, -2) in the GL camera becomes (0, -1, 2).
    r[c * 3 + 0] = m[c * 4 + 0];
    r[c * 3 + 1] = -m[c * 4 + 1];
    r[c * 3 + 2] = -m[c * 4 + 2];
  }
  pose.rotation = matrixToQuaternion(r);
  // The translation is flipped like the rows above, otherwise rotation and translation would refer
  // to different axes.
  pose.translation = {m[12], -m[13], -m[14]};
  return pose;
}

// Can be called in any state and more than once, since names and pointers are reset on the way. GL
// objects go first, while their context exists, then the window, then GLFW.
void MVGRenderer::shutdown() {
  if (mContextReady && window != nullptr) {
    // Deletion acts on the current context, which may be another one if the host has switched
    // since.
    glfwMakeContextCurrent(window);
    if (ebo != 0) glDeleteBuffers(1, &ebo);
    if (vbo != 0) glDeleteBuffers(1, &vbo);
    if (vao != 0) glDeleteVertexArrays(1, &vao);
    if (texture != 0) glDeleteTextures(1, &texture);
    if (modelProgram != 0) glDeleteProgram(modelProgram);
    if (screenProgram != 0) glDeleteProgram(screenProgram);
    glfwMakeContextCurrent(nullptr);
  }
  ebo = vbo = vao = texture = modelProgram = screenProgram = 0;
  if (window != nullptr && mGlfwInitialised) glfwDestroyWindow(window);
  window = nullptr;
  terminateGlfw();
  modelLocation = 0;
  projectionLocation = 0;
}

}  // namespace ZELKSDK
