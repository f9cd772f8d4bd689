// The synthetic-view step of the image target trainer: the picture is rendered
// from the poses of the multiple view generator, FAST corners with ORB
// descriptors are found in every view and carried back onto the padded
// picture through the view's homography; those inside the margin become
// further keypoints of the record.
#include "ObjectTracker/Trainer/Image/ImageTargetTrainerSynthesis.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include "Common/Log.h"
#include "Feature/FastCornerDetector.h"
#include "Geometry/HomographyEstimator.h"
#include "Image/ColorConversion.h"
#include "Image/Drawing.h"
#include "Image/ImageIO.h"
#include "Image/ImagePyramid.h"
#include "ObjectTracker/Trainer/Image/ImageTargetTrainer.h"
#include "ObjectTracker/Trainer/Image/MultipleViewGenerator.h"

namespace ZELKSDK {

using ZELKVision::GrayImage;
using ZELKVision::KeyPoint;
using ZELKVision::Point2i;
using ZELKVision::RGBImage;
using ZELKVision::Size;

std::uint32_t gMVGImageCounter = 0;

namespace {

const ZELKVision::Color kDebugRed{{255, 0, 0}};

// The rotation of a unit quaternion (x, y, z, w).
Eigen::Matrix3d rotationOf(const Quaternionf& q) {
  const double x = q[0];
  const double y = q[1];
  const double z = q[2];
  const double w = q[3];
  Eigen::Matrix3d r;
  r << 1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y - w * z), 2.0 * (x * z + w * y),  //
      2.0 * (x * y + w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z - w * x),    //
      2.0 * (x * z - w * y), 2.0 * (y * z + w * x), 1.0 - 2.0 * (x * x + y * y);
  return r;
}

Eigen::Vector2d dehomogenise(const Eigen::Vector3d& p) { return Eigen::Vector2d(p.x() / p.z(), p.y() / p.z()); }

}  // namespace

Eigen::Vector2d distortPoint(const Eigen::Vector2d& point, const DistortionCoefficients& coefficients) {
  const double k1 = coefficients(0);
  const double k2 = coefficients(1);
  const double p1 = coefficients(2);
  const double p2 = coefficients(3);
  const double k3 = coefficients(4);
  const double x = point.x();
  const double y = point.y();
  const double r2 = x * x + y * y;
  const double radial = 1.0 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2;
  return Eigen::Vector2d(x * radial + p2 * (r2 + 2.0 * x * x) + p1 * x * y,
                         y * radial + p1 * (r2 + 2.0 * y * y) + p2 * x * y);
}

RGBImage makeMVGDebugImage(const GrayImage& view, const GrayImage& picture, const std::vector<Point2i>& viewPoints,
                           const std::vector<Point2i>& targetPoints, const std::vector<Eigen::Vector2d>& viewOutline,
                           const std::vector<Eigen::Vector2d>& imageCorners) {
  if (picture.isEmpty()) return RGBImage();
  const std::int32_t w = picture.mWidth;
  const std::int32_t h = picture.mHeight;
  GrayImage canvas;
  if (!canvas.create(Size(2u * static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)))) return RGBImage();
  // The views have the training size as the picture does; a smaller one
  // (a framebuffer the window system shrank) is not read beyond its edges.
  const bool haveView = !view.isEmpty();
  for (std::int32_t y = 0; y < h; ++y) {
    auto* out = canvas.row(y);
    const auto* right = picture.row(y);
    const bool viewRow = haveView && y < view.mHeight;
    for (std::int32_t x = 0; x < w; ++x) {
      if (viewRow && x < view.mWidth) out[x] = view.at(x, y);
      out[w + x] = right[x];
    }
  }
  RGBImage debug = ZELKVision::ConvertGrayToRGB(canvas);
  for (const Point2i& p : viewPoints) ZELKVision::DrawCircle(debug, p, kDebugRed, 1, 1);
  for (const Point2i& p : targetPoints) ZELKVision::DrawCircle(debug, p + Point2i(w, 0), kDebugRed, 1, 1);
  std::vector<Point2i> outline;
  for (const Eigen::Vector2d& p : viewOutline) outline.push_back(ZELKVision::toPoint2i(p));
  ZELKVision::DrawPolygon(debug, outline, kDebugRed, 1);
  std::vector<Point2i> corners;
  for (const Eigen::Vector2d& p : imageCorners) corners.push_back(ZELKVision::toPoint2iWithOffset(p, Point2i(w, 0)));
  ZELKVision::DrawPolygon(debug, corners, kDebugRed, 1);
  return debug;
}

bool insideMVGMargin(const Eigen::Vector2d& position, const Eigen::Vector2d& margin, double width, double height) {
  const double u = std::trunc(position.x());
  const double v = std::trunc(position.y());
  return u >= margin.x() && u < width - margin.x() && v >= margin.y() && v < height - margin.y();
}

