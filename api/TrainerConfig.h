// TrainerConfig: the table of every named setting of the trainer, with its key,
// value, built-in default and description.  Users read and write the value
// fields directly; the registry maps each key to its record and type.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ZELKSDK {

enum class ParameterType : std::int32_t {
  Bool = 0,
  Int = 1,
  Double = 2,
  String = 3,
  IntVector = 4,
  DoubleVector = 5,
};

template <typename T>
struct ConfigParameter {
  std::string mName;
  T mValue{};
  T mDefault{};
  std::string mDescription;
};

struct ParameterRef {
  void* mParameter = nullptr;
  ParameterType mType = ParameterType::Bool;
};

// A tagged value: tag 3 owns a string, tag 4 a vector of values, tag 5 a map of
// values; any other tag keeps its payload as plain bits.  Copies are deep.
class ConfigValue {
 public:
  enum Tag : std::int32_t { TagString = 3, TagVector = 4, TagMap = 5 };

  ConfigValue() noexcept = default;
  explicit ConfigValue(std::int32_t tag, std::uint64_t bits = 0) noexcept;
  explicit ConfigValue(const std::string& text);
  explicit ConfigValue(const std::vector<ConfigValue>& values);
  explicit ConfigValue(const std::map<std::string, ConfigValue>& values);
  ConfigValue(const ConfigValue& other);
  ConfigValue(ConfigValue&& other) noexcept;
  ConfigValue& operator=(const ConfigValue& other);
  ConfigValue& operator=(ConfigValue&& other) noexcept;
  ~ConfigValue();

  std::int32_t tag() const noexcept { return mTag; }
  std::uint64_t bits() const noexcept { return mPayload.bits; }
  const std::string* string() const noexcept { return mTag == TagString ? mPayload.text : nullptr; }
  const std::vector<ConfigValue>* vector() const noexcept { return mTag == TagVector ? mPayload.values : nullptr; }
  const std::map<std::string, ConfigValue>* map() const noexcept { return mTag == TagMap ? mPayload.members : nullptr; }

 private:
  void release() noexcept;
  void copyFrom(const ConfigValue& other);

  std::int32_t mTag = 0;
  union Payload {
    std::uint64_t bits;
    std::string* text;
    std::vector<ConfigValue>* values;
    std::map<std::string, ConfigValue>* members;
  } mPayload{0};
};

