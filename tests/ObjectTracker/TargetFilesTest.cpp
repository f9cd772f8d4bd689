// Target folder and file names: the joining rules the tracking runtime relies on.
#include "ObjectTracker/Target/TargetFileNames.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using ZELKSDK::targetFolderPath;

struct FolderCase {
  const char* directory;
  const char* name;
  const char* folder;
};

class TargetFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(TargetFolderTest, JoinsDirectoryPrefixAndName) {
  const FolderCase& c = GetParam();
  EXPECT_EQ(targetFolderPath(c.directory, c.name).string(), std::string(c.folder));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetFolderTest,
    ::testing::Values(FolderCase{"out", "A1", "out/TRACK_A1"},
                      // A separator at the end of the directory is not doubled.
                      FolderCase{"out/", "A1", "out/TRACK_A1"},
                      FolderCase{"/tmp/targets", "my-target_2", "/tmp/targets/TRACK_my-target_2"},
                      FolderCase{"/", "X", "/TRACK_X"},
                      // The name is appended as text, never as a path element.
                      FolderCase{"a/b", "c", "a/b/TRACK_c"},
                      // A relative nothing stays relative: the folder in the working directory.
                      FolderCase{"", "A1", "TRACK_A1"}));

TEST(TargetFileNamesTest, ImageTargetFilesInsideTheFolder) {
  const std::filesystem::path folder = targetFolderPath("out", "A1");
  EXPECT_EQ(ZELKSDK::imageTargetDescriptionPath(folder).string(), "out/TRACK_A1/TRACK_IMG_TARGET_CONFIG.json");
  EXPECT_EQ(ZELKSDK::imageTargetKeypointPath(folder).string(), "out/TRACK_A1/TRACK_IMG_TARGET_KPT.dat");
  EXPECT_EQ(ZELKSDK::imageTargetLevelImagePath(folder).string(), "out/TRACK_A1/TRACK_IMG_TARGET_IMG.dat");
  EXPECT_EQ(ZELKSDK::imageTargetCameraPath(folder).string(), "out/TRACK_A1/TRACK_IMG_TARGET_CAM.cam");
}

TEST(TargetFileNamesTest, QRCodeTargetFilesInsideTheFolder) {
  const std::filesystem::path folder = targetFolderPath("out/", "Q");
  EXPECT_EQ(ZELKSDK::qrCodeTargetDescriptionPath(folder).string(), "out/TRACK_Q/TRACK_QRCODE_TARGET_CONFIG.json");
  EXPECT_EQ(ZELKSDK::qrCodeTargetImagePath(folder).string(), "out/TRACK_Q/TRACK_QRCODE_TARGET_IMG.png");
}

TEST(TargetFileNamesTest, FileNamesDoNotCarryTheTargetName) {
  // Two targets differ only by their folders.
  const auto a = ZELKSDK::imageTargetKeypointPath(targetFolderPath("d", "first"));
  const auto b = ZELKSDK::imageTargetKeypointPath(targetFolderPath("d", "second"));
  EXPECT_EQ(a.filename(), b.filename());
  EXPECT_NE(a.parent_path(), b.parent_path());
  EXPECT_EQ(a.filename().string().find("first"), std::string::npos);
}

TEST(TargetFileNamesTest, GenericJoinAppendsSuffixAndExtensionAsText) {
  EXPECT_EQ(ZELKSDK::targetFilePath("F", "STEM", "_S", ".e").string(), "F/STEM_S.e");
  EXPECT_EQ(ZELKSDK::targetFilePath("F/", "STEM", "", "").string(), "F/STEM");
}

TEST(TargetFileNamesTest, OneSetOfPiecesForTheWholeLibrary) {
  const ZELKSDK::TargetFileNames& first = ZELKSDK::targetFileNames();
  const ZELKSDK::TargetFileNames& second = ZELKSDK::targetFileNames();
  EXPECT_EQ(&first, &second);
  // The QR image suffix is its own constant with the same text.
  EXPECT_NE(&first.mImageSuffix, &first.mQRImageSuffix);
  EXPECT_EQ(first.mImageSuffix, first.mQRImageSuffix);
}

}  // namespace