std::string mvgDebugImageName(const std::string& targetName, std::uint32_t number) {
  std::string name = targetName;
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  const unsigned value = number;
  const int length = std::snprintf(nullptr, 0, "%s_MVG_%05u.png", name.c_str(), value);
  if (length <= 0) return std::string();
  std::string out(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(out.data(), out.size(), "%s_MVG_%05u.png", name.c_str(), value);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::vector<KeyPoint> ImageTargetTrainer::detectViewKeypoints(const GrayImage& view, const Eigen::Matrix3d& H) const {
  ZELKVision::ImagePyramid pyramid(mMVGPyramidLevels, mMVGPyramidRatio);
  pyramid.build(view, true, 5, 1.0, false);
  // The detector needs level 0 at the view's size.
  if (pyramid.mLevels.empty() || pyramid.mLevels.front().size() != view.size()) return {};
  auto detector = std::make_unique<ZELKVision::FastCornerDetector>();
  detector->setConfig(mMVGDetectorConfig);
  detector->setImageSize(view.size(), Size(0, 0));
  detector->detect(pyramid, H);
  return detector->mKeyPoints;
}

bool ImageTargetTrainer::synthesizeKeypoints(const GrayImage& paddedImage, const Point2i& paddingOffset,
                                             const TargetGeometry& geometry, ImageTargetDetectableData& record) {
  if (paddedImage.isEmpty()) return false;
  const RGBImage picture = ZELKVision::ConvertGrayToRGB(paddedImage);
  auto generator = std::make_unique<MultipleViewGenerator>(mConfig, &mCamera);
  if (!generator->loadConfiguration() || !generator->generateSyntheticImages(picture)) return false;

  std::vector<Eigen::Vector3d> objectCorners;
  std::vector<Eigen::Vector2d> imageCorners;
  getPaddedTargetCorners(geometry, paddingOffset, objectCorners, imageCorners);

  const std::int32_t border = mConfig.mImageBorderThreshold.mValue;
  const Eigen::Vector2d margin(static_cast<double>(paddingOffset.x) + static_cast<double>(border),
                               static_cast<double>(paddingOffset.y) + static_cast<double>(border));
  const double W = static_cast<double>(paddedImage.mWidth);
  const double H = static_cast<double>(paddedImage.mHeight);
  const bool debug = mConfig.mConfigMVGDebug.mValue;
  const double fx = mCamera.mFocalLength.x();
  const double fy = mCamera.mFocalLength.y();
  const double cx = mCamera.mPrincipalPoint.x();
  const double cy = mCamera.mPrincipalPoint.y();

  std::vector<RGBImage> debugImages;
  for (const SyntheticView& view : generator->views) {
    std::vector<Eigen::Vector2d> viewCorners;
    std::vector<Point2i> viewPoints;
    std::vector<Point2i> targetPoints;
    std::vector<Eigen::Vector2d> viewOutline;

    // The renderer's pose maps the plane's model points, whose y axis points
    // up; the target's y axis points down.  Turning the pose by diag(-1, 1, -1)
    // and negating the translation projects (x, -y, 0): the common sign of the
    // camera point cancels in the division by its depth.
    const Eigen::Matrix3d R = rotationOf(view.rotation);
    const Eigen::Matrix3d turned = R * Eigen::Vector3d(-1.0, 1.0, -1.0).asDiagonal();
    const Eigen::Quaterniond q(turned);
    const Eigen::Vector3d t(-static_cast<double>(view.position[0]), -static_cast<double>(view.position[1]),
                            -static_cast<double>(view.position[2]));
    for (const Eigen::Vector3d& X : objectCorners) {
      const Eigen::Vector3d Xc = q * X + t;
      const Eigen::Vector2d n(Xc.x() / Xc.z(), Xc.y() / Xc.z());
      const Eigen::Vector2d d = distortPoint(n, mCamera.mDistortion);
      viewCorners.emplace_back(fx * d.x() + cx, fy * d.y() + cy);
    }

    Eigen::Matrix3d Hview = Eigen::Matrix3d::Identity();
    // A degenerate view gives a meaningless H; the margin test below then
    // keeps (almost) nothing of it.
    ZELKVision::EstimateHomography(viewCorners, imageCorners, Hview);
    const Eigen::Matrix3d Hinv = Hview.inverse();

    const std::vector<KeyPoint> keypoints = detectViewKeypoints(view.image, Hview);
    for (const KeyPoint& k : keypoints) {
      const Eigen::Vector2d mapped = dehomogenise(Hinv * Eigen::Vector3d(k.position.x(), k.position.y(), 1.0));
      if (!insideMVGMargin(mapped, margin, W, H)) continue;
      const Point2i target = ZELKVision::toPoint2i(mapped);
      for (std::size_t i = 0; i < k.descriptors.size(); ++i) {
        viewPoints.push_back(ZELKVision::toPoint2i(k.position));
        targetPoints.push_back(target);
        TargetKeypoint synthetic;
        synthetic.mImagePoint = mapped;
        synthetic.mDetectedPoint = mapped;
        synthetic.mObjectPoint = Eigen::Vector2d(-1.0, -1.0);
        synthetic.mScore = static_cast<float>(k.score);
        synthetic.mLevel = static_cast<std::int32_t>(i);
        synthetic.mDescriptor = k.descriptors[i].bytes;
        record.mKeypoints.push_back(synthetic);
      }
    }

    for (const Eigen::Vector2d& c : imageCorners) {
      viewOutline.push_back(dehomogenise(Hview * Eigen::Vector3d(c.x(), c.y(), 1.0)));
    }
    if (debug) {
      debugImages.push_back(
          makeMVGDebugImage(view.image, paddedImage, viewPoints, targetPoints, viewOutline, imageCorners));
    }
  }

  if (debug) {
    for (const RGBImage& image : debugImages) {
      const std::uint32_t n = gMVGImageCounter;
      gMVGImageCounter = n + 1;
      // A relative name: the file lands in the process's current directory.
      ZELKVision::SaveImageFile(image, mvgDebugImageName(mConfig.mConfigTargetName.mValue, n), false, 80);
    }
  }
  // Destroying the generator closes the renderer's window and releases GLFW.
  generator.reset();
  return true;
}

}  // namespace ZELKSDK
