// The image target folder, read back byte by byte with readers of this test's
// own (not cereal), the description checked line by line, and the rule that a
// failed save leaves the files of an earlier save as they were.
#include "ObjectTracker/Target/ImageTargetFiles.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ObjectTracker/Target/TargetFileNames.h"
#include "ObjectTracker/Target/TargetFileWriter.h"
#include "support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;
using ZELKSDK::ImageTargetDetectableData;
using ZELKSDK::TargetKeypoint;
using ZELKVision::GrayImage;
using ZELKVision::Size;

// The folder is kept apart by test-file name. Tests work only below it, through the fixture's
// mDir.
fs::path testDirectory() { return ZELKTest::testScratchDirectory("ImageTargetFolderTest"); }

// Anything that is not a regular file, such as a missing path or a directory, gives an empty
// vector without a failure. The format checks then stop at their size assertion, and snapshots of
// a path replaced by a directory stay comparable.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
  if (!fs::is_regular_file(path)) return {};
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file that cannot be opened reads as an empty string. Binary mode keeps a carriage return
// visible to the line-ending check.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian reader assembling every value from its bytes.
class LittleEndianReader {
 public:
  explicit LittleEndianReader(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes)) {}
  std::size_t size() const { return mBytes.size(); }
  std::size_t position() const { return mPos; }
  bool atEnd() const { return mPos == mBytes.size(); }
  // Takes 1 to 8 bytes, lowest first, so the result does not depend on the byte order of the
  // machine: 80 02 00 00 gives 0x80 + 0x02 * 256 = 640. A read past the end records a failure,
  // jumps to the end and returns 0. atEnd() is then true, but the test has already failed.
  std::uint64_t unsignedValue(int bytes) {
    if (mPos + static_cast<std::size_t>(bytes) > mBytes.size()) {
      ADD_FAILURE() << "read past the end at " << mPos;
      mPos = mBytes.size();
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(mBytes[mPos + i]) << (8 * i);
    mPos += static_cast<std::size_t>(bytes);
    return v;
  }
  std::uint8_t u8() { return static_cast<std::uint8_t>(unsignedValue(1)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(unsignedValue(4)); }
  // The step through the unsigned 32-bit value puts the top bit back in the sign position, so FF
  // FF FF FF reads as -1.
  std::int32_t i32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(unsignedValue(4))); }
  std::uint64_t u64() { return unsignedValue(8); }
  // Copying the bits, not converting the number, rebuilds the exact stored value. This lets the
  // checks compare floating-point fields with plain equality.
  float f32() {
    const std::uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  double f64() {
    const std::uint64_t bits = u64();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }

 private:
  std::vector<std::uint8_t> mBytes;
  // Index of the next unread byte. It never exceeds mBytes.size(), which the bounds check in
  // unsignedValue() relies on.
  std::size_t mPos = 0;
};

