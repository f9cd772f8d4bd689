#include "TrainerConfig.h"

#include <utility>

namespace ZELKSDK {

// ---------------------------------------------------------------- ConfigValue

ConfigValue::ConfigValue(std::int32_t tag, std::uint64_t bits) noexcept : mTag(tag) {
  // Owning tags need an owned payload; a bare tag gets an empty one.
  if (tag == TagString || tag == TagVector || tag == TagMap) {
    mTag = 0;
  }
  mPayload.bits = bits;
}

ConfigValue::ConfigValue(const std::string& text) : mTag(TagString) { mPayload.text = new std::string(text); }

ConfigValue::ConfigValue(const std::vector<ConfigValue>& values) : mTag(TagVector) {
  mPayload.values = new std::vector<ConfigValue>(values);
}

ConfigValue::ConfigValue(const std::map<std::string, ConfigValue>& values) : mTag(TagMap) {
  mPayload.members = new std::map<std::string, ConfigValue>(values);
}

ConfigValue::ConfigValue(const ConfigValue& other) { copyFrom(other); }

ConfigValue::ConfigValue(ConfigValue&& other) noexcept : mTag(other.mTag), mPayload(other.mPayload) {
  other.mTag = 0;
  other.mPayload.bits = 0;
}

ConfigValue& ConfigValue::operator=(const ConfigValue& other) {
  if (this != &other) {
    ConfigValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ConfigValue& ConfigValue::operator=(ConfigValue&& other) noexcept {
  if (this != &other) {
    release();
    mTag = other.mTag;
    mPayload = other.mPayload;
    other.mTag = 0;
    other.mPayload.bits = 0;
  }
  return *this;
}

ConfigValue::~ConfigValue() { release(); }

void ConfigValue::release() noexcept {
  switch (mTag) {
    case TagString: delete mPayload.text; break;
    case TagVector: delete mPayload.values; break;
    case TagMap: delete mPayload.members; break;
    default: break;
  }
  mTag = 0;
  mPayload.bits = 0;
}

void ConfigValue::copyFrom(const ConfigValue& other) {
  mTag = 0;
  mPayload.bits = 0;
  switch (other.mTag) {
    case TagString: mPayload.text = new std::string(*other.mPayload.text); break;
    case TagVector: mPayload.values = new std::vector<ConfigValue>(*other.mPayload.values); break;
    case TagMap: mPayload.members = new std::map<std::string, ConfigValue>(*other.mPayload.members); break;
    default: mPayload.bits = other.mPayload.bits; break;
  }
  mTag = other.mTag;
}

// -------------------------------------------------------------- TrainerConfig

namespace {

template <typename T>
constexpr ParameterType typeOf();
template <>
constexpr ParameterType typeOf<bool>() { return ParameterType::Bool; }
template <>
constexpr ParameterType typeOf<std::int32_t>() { return ParameterType::Int; }
template <>
constexpr ParameterType typeOf<double>() { return ParameterType::Double; }
template <>
constexpr ParameterType typeOf<std::string>() { return ParameterType::String; }
template <>
constexpr ParameterType typeOf<std::vector<std::int32_t>>() { return ParameterType::IntVector; }
template <>
constexpr ParameterType typeOf<std::vector<double>>() { return ParameterType::DoubleVector; }

template <typename T>
void fill(ConfigParameter<T>& record, TrainerConfig::Registry& registry, const std::string& key, const T& value,
          const std::string& description) {
  record.mName = key;
  record.mValue = value;
  record.mDefault = value;
  record.mDescription = description;
  registry[key] = ParameterRef{&record, typeOf<T>()};
}

}  // namespace

void TrainerConfig::addParameter(ConfigParameter<bool>& record, Registry& registry, const std::string& key, bool value,
                                 const std::string& description) {
  fill(record, registry, key, value, description);
}
void TrainerConfig::addParameter(ConfigParameter<std::int32_t>& record, Registry& registry, const std::string& key,
                                 std::int32_t value, const std::string& description) {
  fill(record, registry, key, value, description);
}
void TrainerConfig::addParameter(ConfigParameter<double>& record, Registry& registry, const std::string& key,
                                 double value, const std::string& description) {
  fill(record, registry, key, value, description);
}
void TrainerConfig::addParameter(ConfigParameter<std::string>& record, Registry& registry, const std::string& key,
                                 const std::string& value, const std::string& description) {
  fill(record, registry, key, value, description);
}
void TrainerConfig::addParameter(ConfigParameter<std::vector<std::int32_t>>& record, Registry& registry,
                                 const std::string& key, const std::vector<std::int32_t>& value,
                                 const std::string& description) {
  fill(record, registry, key, value, description);
}
void TrainerConfig::addParameter(ConfigParameter<std::vector<double>>& record, Registry& registry,
                                 const std::string& key, const std::vector<double>& value,
                                 const std::string& description) {
  fill(record, registry, key, value, description);
}

TrainerConfig::TrainerConfig() {
  // Single-precision constants are stored widened, as the runtime has always
  // read them (0.8333f is 0.833299994468689, not 0.8333).
  addParameter(mConfigTargetType, mRegistry, "Config.Target.Type", std::string("Image"), "Type of target to train");
  addParameter(mConfigTargetName, mRegistry, "Config.Target.Name", std::string("SampleTarget"),
               "Name of target to train");
  addParameter(mImageTrainingResolution, mRegistry, "Image.Training.Resolution", std::vector<std::int32_t>{640, 480},
               "Resolution of image target training process");
  addParameter(mImageFASTNumber, mRegistry, "Image.FAST.Number", std::int32_t{4000},
               "Number of feature to extract per image");
  addParameter(mImageFASTThreshold, mRegistry, "Image.FAST.Threshold", std::int32_t{20},
               "Fast corner detection threshold");
  addParameter(mImageBorderThreshold, mRegistry, "Image.Border.Threshold", std::int32_t{0},
               "Border threshold to reject unmeaningful point");
  addParameter(mImagePyramidLevel, mRegistry, "Image.Pyramid.Level", std::int32_t{8},
               "Desired level for multiple scale extension");
  addParameter(mImagePyramidResizeRatio, mRegistry, "Image.Pyramid.ResizeRatio", static_cast<double>(0.8333f),
               "Desired relative scale of pyramid image");
  addParameter(mImageGridRow, mRegistry, "Image.Grid.Row", std::int32_t{3}, "Row grid number for image binning");
  addParameter(mImageGridCol, mRegistry, "Image.Grid.Col", std::int32_t{4}, "Column grid number for image binning");
  addParameter(mMVGRenderDistScale, mRegistry, "MVG.Render.DistScale", 80.0,
               "Shrink multiplier for camera coordinates");
  addParameter(mMVGRenderZShift, mRegistry, "MVG.Render.ZShift", static_cast<double>(0.6f),
               "Absolute z-value shift for camera to object to avoid extreme view angle");
  addParameter(mMVGRenderZNear, mRegistry, "MVG.Render.ZNear", static_cast<double>(1e-5f),
               "z-value for Near plane of the rendering frustum");
  addParameter(mMVGRenderZFar, mRegistry, "MVG.Render.ZFar", 100.0, "z-value for Far plane of the rendering frustum");
  addParameter(mMVGRenderDebugWindow, mRegistry, "MVG.Render.DebugWindow", false,
               "(Debug feature) Enable or disable OpenGL window");
  addParameter(mMVGRenderDensity, mRegistry, "MVG.Render.Density", std::string("MIN"),
               "(Temporary feature) Pose density of rendered training images, available by \"MIN\", "
               "\"MODERATE\",\"MAX\"");
  addParameter(mConfigMVGEnabled, mRegistry, "Config.MVG.Enabled", false, "Multiple view generator enabled");
  addParameter(mConfigMVGDebug, mRegistry, "Config.MVG.Debug", false, "Multiple view generator debug output enabled");
  addParameter(mMVGTrainerExtractorNumber, mRegistry, "MVGTrainer.Extractor.Number", std::int32_t{2000},
               "Number of features to extract per image");
  addParameter(mMVGTrainerExtractorThreshold, mRegistry, "MVGTrainer.Extractor.Threshold", std::int32_t{65},
               "Fast corner detection threshold");
  addParameter(mMVGTrainerExtractorMinDist, mRegistry, "MVGTrainer.Extractor.MinDist", std::int32_t{5},
               "Minimum distance for feature point distribution");
  addParameter(mMVGTrainerExtractorPyramidLevel, mRegistry, "MVGTrainer.Extractor.PyramidLevel", std::int32_t{3},
               "Desired pyramid level of MVG");
  addParameter(mMVGTrainerExtractorPyramidRatio, mRegistry, "MVGTrainer.Extractor.PyramidRatio",
               static_cast<double>(0.66f), "Desired pyramid resize scale of MVG");
  addParameter(mMVGTrainerGridRow, mRegistry, "MVGTrainer.Grid.Row", std::int32_t{6},
               "Row grid number for image binning of MVG");
  addParameter(mMVGTrainerGridCol, mRegistry, "MVGTrainer.Grid.Col", std::int32_t{8},
               "Column grid number for image binning of MVG");
  addParameter(mQRCodePatternPixelSize, mRegistry, "QRCode.Pattern.PixelSize", std::int32_t{15},
               "Single size of QR Code pattern in pixel");
  addParameter(mQRCodePhysicalSize, mRegistry, "QRCode.PhysicalSize", 1.0,
               "Physical size of the printed QR Code in meter");
  addParameter(mObjectPhysicalWidth, mRegistry, "Object.Physical.Width", 1.0,
               "Set object width information by metric");
  addParameter(mObjectPhysicalHeight, mRegistry, "Object.Physical.Height", 1.0,
               "Set object height information by metric");
  addParameter(mCADUprightVector, mRegistry, "CAD.UprightVector", std::vector<double>{0.0, 1.0, 0.0},
               "Upright vector of the model");
  addParameter(mCADDetectionDistanceRange, mRegistry, "CAD.Detection.DistanceRange",
               std::vector<double>{static_cast<double>(0.3f), 0.5},
               "Minimum and maximum distance in meter for detection.");
  addParameter(mCADDetectionNumTrainingViews, mRegistry, "CAD.Detection.NumTrainingViews", std::int32_t{1000},
               "Number of training views that should be generated for detection.");
  addParameter(mCADDetectionElevationAngleRange, mRegistry, "CAD.Detection.ElevationAngleRange",
               std::vector<double>{10.0, 70.0},
               "Minimum and maximum elevation angles in degree for training detector.");
  addParameter(mCADModelContinuousSymmetries, mRegistry, "CAD.Model.ContinuousSymmetries", std::string(),
               "Rotational invariant major-axis of the object. I.e. upright cone `Z`, sphere `XYZ`.");
  addParameter(mCADModelDiscreteSymmetries, mRegistry, "CAD.Model.DiscreteSymmetries", std::vector<double>{},
               "Discrete axis-aligned invariant rotations of the object. I.e [180, 0, 180], means the object is "
               "invariant to a 180 deg rotation around the x axis and z axi.");
}

template <typename Visitor>
void TrainerConfig::forEachParameter(Visitor&& visit) {
  visit(mConfigTargetType);
  visit(mConfigTargetName);
  visit(mImageTrainingResolution);
  visit(mImageFASTNumber);
  visit(mImageFASTThreshold);
  visit(mImageBorderThreshold);
  visit(mImagePyramidLevel);
  visit(mImagePyramidResizeRatio);
  visit(mImageGridRow);
  visit(mImageGridCol);
  visit(mMVGRenderDistScale);
  visit(mMVGRenderZShift);
  visit(mMVGRenderZNear);
  visit(mMVGRenderZFar);
  visit(mMVGRenderDebugWindow);
  visit(mMVGRenderDensity);
  visit(mConfigMVGEnabled);
  visit(mConfigMVGDebug);
  visit(mMVGTrainerExtractorNumber);
  visit(mMVGTrainerExtractorThreshold);
  visit(mMVGTrainerExtractorMinDist);
  visit(mMVGTrainerExtractorPyramidLevel);
  visit(mMVGTrainerExtractorPyramidRatio);
  visit(mMVGTrainerGridRow);
  visit(mMVGTrainerGridCol);
  visit(mQRCodePatternPixelSize);
  visit(mQRCodePhysicalSize);
  visit(mObjectPhysicalWidth);
  visit(mObjectPhysicalHeight);
  visit(mCADUprightVector);
  visit(mCADDetectionDistanceRange);
  visit(mCADDetectionNumTrainingViews);
  visit(mCADDetectionElevationAngleRange);
  visit(mCADModelContinuousSymmetries);
  visit(mCADModelDiscreteSymmetries);
}

void TrainerConfig::registerAll() {
  forEachParameter([this](auto& record) {
    using T = decltype(record.mValue);
    mRegistry[record.mName] = ParameterRef{&record, typeOf<T>()};
  });
}

TrainerConfig::TrainerConfig(const TrainerConfig& other)
    : TrainerConfigParameters(other),
      mRegistry(other.mRegistry),
      mValues(other.mValues),
      mValue(other.mValue),
      mTexts(other.mTexts) {
  // The copied registry still points into `other`; point it at our records.
  registerAll();
}

}  // namespace ZELKSDK
