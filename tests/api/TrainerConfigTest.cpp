// The configuration table: keys, type codes, widened defaults, descriptions,
// and a copy that owns its records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TargetTrainer.h"
#include "TrainerConfig.h"

using ZELKSDK::ConfigParameter;
using ZELKSDK::ConfigValue;
using ZELKSDK::ParameterType;
using ZELKSDK::TrainerConfig;

namespace {

// Checks the configuration table by two routes: directly through the named members, and through
// the registry that maps a key to a type code and an untyped record pointer. The table tests build
// a fresh TrainerConfig and compare exactly, without tolerance. The copy and overwrite tests then
// change records to show which object a registry entry leads to, reading some of them through the
// typed lookup defined here. The remaining tests cover the nested value type under copy and move,
// and the fixed camera calibration.
template <typename T>
const ConfigParameter<T>& record(const TrainerConfig& config, const std::string& key) {
  // The cast checks nothing at run time, so T must match the entry's mType: std::string for
  // String, double for Double. An unknown key throws from at().
  return *static_cast<const ConfigParameter<T>*>(config.mRegistry.at(key).mParameter);
}

TEST(TrainerConfig, RegistryHoldsEveryKeyWithItsType) {
  const TrainerConfig config;
  struct Case {
    const char* key;
    ParameterType type;
  };
  const Case cases[] = {
      {"Config.Target.Type", ParameterType::String},
      {"Config.Target.Name", ParameterType::String},
      {"Image.Training.Resolution", ParameterType::IntVector},
      {"Image.FAST.Number", ParameterType::Int},
      {"Image.FAST.Threshold", ParameterType::Int},
      {"Image.Border.Threshold", ParameterType::Int},
      {"Image.Pyramid.Level", ParameterType::Int},
      {"Image.Pyramid.ResizeRatio", ParameterType::Double},
      {"Image.Grid.Row", ParameterType::Int},
      {"Image.Grid.Col", ParameterType::Int},
      {"MVG.Render.DistScale", ParameterType::Double},
      {"MVG.Render.ZShift", ParameterType::Double},
      {"MVG.Render.ZNear", ParameterType::Double},
      {"MVG.Render.ZFar", ParameterType::Double},
      {"MVG.Render.DebugWindow", ParameterType::Bool},
      {"MVG.Render.Density", ParameterType::String},
      {"Config.MVG.Enabled", ParameterType::Bool},
      {"Config.MVG.Debug", ParameterType::Bool},
      {"MVGTrainer.Extractor.Number", ParameterType::Int},
      {"MVGTrainer.Extractor.Threshold", ParameterType::Int},
      {"MVGTrainer.Extractor.MinDist", ParameterType::Int},
      {"MVGTrainer.Extractor.PyramidLevel", ParameterType::Int},
      {"MVGTrainer.Extractor.PyramidRatio", ParameterType::Double},
      {"MVGTrainer.Grid.Row", ParameterType::Int},
      {"MVGTrainer.Grid.Col", ParameterType::Int},
      {"QRCode.Pattern.PixelSize", ParameterType::Int},
      {"QRCode.PhysicalSize", ParameterType::Double},
      {"Object.Physical.Width", ParameterType::Double},
      {"Object.Physical.Height", ParameterType::Double},
      {"CAD.UprightVector", ParameterType::DoubleVector},
      {"CAD.Detection.DistanceRange", ParameterType::DoubleVector},
      {"CAD.Detection.NumTrainingViews", ParameterType::Int},
      {"CAD.Detection.ElevationAngleRange", ParameterType::DoubleVector},
      {"CAD.Model.ContinuousSymmetries", ParameterType::String},
      {"CAD.Model.DiscreteSymmetries", ParameterType::DoubleVector},
  };
  // The 35 rows have distinct keys, so an equal size plus a hit for each row proves that the two
  // sets are the same. A new parameter needs both a row and a new count.
  EXPECT_EQ(config.mRegistry.size(), 35u);
  for (const Case& c : cases) {
    // Stops the test here for a missing key, before at() on the next line would throw.
    ASSERT_EQ(config.mRegistry.count(c.key), 1u) << c.key;
    EXPECT_EQ(config.mRegistry.at(c.key).mType, c.type) << c.key;
  }
  // Pins the numeric codes as well, so reordering the enumerators fails even though the rows above
  // would still match by name.
  EXPECT_EQ(static_cast<int>(ParameterType::IntVector), 4);
  EXPECT_EQ(static_cast<int>(ParameterType::DoubleVector), 5);
}

TEST(TrainerConfig, DefaultsAreTheWidenedSinglePrecisionValues) {
  const TrainerConfig c;
  // 0.8333 rounded to float and widened back gives 0.833299994468689. The next check fails if the
  // default is ever stored as the plain double 0.8333.
  EXPECT_EQ(c.mImagePyramidResizeRatio.mValue, 0.833299994468689);
  EXPECT_NE(c.mImagePyramidResizeRatio.mValue, 0.8333);
  EXPECT_EQ(c.mMVGRenderZShift.mValue, 0.6000000238418579);
  EXPECT_EQ(c.mMVGRenderZNear.mValue, 9.999999747378752e-06);
  EXPECT_EQ(c.mMVGTrainerExtractorPyramidRatio.mValue, 0.6600000262260437);
  // Widening shifts 0.3 but leaves 0.5 alone, because 0.5 is a power of two and exact in single
  // precision.
  EXPECT_EQ(c.mCADDetectionDistanceRange.mValue, (std::vector<double>{0.30000001192092896, 0.5}));
  EXPECT_EQ(c.mImageTrainingResolution.mValue, (std::vector<std::int32_t>{640, 480}));
  EXPECT_EQ(c.mImageFASTNumber.mValue, 4000);
  EXPECT_EQ(c.mQRCodePatternPixelSize.mValue, 15);
  EXPECT_EQ(c.mConfigTargetName.mValue, "SampleTarget");
  EXPECT_FALSE(c.mConfigMVGEnabled.mValue);
  EXPECT_TRUE(c.mCADModelDiscreteSymmetries.mValue.empty());
  // Every value equals its default in a fresh table.
  EXPECT_EQ(c.mImagePyramidResizeRatio.mDefault, c.mImagePyramidResizeRatio.mValue);
  EXPECT_EQ(c.mCADUprightVector.mDefault, (std::vector<double>{0.0, 1.0, 0.0}));
}

TEST(TrainerConfig, DescriptionsAreExact) {
  const TrainerConfig c;
  // Compared character for character, so even the missing space between "MODERATE" and "MAX"
  // counts.
  EXPECT_EQ(c.mMVGRenderDensity.mDescription,
            "(Temporary feature) Pose density of rendered training images, available by \"MIN\", "
            "\"MODERATE\",\"MAX\"");
  EXPECT_EQ(c.mCADModelContinuousSymmetries.mDescription,
            "Rotational invariant major-axis of the object. I.e. upright cone `Z`, sphere `XYZ`.");
  EXPECT_EQ(c.mCADModelDiscreteSymmetries.mDescription,
            "Discrete axis-aligned invariant rotations of the object. I.e [180, 0, 180], means the object is "
            "invariant to a 180 deg rotation around the x axis and z axi.");
  // This text and the next differ by a single letter, "feature" against "features", so the two
  // records cannot share one string.
  EXPECT_EQ(c.mImageFASTNumber.mDescription, "Number of feature to extract per image");
  EXPECT_EQ(c.mMVGTrainerExtractorNumber.mDescription, "Number of features to extract per image");
  EXPECT_EQ(c.mImageFASTThreshold.mDescription, c.mMVGTrainerExtractorThreshold.mDescription);
}

// Registry entries are raw addresses. A plain memberwise copy would leave the copy's entries
// pointing into the source, so copying has to aim them at the new object's records.
TEST(TrainerConfig, RegistryPointsAtTheTablesOwnRecords) {
  TrainerConfig source;
  source.mConfigTargetName.mValue = "Copied";
  source.mObjectPhysicalWidth.mValue = static_cast<double>(0.2f);
  const TrainerConfig copy(source);
  // Changing the source after the copy exposes any record the two tables still share.
  source.mConfigTargetName.mValue = "Later";
  source.mObjectPhysicalWidth.mValue = 3.0;

  EXPECT_EQ(copy.mConfigTargetName.mValue, "Copied");
  EXPECT_EQ(copy.mObjectPhysicalWidth.mValue, 0.20000000298023224);
  ASSERT_EQ(copy.mRegistry.size(), 35u);
  for (const auto& entry : copy.mRegistry) {
    const auto* p = static_cast<const char*>(entry.second.mParameter);
    // Treats the copy as a byte range: a record stored inside the object has an address from begin
    // up to, but not including, begin + sizeof(TrainerConfig).
    const auto* begin = reinterpret_cast<const char*>(&copy);
    EXPECT_TRUE(p >= begin && p < begin + sizeof(TrainerConfig)) << entry.first;
  }
  EXPECT_EQ(record<std::string>(copy, "Config.Target.Name").mValue, "Copied");
  EXPECT_EQ(record<std::string>(source, "Config.Target.Name").mValue, "Later");
  EXPECT_EQ(record<double>(copy, "Image.Pyramid.ResizeRatio").mName, "Image.Pyramid.ResizeRatio");
}

TEST(TrainerConfig, AddParameterOverwritesAnEntryOfTheSameKey) {
  TrainerConfig config;
  ConfigParameter<std::int32_t> extra;
  // The registry keeps the address of extra, not a copy, so extra must outlive every read through
  // this entry.
  TrainerConfig::addParameter(extra, config.mRegistry, "Image.FAST.Number", 7, "replacement");
  // The count stays at 35 because the existing key is redirected rather than a second entry added.
  EXPECT_EQ(config.mRegistry.size(), 35u);
  EXPECT_EQ(config.mRegistry.at("Image.FAST.Number").mParameter, &extra);
  EXPECT_EQ(extra.mValue, 7);
  EXPECT_EQ(extra.mDefault, 7);
}

TEST(TrainerConfig, TheTrainersTableStartsWithoutAName) {
  const ZELKSDK::TargetTrainer trainer;
  EXPECT_EQ(trainer.config().mConfigTargetName.mValue, "");
  // The default is a separate field and keeps the table's text whatever the trainer puts in
  // mValue.
  EXPECT_EQ(trainer.config().mConfigTargetName.mDefault, "SampleTarget");
  EXPECT_EQ(trainer.config().mConfigTargetType.mValue, "Image");
}

TEST(ConfigValue, CopiesAreDeep) {
  std::map<std::string, ConfigValue> members;
  members.emplace("text", ConfigValue(std::string("inner")));
  // The 42 passed here is what bits() returns further down, which shows that plain values inside a
  // nested list are copied too.
  members.emplace("list", ConfigValue(std::vector<ConfigValue>{ConfigValue(1, 42), ConfigValue(std::string("x"))}));
  ConfigValue original(members);
  ConfigValue copy(original);
  ASSERT_NE(copy.map(), nullptr);
  // Equal contents alone would also hold for a shared map, so the addresses must differ, both for
  // the map and for the string inside it.
  EXPECT_NE(copy.map(), original.map());
  EXPECT_EQ(*copy.map()->at("text").string(), "inner");
  EXPECT_NE(copy.map()->at("text").string(), original.map()->at("text").string());
  EXPECT_EQ(copy.map()->at("list").vector()->at(0).bits(), 42u);
  ConfigValue moved(std::move(original));
  // A moved-from value falls back to tag 0 and no longer claims the map it gave up.
  EXPECT_EQ(original.tag(), 0);
  EXPECT_EQ(moved.tag(), ConfigValue::TagMap);
  // Assigns over a value that already holds a map, so the old contents must be replaced and not
  // merely filled in.
  copy = moved;
  EXPECT_EQ(*copy.map()->at("list").vector()->at(1).string(), "x");
}

}  // namespace