// A record with distinct values everywhere, so that a swapped or shifted field shows.
std::unique_ptr<ImageTargetDetectableData> makeRecord(const std::string& name, int keypoints, GrayImage level0) {
  auto record = std::make_unique<ImageTargetDetectableData>();
  record->mTargetName = name;
  record->mTargetPhysicalSize = Eigen::Vector2d(0.4, 0.3);
  record->mTargetLeftTopObjPoint = Eigen::Vector2d(-0.2, -0.15);
  record->mTargetRightBottomObjPoint = Eigen::Vector2d(0.2, 0.15);
  // The second value, like the 1.5e21 below, is small or large enough to need an exponent in the
  // description.
  record->mTargetCenter = Eigen::Vector2d(0.0, 1e-7);
  record->mFactorFromImageToPhysics = Eigen::Vector2d(1.5e21, 123456.0);
  // A float that has no exact decimal form: widened to double, it is expected in the description
  // as 0.800000011920929.
  record->mTrackabilityScore = 0.8f;
  record->mDetectabilityScore = 0.0f;
  for (int i = 0; i < keypoints; ++i) {
    TargetKeypoint k;
    k.mImagePoint = Eigen::Vector2d(10.5 + i, 20.25 + 2 * i);
    k.mDetectedPoint = Eigen::Vector2d(30.125 + i, -40.0 - i);
    k.mObjectPoint = Eigen::Vector2d(-0.001 * i, 0.003 * i + 0.5);
    k.mScore = 17.0f + 0.5f * static_cast<float>(i);
    k.mLevel = i % 4;
    // The cast keeps the low 8 bits: keypoint 4, byte 31 gives 148 + 341 + 1 = 490, stored as 234.
    // Neighbouring bytes and neighbouring keypoints differ, so an offset by one shows.
    for (int b = 0; b < 32; ++b) k.mDescriptor[b] = static_cast<std::uint8_t>(i * 37 + b * 11 + 1);
    record->mKeypoints.push_back(k);
  }
  record->mImages.push_back(level0);
  record->mImages.push_back(GrayImage(Size(3, 2)));  // level 1 counts but is not written
  ZELKSDK::CameraCalibration& c = record->mCameraCalibration;
  c.mResolution = Eigen::Vector2i(640, 480);
  c.mFocalLength = Eigen::Vector2d(321.21015433728, 320.029337062024);
  // The camera file has no place for the inverse focal length or the matrix set further down;
  // expectCameraFile() accounts for its 113 bytes without them.
  c.mInverseFocalLength = Eigen::Vector2d(1.0 / 321.21015433728, 1.0 / 320.029337062024);
  c.mPrincipalPoint = Eigen::Vector2d(320.0, 240.5);
  c.mIntrinsics << 321.21015433728, 0, 320, 0, 320.029337062024, 240.5, 0, 0, 1;
  ZELKSDK::DistortionCoefficients d;
  d << -0.28, 0.07, 0.001, -0.0015, 0.011;
  c.setDistortion(d);
  return record;
}

