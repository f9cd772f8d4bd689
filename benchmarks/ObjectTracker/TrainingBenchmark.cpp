// Cost of one image-target training run on the 640 x 480 sample picture at the
// training defaults (physical size 0.4 x 0.3): the whole run, each of its
// stages on its own in the run's order, and OpenCV's ORB with 4000 features on
// the same grey picture as the yardstick.
//
// Reading the figures: the run without the file decoding is
// BM_TrainWhole - BM_Stage1_Decode (BM_TrainWithoutDecoding measures the same
// chain directly from the decoded picture); divide it by BM_OpenCvOrb4000 and
// BM_OpenCvOrb4000_OneThread for the ratios against ORB.  The heat-map step is
// BM_Stage8_Heatmap; HeatmapBenchmark's BM_AddPointsGeneralLoop is the plain
// per-stamp loop to hold it against.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <Eigen/Core>

#include "Feature/FastCornerDetector.h"
#include "Image/Image.h"
#include "Image/ImageIO.h"
#include "Image/ImagePyramid.h"
#include "Image/Point2i.h"
#include "ObjectTracker/Target/ImageTargetFiles.h"
#include "ObjectTracker/Target/Target.h"
#include "ObjectTracker/Trainer/Image/HeatmapGenerator.h"
#include "ObjectTracker/Trainer/Image/ImageTargetTrainer.h"
#include "TargetTrainer.h"
#include "TrainerConfig.h"

#ifdef ZELK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#endif