namespace {

TEST(TrainingCamera, HoldsTheFixedIntrinsicsOfThe640x480Image) {
  const ZELKSDK::CameraCalibration c = ZELKSDK::defaultTrainingCalibration();
  EXPECT_EQ(c.mResolution, Eigen::Vector2i(640, 480));
  EXPECT_EQ(c.mFocalLength, Eigen::Vector2d(321.21015433728, 320.029337062024));
  // The correctly rounded quotients 1 / fx and 1 / fy.
  EXPECT_EQ(c.mInverseFocalLength.x(), 0.0031132266103579367);
  // Exact comparison: an inverse computed in single precision would not match these digits.
  EXPECT_EQ(c.mInverseFocalLength.y(), 0.0031247135315166205);
  // The image centre: 640 / 2 and 480 / 2.
  EXPECT_EQ(c.mPrincipalPoint, Eigen::Vector2d(320.0, 240.0));
  Eigen::Matrix3d K;
  K << 321.21015433728, 0, 320, 0, 320.029337062024, 240, 0, 0, 1;
  EXPECT_EQ(c.mIntrinsics, K);
  EXPECT_EQ(c.mIntrinsics.data()[2], 0.0);  // column by column: K(2, 0)
  // Index 6 is column 2, row 0 (2 * 3 + 0). With row-by-row storage, 320 would sit at index 2
  // instead, so the two checks together fix the layout for code that reads the raw array.
  EXPECT_EQ(c.mIntrinsics.data()[6], 320.0);
  EXPECT_TRUE(c.mDistortion.isZero());
  EXPECT_FALSE(c.mUseUndistortionMap);
}

}  // namespace