// Steps of 7 per column and 13 per row, cut to 8 bits, make a wrong row step or swapped axes
// visible. With seed 5, pixel (22, 16) is 154 + 208 + 5 = 367, stored as 111.
GrayImage patternImage(int w, int h, int seed) {
  GrayImage image(Size(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image.at(x, y)[0] = static_cast<unsigned char>((x * 7 + y * 13 + seed) & 0xFF);
  }
  return image;
}

struct TargetFiles {
  fs::path folder, description, keypoints, level, camera;
};

// The names are spelled out here and not taken from the library's helpers, so a renamed folder or
// file fails the tests. For "A1" the folder is TRACK_A1 below the given directory.
TargetFiles filesOf(const fs::path& directory, const std::string& name) {
  TargetFiles f;
  f.folder = directory / ("TRACK_" + name);
  f.description = f.folder / "TRACK_IMG_TARGET_CONFIG.json";
  f.keypoints = f.folder / "TRACK_IMG_TARGET_KPT.dat";
  f.level = f.folder / "TRACK_IMG_TARGET_IMG.dat";
  f.camera = f.folder / "TRACK_IMG_TARGET_CAM.cam";
  return f;
}

// Consumes 24 bytes: the row count 2, the column count 1, then x and y as doubles. The reader must
// stand at the start of the vector.
void expectVector2(LittleEndianReader& r, const Eigen::Vector2d& v, const char* what) {
  EXPECT_EQ(r.i32(), 2) << what;
  EXPECT_EQ(r.i32(), 1) << what;
  EXPECT_EQ(r.f64(), v.x()) << what;
  EXPECT_EQ(r.f64(), v.y()) << what;
}

void expectKeypointFile(const fs::path& path, const std::vector<TargetKeypoint>& keypoints) {
  LittleEndianReader r(readBytes(path));
  // 9 bytes are the flag and the 64-bit count. Each keypoint takes 3 * 24 for its points, 4 for
  // the level, 4 for the score and 32 for the descriptor, 112 together. A failed assertion leaves
  // only this helper; the calling test goes on.
  ASSERT_EQ(r.size(), 9u + 112u * keypoints.size());
  EXPECT_EQ(r.u8(), 1);
  EXPECT_EQ(r.u64(), keypoints.size());
  for (std::size_t i = 0; i < keypoints.size(); ++i) {
    SCOPED_TRACE("keypoint " + std::to_string(i));
    const TargetKeypoint& k = keypoints[i];
    const std::size_t start = r.position();
    expectVector2(r, k.mImagePoint, "image point");
    expectVector2(r, k.mDetectedPoint, "detected point");
    expectVector2(r, k.mObjectPoint, "object point");
    EXPECT_EQ(r.i32(), k.mLevel);  // the level comes before the score
    EXPECT_EQ(r.f32(), k.mScore);
    for (int b = 0; b < 32; ++b) EXPECT_EQ(r.u8(), k.mDescriptor[b]) << "byte " << b;
    EXPECT_EQ(r.position() - start, 112u);
  }
  EXPECT_TRUE(r.atEnd());
}

void expectLevelImageFile(const fs::path& path, const GrayImage& image) {
  LittleEndianReader r(readBytes(path));
  const std::size_t w = static_cast<std::size_t>(image.mWidth), h = static_cast<std::size_t>(image.mHeight);
  // The 33 bytes before the pixels are the flag (1), two 32-bit values (8), the 2 x 1 shape (8),
  // width and height (8) and the 64-bit pixel count (8). Pixels follow without row padding.
  ASSERT_EQ(r.size(), 33u + w * h);
  EXPECT_EQ(r.u8(), 1);
  EXPECT_EQ(r.u32(), 1u);
  EXPECT_EQ(r.u32(), w);
  EXPECT_EQ(r.i32(), 2);
  EXPECT_EQ(r.i32(), 1);
  EXPECT_EQ(r.i32(), image.mWidth);
  EXPECT_EQ(r.i32(), image.mHeight);
  EXPECT_EQ(r.u64(), w * h);
  int mismatches = 0;
  for (int y = 0; y < image.mHeight; ++y) {
    for (int x = 0; x < image.mWidth; ++x) {
      // The byte is read first, so the reader advances for every pixel whether it matches or not.
      // Only the first five mismatches are reported one by one, while the counter goes on for the
      // check after the loop.
      if (r.u8() != image.at(x, y)[0] && mismatches++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_TRUE(r.atEnd());
}

void expectCameraFile(const fs::path& path, const ZELKSDK::CameraCalibration& c) {
  LittleEndianReader r(readBytes(path));
  // 1 flag byte, 16 for the resolution with its shape, 2 * 24 for the two vectors, 8 for the shape
  // of the distortion and 5 * 8 for its coefficients: 113.
  ASSERT_EQ(r.size(), 113u);
  EXPECT_EQ(r.u8(), 1);
  EXPECT_EQ(r.i32(), 2);
  EXPECT_EQ(r.i32(), 1);
  EXPECT_EQ(r.i32(), c.mResolution.x());
  EXPECT_EQ(r.i32(), c.mResolution.y());
  expectVector2(r, c.mFocalLength, "focal length");
  expectVector2(r, c.mPrincipalPoint, "principal point");
  EXPECT_EQ(r.i32(), 5);
  EXPECT_EQ(r.i32(), 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.f64(), c.mDistortion(i)) << "coefficient " << i;
  EXPECT_TRUE(r.atEnd());
}

// Text after the last line break is a line of its own, even when empty: "a\n" gives "a" and "". A
// description that ended with a line break would therefore have 19 lines, not 18.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

class ImageTargetFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { mDir = testDirectory(); }
  void TearDown() override {
    std::error_code ec;
    // The directory stays on disk when the test has failed. The error code overload keeps a failed
    // removal from throwing out of the tear-down.
    if (!HasFailure()) fs::remove_all(mDir, ec);
  }
  fs::path mDir;
};

TEST_F(ImageTargetFolderTest, WritesTheFourFilesByteForByte) {
  // Level 0 is a view inside a larger buffer: the file holds it compactly.
  const GrayImage big = patternImage(23, 17, 5);
  // The view's rows are 13 pixels long, but the buffer's are 23 apart. Its first pixel is (3, 2)
  // of the large picture, 21 + 26 + 5 = 52, so copying the buffer from its start would fail the
  // comparison.
  const GrayImage level0 = big.subImage(3, 2, Size(13, 11));
  ASSERT_EQ(level0.mWidth, 13);
  auto record = makeRecord("A1", 5, level0);
  ASSERT_TRUE(ZELKSDK::saveImageTargetFiles(mDir, *record));

  const TargetFiles f = filesOf(mDir, "A1");
  ASSERT_TRUE(fs::is_directory(f.folder));
  expectKeypointFile(f.keypoints, record->mKeypoints);
  expectLevelImageFile(f.level, level0);
  expectCameraFile(f.camera, record->mCameraCalibration);

  // The order of the entries is part of the check. Other tests pick lines by index from this
  // layout: 10 is mTargetCenter(0) and 14 is mTrackabilityScore.
  const std::vector<std::string> expected = {
      "{",
      "    \"value0\": {",
      "        \"mTargetName\": \"A1\",",
      "        \"mTargetPhysicalSize(0)\": 0.4,",
      "        \"mTargetPhysicalSize(1)\": 0.3,",
      "        \"mImages.size()\": 2,",
      "        \"mTargetLeftTopObjPoint(0)\": -0.2,",
      "        \"mTargetLeftTopObjPoint(1)\": -0.15,",
      "        \"mTargetRightBottomObjPoint(0)\": 0.2,",
      "        \"mTargetRightBottomObjPoint(1)\": 0.15,",
      "        \"mTargetCenter(0)\": 0.0,",
      "        \"mTargetCenter(1)\": 1e-7,",
      "        \"mFactorFromImageToPhysics(0)\": 1.5e21,",
      "        \"mFactorFromImageToPhysics(1)\": 123456.0,",
      "        \"mTrackabilityScore\": 0.800000011920929,",
      "        \"mDetectabilityScore\": 0.0",
      "    }",
      "}"};
  const std::string text = readText(f.description);
  const std::vector<std::string> lines = splitLines(text);
  ASSERT_EQ(lines.size(), expected.size()) << text;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '}');  // no line break after the last brace
  EXPECT_EQ(text.find('\r'), std::string::npos);

  // Nothing but the four files is left in the folder.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(f.folder)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 4);
}

struct NumberCase {
  double value;
  const char* text;
};

class DescriptionNumberTest : public ImageTargetFolderTest, public ::testing::WithParamInterface<NumberCase> {};

// Each number goes through a complete save. It is placed in mTargetCenter(0), and the 18-line
// assertion guards the fixed index 10 used to find it again.
TEST_P(DescriptionNumberTest, DoublesInShortestRoundTripForm) {
  auto record = makeRecord("N", 0, patternImage(2, 2, 0));
  record->mTargetCenter = Eigen::Vector2d(GetParam().value, 0.0);
  ASSERT_TRUE(ZELKSDK::saveImageTargetFiles(mDir, *record));
  const std::vector<std::string> lines = splitLines(readText(filesOf(mDir, "N").description));
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[10], std::string("        \"mTargetCenter(0)\": ") + GetParam().text + ",");
}

// The cases pin the switch between notations: 1e-6 and 1e20 are written out in digits, 1.25e-7 and
// 1e21 with an exponent. Whole numbers written in digits keep a ".0", negative zero keeps its
// sign, and the non-finite values are bare words without quotes.
INSTANTIATE_TEST_SUITE_P(Numbers, DescriptionNumberTest,
                         ::testing::Values(NumberCase{1.0, "1.0"}, NumberCase{-0.0, "-0.0"}, NumberCase{0.75, "0.75"},
                                           NumberCase{static_cast<double>(0.8f), "0.800000011920929"},
                                           NumberCase{0.1, "0.1"}, NumberCase{1.0 / 3.0, "0.3333333333333333"},
                                           NumberCase{1e-6, "0.000001"}, NumberCase{1.25e-7, "1.25e-7"},
                                           NumberCase{1e20, "100000000000000000000.0"},
                                           NumberCase{1e21, "1e21"}, NumberCase{-2.5e-300, "-2.5e-300"},
                                           NumberCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                                           NumberCase{std::numeric_limits<double>::infinity(), "Infinity"},
                                           NumberCase{-std::numeric_limits<double>::infinity(), "-Infinity"}));

TEST_F(ImageTargetFolderTest, NoKeypointsAndA640x480Level) {
  const GrayImage level0 = patternImage(640, 480, 9);
  auto record = makeRecord("Big", 0, level0);
  ASSERT_TRUE(ZELKSDK::saveImageTargetFiles(mDir, *record));
  const TargetFiles f = filesOf(mDir, "Big");
  const std::vector<std::uint8_t> keypoints = readBytes(f.keypoints);
  // The flag byte and a 64-bit count of zero: an empty keypoint list still produces a file of 9
  // bytes.
  EXPECT_EQ(keypoints, std::vector<std::uint8_t>({1, 0, 0, 0, 0, 0, 0, 0, 0}));
  const std::vector<std::uint8_t> level = readBytes(f.level);
  ASSERT_EQ(level.size(), 33u + 307200u);
  // These raw bytes are compared without LittleEndianReader, so a mistake in the reader cannot
  // hide one in the file. Offset 5 is past the flag and one 32-bit value; 640 is 0x280, stored as
  // 80 02 00 00.
  EXPECT_EQ(std::vector<std::uint8_t>(level.begin() + 5, level.begin() + 9), std::vector<std::uint8_t>({0x80, 2, 0, 0}));
  // Offset 17 is past the flag, two 32-bit values and the 2 x 1 shape. Width and height follow,
  // 480 being 0x1E0.
  EXPECT_EQ(std::vector<std::uint8_t>(level.begin() + 17, level.begin() + 25),
            std::vector<std::uint8_t>({0x80, 2, 0, 0, 0xE0, 1, 0, 0}));
  expectLevelImageFile(f.level, level0);
}

TEST_F(ImageTargetFolderTest, SavingAgainRewritesInPlaceAndLeavesOtherFiles) {
  auto record = makeRecord("A1", 3, patternImage(9, 7, 1));
  ASSERT_TRUE(ZELKSDK::saveImageTargetFiles(mDir, *record));
  const TargetFiles f = filesOf(mDir, "A1");
  { std::ofstream(f.folder / "notes.txt") << "keep me"; }

  // The second record is smaller: its keypoint file shrinks from 345 to 121 bytes and its level
  // file from 96 to 45. A rewrite that left the old tail in place would fail the size checks.
  auto second = makeRecord("A1", 1, patternImage(4, 3, 2));
  second->mTrackabilityScore = 0.75f;
  ASSERT_TRUE(ZELKSDK::saveImageTargetFiles(mDir, *second));
  expectKeypointFile(f.keypoints, second->mKeypoints);
  expectLevelImageFile(f.level, second->mImages.front());
  EXPECT_EQ(splitLines(readText(f.description))[14], "        \"mTrackabilityScore\": 0.75,");
  EXPECT_EQ(readText(f.folder / "notes.txt"), "keep me");
}

TEST_F(ImageTargetFolderTest, MissingParentsOfTheDirectoryAreCreated) {
  auto record = makeRecord("deep", 2, patternImage(3, 3, 4));
  ASSERT_TRUE(ZELKSDK::saveImageTargetFiles(mDir / "x" / "y", *record));
  expectKeypointFile(filesOf(mDir / "x" / "y", "deep").keypoints, record->mKeypoints);
}

struct Snapshot {
  std::vector<std::uint8_t> description, keypoints, level, camera;
};

// The initialiser follows the member order of Snapshot. A path that is missing or is a directory
// contributes an empty vector.
Snapshot snapshotOf(const TargetFiles& f) {
  return {readBytes(f.description), readBytes(f.keypoints), readBytes(f.level), readBytes(f.camera)};
}

class FailedSaveTest : public ImageTargetFolderTest {
 protected:
  void SetUp() override {
    // The base set-up assigns mDir, which the paths on the next line are built from.
    ImageTargetFolderTest::SetUp();
    mFiles = filesOf(mDir, "A1");
    auto first = makeRecord("A1", 4, patternImage(11, 8, 3));
    ASSERT_TRUE(ZELKSDK::saveImageTargetFiles(mDir, *first));
    mBefore = snapshotOf(mFiles);
    // Shows that the earlier save is really on disk; two empty snapshots would compare equal and
    // prove nothing.
    ASSERT_EQ(mBefore.camera.size(), 113u);
    // The next save differs in every file.
    mNext = makeRecord("A1", 2, patternImage(6, 5, 8));
    // Without this the description would be the same as before, since it holds neither keypoints
    // nor pixels. The resolution below does the same for the camera file.
    mNext->mTrackabilityScore = 0.25f;
    mNext->mCameraCalibration.mResolution = Eigen::Vector2i(320, 240);
  }

  // Pass false when the test itself has replaced the camera file, so that its content can no
  // longer match the snapshot.
  void expectUntouched(bool withCamera) {
    const Snapshot after = snapshotOf(mFiles);
    EXPECT_EQ(after.description, mBefore.description);
    EXPECT_EQ(after.keypoints, mBefore.keypoints);
    EXPECT_EQ(after.level, mBefore.level);
    if (withCamera) {
      EXPECT_EQ(after.camera, mBefore.camera);
    }
    // No temporary of this save is left behind.
    for (const fs::path& p : {mFiles.description, mFiles.keypoints, mFiles.level, mFiles.camera}) {
      const fs::path temporary = ZELKSDK::temporaryFilePath(p);
      // Asks for a regular file and not for mere existence, because some tests put a directory of
      // their own at a temporary path.
      EXPECT_FALSE(fs::is_regular_file(temporary)) << temporary;
    }
  }

  TargetFiles mFiles;
  Snapshot mBefore;
  std::unique_ptr<ImageTargetDetectableData> mNext;
};

TEST_F(FailedSaveTest, AFileThatCannotBeWrittenKeepsTheEarlierSave) {
  // A directory where the camera file's temporary would go: the last file of
  // the save cannot be opened, after the other three were already written.
  const fs::path blocker = ZELKSDK::temporaryFilePath(mFiles.camera);
  // The inner folder makes the blocker a non-empty directory, which a plain remove cannot clear
  // out of the way.
  fs::create_directories(blocker / "inside");
  EXPECT_FALSE(ZELKSDK::saveImageTargetFiles(mDir, *mNext));
  expectUntouched(true);

  // With the way clear the same save goes through.
  fs::remove_all(blocker);
  // The same record now succeeds, so the earlier failure came from the blocker alone and left
  // nothing that hinders a later save.
  ASSERT_TRUE(ZELKSDK::saveImageTargetFiles(mDir, *mNext));
  expectKeypointFile(mFiles.keypoints, mNext->mKeypoints);
  expectCameraFile(mFiles.camera, mNext->mCameraCalibration);
}

TEST_F(FailedSaveTest, AFileThatCannotBeReplacedKeepsTheOthers) {
  // The camera file is renamed first; a directory in its place stops the
  // commit before any other file is replaced.
  fs::remove(mFiles.camera);
  fs::create_directories(mFiles.camera / "inside");
  EXPECT_FALSE(ZELKSDK::saveImageTargetFiles(mDir, *mNext));
  // The camera file was removed by this test, so only the other three are compared with the
  // earlier save.
  expectUntouched(false);
  EXPECT_TRUE(fs::is_directory(mFiles.camera));
}

TEST_F(FailedSaveTest, TheDescriptionBlockedKeepsEverything) {
  // The first file of the save fails: nothing further is written.
  fs::create_directories(ZELKSDK::temporaryFilePath(mFiles.description) / "inside");
  EXPECT_FALSE(ZELKSDK::saveImageTargetFiles(mDir, *mNext));
  expectUntouched(true);
}

TEST_F(ImageTargetFolderTest, AFolderThatCannotBeCreatedFails) {
  { std::ofstream(mDir / "TRACK_F") << "a file, not a folder"; }
  // The name "F" leads to the folder TRACK_F, where the regular file already stands.
  auto record = makeRecord("F", 1, patternImage(2, 2, 0));
  EXPECT_FALSE(ZELKSDK::saveImageTargetFiles(mDir, *record));
  EXPECT_EQ(readText(mDir / "TRACK_F"), "a file, not a folder");
  // Below a regular file no folder can be made either.
  EXPECT_FALSE(ZELKSDK::saveImageTargetFiles(mDir / "TRACK_F" / "sub", *record));
}

TEST_F(ImageTargetFolderTest, ARecordWithoutLevelImageIsRefusedBeforeWriting) {
  auto record = makeRecord("E", 1, patternImage(2, 2, 0));
  record->mImages.clear();
  EXPECT_FALSE(ZELKSDK::saveImageTargetFiles(mDir, *record));
  // Even the folder is absent, so the missing image must be noticed before any directory is made.
  EXPECT_FALSE(fs::exists(mDir / "TRACK_E"));
}

}  // namespace