namespace {

using ZELKSDK::ImageTargetDetectableData;
using ZELKSDK::ImageTargetTrainer;
using ZELKSDK::TargetGeometry;
using ZELKSDK::TargetKeypoint;
using ZELKSDK::TrainerConfig;
using ZELKVision::FastCornerDetector;
using ZELKVision::GrayImage;
using ZELKVision::ImagePyramid;
using ZELKVision::KeyPoint;
using ZELKVision::Point2i;
using ZELKVision::RGBImage;
using ZELKVision::Size;

constexpr double kPhysicalWidth = 0.4;
constexpr double kPhysicalHeight = 0.3;
const char* const kTargetName = "bench";

// The sample picture sits two folders above this file; ZELK_TRAINING_PICTURE
// points the benchmark at another picture.
std::string picturePath() {
  if (const char* env = std::getenv("ZELK_TRAINING_PICTURE")) return env;
  const std::filesystem::path here(__FILE__);
  return (here.parent_path() / ".." / ".." / "samples" / "sample-target.png").lexically_normal().string();
}

TrainerConfig trainingConfig() {
  TrainerConfig config;
  config.mObjectPhysicalWidth.mValue = kPhysicalWidth;
  config.mObjectPhysicalHeight.mValue = kPhysicalHeight;
  return config;
}

// Everything a stage needs as its input, made once by running the stages
// before it exactly as the training run does.
struct TrainingInputs {
  bool ok = false;
  std::string error;
  std::string path;
  GrayImage picture;
  GrayImage padded;
  Point2i offset;
  std::unique_ptr<ImageTargetTrainer> trainer;  // after the camera stage; used for its step methods
  ImagePyramid pyramid;
  std::vector<KeyPoint> keypointsWithoutDescriptors;
  std::vector<KeyPoint> keypoints;  // the detector's result with descriptors
  std::vector<Point2i> heatmapPoints;
  const ImageTargetDetectableData* record = nullptr;  // a trained record, for the writer
  std::unique_ptr<ImageTargetTrainer> trainedTrainer;
};

void configureDetector(FastCornerDetector& detector, const ImageTargetTrainer& trainer, const GrayImage& padded,
                       const Point2i& offset, bool descriptors) {
  ZELKVision::FastCornerDetectorConfig config = trainer.mImageDetectorConfig;
  config.computeDescriptors = descriptors;
  detector.setConfig(config);
  detector.setImageSize(padded.size(), Size(static_cast<std::uint32_t>(offset.x), static_cast<std::uint32_t>(offset.y)));
}

TrainingInputs makeInputs() {
  TrainingInputs in;
  in.path = picturePath();
  in.picture = ZELKVision::LoadImageFile(in.path);
  if (in.picture.isEmpty()) {
    in.error = "cannot load " + in.path;
    return in;
  }
  const TrainerConfig config = trainingConfig();
  in.trainer = std::make_unique<ImageTargetTrainer>(config, ZELKSDK::defaultTrainingCalibration());
  ImageTargetTrainer& t = *in.trainer;
  if (in.picture.size() == Size(t.mTrainingWidth, t.mTrainingHeight)) {
    in.padded = in.picture;
    in.offset = Point2i(0, 0);
  } else {
    std::int32_t mode = ImageTargetTrainer::kPaddingNotAssigned;
    if (!t.fitImageToTargetAspect(in.picture, in.padded, in.offset, mode)) {
      in.error = "adaptive padding failed";
      return in;
    }
  }
  t.mPaddingOffset = in.offset;

  in.pyramid = ImagePyramid(t.mPyramidLevels, t.mPyramidRatio);
  if (!in.pyramid.build(in.padded, true, 5, 1.0, false)) {
    in.error = "pyramid failed";
    return in;
  }
  {
    FastCornerDetector detector;
    configureDetector(detector, t, in.padded, in.offset, false);
    detector.detect(in.pyramid, std::nullopt);
    in.keypointsWithoutDescriptors = detector.mKeyPoints;
  }
  {
    FastCornerDetector detector;
    configureDetector(detector, t, in.padded, in.offset, true);
    detector.detect(in.pyramid, std::nullopt);
    in.keypoints = detector.mKeyPoints;
  }
  for (const KeyPoint& kp : in.keypoints) {
    for (std::size_t j = 0; j < kp.descriptors.size(); ++j) {
      in.heatmapPoints.emplace_back(static_cast<std::int32_t>(kp.levelZeroPosition.x()),
                                    static_cast<std::int32_t>(kp.levelZeroPosition.y()));
    }
  }

  in.trainedTrainer = std::make_unique<ImageTargetTrainer>(config, ZELKSDK::defaultTrainingCalibration());
  if (!in.trainedTrainer->train(in.path, kTargetName)) {
    in.error = "training failed on " + in.path;
    return in;
  }
  in.record = in.trainedTrainer->mTargets.at(kTargetName).get();
  in.ok = true;
  return in;
}

const TrainingInputs& inputs() {
  static const TrainingInputs in = makeInputs();
  return in;
}

bool ready(benchmark::State& state) {
  const TrainingInputs& in = inputs();
  if (!in.ok) state.SkipWithError(in.error.c_str());
  return in.ok;
}

void setPictureLabel(benchmark::State& state) {
  const TrainingInputs& in = inputs();
  state.SetLabel(std::to_string(in.picture.mWidth) + "x" + std::to_string(in.picture.mHeight));
}

// ---- the whole run ----------------------------------------------------------------------

// What the facade does per request: a fresh trainer, then the run from the file.
void BM_TrainWhole(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  const TrainerConfig config = trainingConfig();
  const ZELKSDK::CameraCalibration camera = ZELKSDK::defaultTrainingCalibration();
  std::size_t keypoints = 0;
  for (auto _ : state) {
    ImageTargetTrainer trainer(config, camera);
    const bool ok = trainer.train(in.path, kTargetName);
    benchmark::DoNotOptimize(ok);
    if (!ok) {
      state.SkipWithError("training failed");
      break;
    }
    keypoints = trainer.mTargets.at(kTargetName)->mKeypoints.size();
  }
  state.counters["keypoints"] = static_cast<double>(keypoints);
  setPictureLabel(state);
}
BENCHMARK(BM_TrainWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same chain of stages from the decoded picture (no file decoding),
// heat-map included, on a fresh trainer: a direct measure of
// BM_TrainWhole - BM_Stage1_Decode.
void BM_TrainWithoutDecoding(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  const TrainerConfig config = trainingConfig();
  const ZELKSDK::CameraCalibration camera = ZELKSDK::defaultTrainingCalibration();
  for (auto _ : state) {
    ImageTargetTrainer t(config, camera);
    GrayImage padded;
    Point2i offset(0, 0);
    if (in.picture.size() == Size(t.mTrainingWidth, t.mTrainingHeight)) {
      padded = in.picture;
    } else {
      std::int32_t mode = ImageTargetTrainer::kPaddingNotAssigned;
      t.fitImageToTargetAspect(in.picture, padded, offset, mode);
    }
    t.mPaddingOffset = offset;

    ImagePyramid pyramid(t.mPyramidLevels, t.mPyramidRatio);
    pyramid.build(padded, true, 5, 1.0, false);
    t.mDetector = std::make_unique<FastCornerDetector>();
    configureDetector(*t.mDetector, t, padded, offset, true);
    t.mDetector->detect(pyramid, std::nullopt);
    t.mTrackabilityScore = t.computeTrackabilityScore(t.mDetector->mKeyPoints);

    TargetGeometry geometry;
    t.computeTargetGeometry(geometry, Eigen::Vector2d(kPhysicalWidth, kPhysicalHeight),
                            Eigen::Vector2d(padded.mWidth, padded.mHeight), Eigen::Vector2d(offset.x, offset.y));
    ImageTargetDetectableData record;
    record.mImages = pyramid.mLevels;
    for (const KeyPoint& kp : t.mDetector->mKeyPoints) {
      for (std::size_t j = 0; j < kp.descriptors.size(); ++j) {
        TargetKeypoint trained;
        trained.mImagePoint = kp.levelZeroPosition;
        trained.mDetectedPoint = kp.position;
        trained.mScore = static_cast<float>(kp.score);
        trained.mLevel = static_cast<std::int32_t>(j);
        trained.mDescriptor = kp.descriptors[j].bytes;
        record.mKeypoints.push_back(trained);
      }
    }
    std::vector<Point2i> points;
    points.reserve(record.mKeypoints.size());
    for (const TargetKeypoint& kp : record.mKeypoints) {
      points.emplace_back(static_cast<std::int32_t>(kp.mImagePoint.x()), static_cast<std::int32_t>(kp.mImagePoint.y()));
    }
    t.generateHeatmap(padded, points, t.mHeatmap, t.mHeatmapOverlay);
    t.normalizeKeypoints(geometry, record);
    benchmark::DoNotOptimize(record.mKeypoints.data());
    benchmark::DoNotOptimize(t.mHeatmapOverlay.data());
  }
  setPictureLabel(state);
}
BENCHMARK(BM_TrainWithoutDecoding)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the stages, in the order of the run ------------------------------------------------

void BM_Stage1_Decode(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  for (auto _ : state) {
    GrayImage picture = ZELKVision::LoadImageFile(in.path);
    benchmark::DoNotOptimize(picture.data());
  }
  setPictureLabel(state);
}
BENCHMARK(BM_Stage1_Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The preparation as the run does it: a picture of the training size is used
// as it is (padding mode "none"), any other one is fitted.
void BM_Stage2_PrepareImages(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  const ImageTargetTrainer& t = *in.trainer;
  for (auto _ : state) {
    GrayImage padded;
    Point2i offset(0, 0);
    std::int32_t mode = ImageTargetTrainer::kPaddingNone;
    if (in.picture.size() != Size(t.mTrainingWidth, t.mTrainingHeight)) {
      t.fitImageToTargetAspect(in.picture, padded, offset, mode);
    } else {
      padded = in.picture;
    }
    benchmark::DoNotOptimize(padded.data());
    benchmark::DoNotOptimize(mode);
  }
  setPictureLabel(state);
}
BENCHMARK(BM_Stage2_PrepareImages)->Unit(benchmark::kNanosecond)->UseRealTime();

// The adaptive padding itself (canvas plus resize), which the run skips for a
// picture already at the training size.
void BM_Stage2_FitImageToTargetAspect(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  const ImageTargetTrainer& t = *in.trainer;
  for (auto _ : state) {
    GrayImage padded;
    Point2i offset;
    std::int32_t mode = ImageTargetTrainer::kPaddingNotAssigned;
    benchmark::DoNotOptimize(t.fitImageToTargetAspect(in.picture, padded, offset, mode));
    benchmark::DoNotOptimize(padded.data());
  }
  setPictureLabel(state);
}
BENCHMARK(BM_Stage2_FitImageToTargetAspect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stage3_Pyramid(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  const ImageTargetTrainer& t = *in.trainer;
  for (auto _ : state) {
    ImagePyramid pyramid(t.mPyramidLevels, t.mPyramidRatio);
    benchmark::DoNotOptimize(pyramid.build(in.padded, true, 5, 1.0, false));
    benchmark::DoNotOptimize(pyramid.mLevels.data());
  }
  state.counters["levels"] = static_cast<double>(t.mPyramidLevels);
  setPictureLabel(state);
}
BENCHMARK(BM_Stage3_Pyramid)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh detector configured as the run configures it (its set-up makes the
// ORB extractor with its rotated patterns), descriptors off.
void BM_Stage4_Detection(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  std::size_t count = 0;
  for (auto _ : state) {
    FastCornerDetector detector;
    configureDetector(detector, *in.trainer, in.padded, in.offset, false);
    detector.detect(in.pyramid, std::nullopt);
    count = detector.mKeyPoints.size();
    benchmark::DoNotOptimize(detector.mKeyPoints.data());
  }
  state.counters["keypoints"] = static_cast<double>(count);
  setPictureLabel(state);
}
BENCHMARK(BM_Stage4_Detection)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of the detection that is only set-up: construction, configuration
// and the grid/extractor of setImageSize.
void BM_Stage4_DetectorSetUp(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  for (auto _ : state) {
    FastCornerDetector detector;
    configureDetector(detector, *in.trainer, in.padded, in.offset, false);
    benchmark::DoNotOptimize(detector.mCells.data());
  }
  setPictureLabel(state);
}
BENCHMARK(BM_Stage4_DetectorSetUp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The descriptor step alone: computeDescriptors on a configured detector that
// holds the selected, propagated keypoints (restored untimed each round).
void BM_Stage5_Descriptors(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  FastCornerDetector detector;
  configureDetector(detector, *in.trainer, in.padded, in.offset, true);
  std::size_t descriptors = 0;
  for (auto _ : state) {
    state.PauseTiming();
    detector.mKeyPoints = in.keypointsWithoutDescriptors;
    state.ResumeTiming();
    detector.computeDescriptors(in.pyramid);
    benchmark::DoNotOptimize(detector.mKeyPoints.data());
  }
  for (const KeyPoint& kp : detector.mKeyPoints) descriptors += kp.descriptors.size();
  state.counters["keypoints"] = static_cast<double>(detector.mKeyPoints.size());
  state.counters["descriptors"] = static_cast<double>(descriptors);
  setPictureLabel(state);
}
BENCHMARK(BM_Stage5_Descriptors)->Unit(benchmark::kMillisecond)->UseRealTime();

// Detection with descriptors on, as the run calls it: a cross-check of
// BM_Stage4_Detection + BM_Stage5_Descriptors.
void BM_Stage45_DetectionWithDescriptors(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  for (auto _ : state) {
    FastCornerDetector detector;
    configureDetector(detector, *in.trainer, in.padded, in.offset, true);
    detector.detect(in.pyramid, std::nullopt);
    benchmark::DoNotOptimize(detector.mKeyPoints.data());
  }
  state.counters["keypoints"] = static_cast<double>(in.keypoints.size());
  setPictureLabel(state);
}
BENCHMARK(BM_Stage45_DetectionWithDescriptors)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stage6_Score(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  for (auto _ : state) benchmark::DoNotOptimize(in.trainer->computeTrackabilityScore(in.keypoints));
  state.counters["keypoints"] = static_cast<double>(in.keypoints.size());
}
BENCHMARK(BM_Stage6_Score)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Adding the target data and setting the object size: geometry, one record
// keypoint per descriptor, normalisation.
void BM_Stage7_TargetData(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  const ImageTargetTrainer& t = *in.trainer;
  for (auto _ : state) {
    TargetGeometry geometry;
    t.computeTargetGeometry(geometry, Eigen::Vector2d(kPhysicalWidth, kPhysicalHeight),
                            Eigen::Vector2d(in.padded.mWidth, in.padded.mHeight),
                            Eigen::Vector2d(in.offset.x, in.offset.y));
    ImageTargetDetectableData record;
    record.mImages = in.pyramid.mLevels;
    for (const KeyPoint& kp : in.keypoints) {
      for (std::size_t j = 0; j < kp.descriptors.size(); ++j) {
        TargetKeypoint trained;
        trained.mImagePoint = kp.levelZeroPosition;
        trained.mDetectedPoint = kp.position;
        trained.mScore = static_cast<float>(kp.score);
        trained.mLevel = static_cast<std::int32_t>(j);
        trained.mDescriptor = kp.descriptors[j].bytes;
        record.mKeypoints.push_back(trained);
      }
    }
    t.normalizeKeypoints(geometry, record);
    benchmark::DoNotOptimize(record.mKeypoints.data());
  }
  state.counters["recordKeypoints"] = static_cast<double>(in.heatmapPoints.size());
}
BENCHMARK(BM_Stage7_TargetData)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The heat-map step on the run's points (one per record keypoint), through
// the trainer as the run calls it.
void BM_Stage8_Heatmap(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  for (auto _ : state) {
    RGBImage heatmap;
    RGBImage overlay;
    benchmark::DoNotOptimize(in.trainer->generateHeatmap(in.padded, in.heatmapPoints, heatmap, overlay));
    benchmark::DoNotOptimize(overlay.data());
  }
  state.counters["points"] = static_cast<double>(in.heatmapPoints.size());
  // Stamps per second, comparable with HeatmapBenchmark's items per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.heatmapPoints.size()) *
                          static_cast<std::int64_t>(ZELKSDK::HeatmapGenerator::kDefaultCount));
  setPictureLabel(state);
}
BENCHMARK(BM_Stage8_Heatmap)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writing the trained record as its folder, over and over into one
// temporary directory.
void BM_Stage9_Writing(benchmark::State& state) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  std::error_code ec;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path(ec) / ("zelk-training-bench-" + std::to_string(std::random_device{}()));
  for (auto _ : state) {
    if (!ZELKSDK::saveImageTargetFiles(dir, *in.record)) {
      state.SkipWithError("writing the target folder failed");
      break;
    }
  }
  std::filesystem::remove_all(dir, ec);
  state.counters["keypoints"] = static_cast<double>(in.record->mKeypoints.size());
}
BENCHMARK(BM_Stage9_Writing)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the yardstick ----------------------------------------------------------------------

#ifdef ZELK_HAVE_OPENCV
void runOpenCvOrb(benchmark::State& state, int threads) {
  if (!ready(state)) return;
  const TrainingInputs& in = inputs();
  const GrayImage& image = in.picture;
  const cv::Mat mat(image.mHeight, image.mWidth, CV_8UC1, const_cast<std::uint8_t*>(image.bytes()),
                    static_cast<std::size_t>(image.mRowBytes));
  const int previous = cv::getNumThreads();
  if (threads > 0) cv::setNumThreads(threads);
  cv::Ptr<cv::ORB> orb = cv::ORB::create(4000);
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  for (auto _ : state) {
    keypoints.clear();
    orb->detectAndCompute(mat, cv::noArray(), keypoints, descriptors);
    benchmark::DoNotOptimize(descriptors.data);
  }
  state.counters["keypoints"] = static_cast<double>(keypoints.size());
  state.counters["threads"] = static_cast<double>(cv::getNumThreads());
  cv::setNumThreads(previous);
  setPictureLabel(state);
}

void BM_OpenCvOrb4000(benchmark::State& state) { runOpenCvOrb(state, 0); }
BENCHMARK(BM_OpenCvOrb4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvOrb4000_OneThread(benchmark::State& state) { runOpenCvOrb(state, 1); }
BENCHMARK(BM_OpenCvOrb4000_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