// The 35 records of the table, in table order.  Kept apart from the registry so
// that a copy of the table copies them member by member and only has to point
// its registry at its own records.
struct TrainerConfigParameters {
  ConfigParameter<std::string> mConfigTargetType;                      // Config.Target.Type
  ConfigParameter<std::string> mConfigTargetName;                      // Config.Target.Name
  ConfigParameter<std::vector<std::int32_t>> mImageTrainingResolution;  // Image.Training.Resolution
  ConfigParameter<std::int32_t> mImageFASTNumber;                      // Image.FAST.Number
  ConfigParameter<std::int32_t> mImageFASTThreshold;                   // Image.FAST.Threshold
  ConfigParameter<std::int32_t> mImageBorderThreshold;                 // Image.Border.Threshold
  ConfigParameter<std::int32_t> mImagePyramidLevel;                    // Image.Pyramid.Level
  ConfigParameter<double> mImagePyramidResizeRatio;                    // Image.Pyramid.ResizeRatio
  ConfigParameter<std::int32_t> mImageGridRow;                         // Image.Grid.Row
  ConfigParameter<std::int32_t> mImageGridCol;                         // Image.Grid.Col
  ConfigParameter<double> mMVGRenderDistScale;                         // MVG.Render.DistScale
  ConfigParameter<double> mMVGRenderZShift;                            // MVG.Render.ZShift
  ConfigParameter<double> mMVGRenderZNear;                             // MVG.Render.ZNear
  ConfigParameter<double> mMVGRenderZFar;                              // MVG.Render.ZFar
  ConfigParameter<bool> mMVGRenderDebugWindow;                         // MVG.Render.DebugWindow
  ConfigParameter<std::string> mMVGRenderDensity;                      // MVG.Render.Density
  ConfigParameter<bool> mConfigMVGEnabled;                             // Config.MVG.Enabled
  ConfigParameter<bool> mConfigMVGDebug;                               // Config.MVG.Debug
  ConfigParameter<std::int32_t> mMVGTrainerExtractorNumber;            // MVGTrainer.Extractor.Number
  ConfigParameter<std::int32_t> mMVGTrainerExtractorThreshold;         // MVGTrainer.Extractor.Threshold
  ConfigParameter<std::int32_t> mMVGTrainerExtractorMinDist;           // MVGTrainer.Extractor.MinDist
  ConfigParameter<std::int32_t> mMVGTrainerExtractorPyramidLevel;      // MVGTrainer.Extractor.PyramidLevel
  ConfigParameter<double> mMVGTrainerExtractorPyramidRatio;            // MVGTrainer.Extractor.PyramidRatio
  ConfigParameter<std::int32_t> mMVGTrainerGridRow;                    // MVGTrainer.Grid.Row
  ConfigParameter<std::int32_t> mMVGTrainerGridCol;                    // MVGTrainer.Grid.Col
  ConfigParameter<std::int32_t> mQRCodePatternPixelSize;               // QRCode.Pattern.PixelSize
  ConfigParameter<double> mQRCodePhysicalSize;                         // QRCode.PhysicalSize
  ConfigParameter<double> mObjectPhysicalWidth;                        // Object.Physical.Width
  ConfigParameter<double> mObjectPhysicalHeight;                       // Object.Physical.Height
  ConfigParameter<std::vector<double>> mCADUprightVector;              // CAD.UprightVector
  ConfigParameter<std::vector<double>> mCADDetectionDistanceRange;     // CAD.Detection.DistanceRange
  ConfigParameter<std::int32_t> mCADDetectionNumTrainingViews;         // CAD.Detection.NumTrainingViews
  ConfigParameter<std::vector<double>> mCADDetectionElevationAngleRange;  // CAD.Detection.ElevationAngleRange
  ConfigParameter<std::string> mCADModelContinuousSymmetries;          // CAD.Model.ContinuousSymmetries
  ConfigParameter<std::vector<double>> mCADModelDiscreteSymmetries;    // CAD.Model.DiscreteSymmetries
};

class TrainerConfig : public TrainerConfigParameters {
 public:
  using Registry = std::map<std::string, ParameterRef>;

  TrainerConfig();
  TrainerConfig(const TrainerConfig& other);
  TrainerConfig& operator=(const TrainerConfig&) = delete;
  ~TrainerConfig() = default;

  // One step of the constructor: fills the record and enters it in the
  // registry, overwriting an entry of the same key.
  static void addParameter(ConfigParameter<bool>& record, Registry& registry, const std::string& key, bool value,
                           const std::string& description);
  static void addParameter(ConfigParameter<std::int32_t>& record, Registry& registry, const std::string& key,
                           std::int32_t value, const std::string& description);
  static void addParameter(ConfigParameter<double>& record, Registry& registry, const std::string& key, double value,
                           const std::string& description);
  static void addParameter(ConfigParameter<std::string>& record, Registry& registry, const std::string& key,
                           const std::string& value, const std::string& description);
  static void addParameter(ConfigParameter<std::vector<std::int32_t>>& record, Registry& registry,
                           const std::string& key, const std::vector<std::int32_t>& value,
                           const std::string& description);
  static void addParameter(ConfigParameter<std::vector<double>>& record, Registry& registry, const std::string& key,
                           const std::vector<double>& value, const std::string& description);

  Registry mRegistry;
  // Carried with the table; nothing fills or reads them.
  std::map<std::string, ConfigValue> mValues;
  ConfigValue mValue;
  std::map<std::string, std::string> mTexts;

 private:
  // Enters every record of this table in mRegistry (used by the copy).
  void registerAll();
  template <typename Visitor>
  void forEachParameter(Visitor&& visit);
};

}  // namespace ZELKSDK
