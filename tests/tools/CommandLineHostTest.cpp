// The command-line host end to end: it trains the bundled sample, writes both
// target folders and a heat-map PNG that an independent decoder (stb) reads
// back at the training resolution.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Image/ImageIO.h"
#include "support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

int run(const std::string& command) { return std::system((command + " > /dev/null").c_str()); }

TEST(CommandLineHost, TrainsTheSampleAndWritesTheHeatmapBesideItsFolder) {
  const fs::path out = ZELKTest::testScratchDirectory("CommandLineHost");
  const std::string sample = std::string(ZELK_SOURCE_DIR) + "/samples/sample-target.png";
  ASSERT_EQ(run(std::string(ZELK_CLI) + " " + sample + " Sample 0.3 0.225 " + out.string() + " --qr SampleQR 260 0.2"),
            0);
  for (const char* file : {"TRACK_Sample/TRACK_IMG_TARGET_CONFIG.json", "TRACK_Sample/TRACK_IMG_TARGET_KPT.dat",
                           "TRACK_Sample/TRACK_IMG_TARGET_IMG.dat", "TRACK_Sample/TRACK_IMG_TARGET_CAM.cam",
                           "TRACK_SampleQR/TRACK_QRCODE_TARGET_CONFIG.json",
                           "TRACK_SampleQR/TRACK_QRCODE_TARGET_IMG.png"}) {
    EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
  }
  const ZELKVision::RGBImage heatmap = ZELKVision::loadImageRGB((out / "TRACK_Sample-heatmap.png").string());
  ASSERT_FALSE(heatmap.isEmpty());
  EXPECT_EQ(heatmap.mWidth, 640);
  EXPECT_EQ(heatmap.mHeight, 480);
  // The heat-map blends colour over the grey picture: some pixels are not grey.
  bool coloured = false;
  for (const auto& p : *heatmap.mBuffer) coloured = coloured || p[0] != p[1] || p[1] != p[2];
  EXPECT_TRUE(coloured);
  const ZELKVision::RGBImage qr = ZELKVision::loadImageRGB((out / "TRACK_SampleQR/TRACK_QRCODE_TARGET_IMG.png").string());
  EXPECT_EQ(qr.mWidth, 250);
}

TEST(CommandLineHost, AnOperationThatAnswersFalseGivesANonZeroExit) {
  const fs::path out = ZELKTest::testScratchDirectory("CommandLineHostFailure");
  const std::string sample = std::string(ZELK_SOURCE_DIR) + "/samples/sample-target.png";
  // A square print for a 4:3 picture is refused by the aspect test.
  EXPECT_NE(run(std::string(ZELK_CLI) + " " + sample + " Sample 1 1 " + out.string()), 0);
  EXPECT_NE(run(std::string(ZELK_CLI) + " --qr bad.name 260 0.2 " + out.string()), 0);
  EXPECT_NE(run(std::string(ZELK_CLI) + " too few"), 0);
}

}  // namespace
