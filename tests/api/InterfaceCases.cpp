// The C interface as a host sees it, through the shared library: results,
// status texts and their order, copies into host buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "ZELKAPI-Trainer.h"
#include "support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

// Calls the exported C functions the way a host does and compares the return value, the texts sent
// to the status callback, and the bytes or sizes written into host memory. The library's state
// outlives a single test, so the fixture resets it and empties gTexts before each one. collect
// appends to gTexts and take() hands over what has arrived since the last call, which is why some
// bare take() calls only discard texts from preparation. Training adds a scratch folder and
// prepare(), which supplies picture, name and physical size before trainImage; saveImage comes
// after that.
std::vector<std::string> gTexts;
void collect(const char* text) { gTexts.emplace_back(text); }

fs::path scratchDir(const std::string& name) { return ZELKTest::testScratchDirectory("Interface_" + name); }

// A binary PGM written byte by byte: a grey gradient with a few squares.
fs::path writePgm(const fs::path& dir, const std::string& name, int w, int h) {
  const fs::path path = dir / name;
  std::ofstream out(path, std::ios::binary);
  // Three header lines, each ended by a newline: GetImageCopiesExactlyTheRightSize skips them with
  // three getline calls to reach the first pixel byte.
  out << "P5\n" << w << " " << h << "\n255\n";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool square = ((x / 20) + (y / 20)) % 3 == 0;
      // Squares are 30, the rest rises from left to right and stays below 255. In a picture 64
      // wide, the pixel x = 63, y = 20 gives 3 + 1 = 4, no multiple of 3, and so 63 * 255 / 64 =
      // 251.
      out.put(static_cast<char>(square ? 30 : (x * 255) / w));
    }
  }
  return path;
}

class Interface : public ::testing::Test {
 protected:
  void SetUp() override {
    registerStatusMessageCallback(collect);
    reset();
    // Clearing comes last so that nothing sent while the library is being set up counts towards
    // the test.
    gTexts.clear();
  }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    // Swapping with a fresh vector returns the texts and empties gTexts in one go, so an
    // expectation does not see the texts of an earlier take() again.
    out.swap(gTexts);
    return out;
  }
};

using Texts = std::vector<std::string>;

TEST_F(Interface, TargetNameRules) {
  struct Case {
    std::string name;
    bool ok;
    std::string text;
  };
  const std::string max37(37, 'a');
  const Case cases[] = {
      {"", false, "ERROR: empty name"},
      {max37, true, "SUCCESS: Target name set to " + max37},
      {std::string(38, 'a'), false, "The provided name is to long. Maximum length is 38"},
      {"with blank", false, "The provided name does not match the expected format: [a-zA-Z0-9-_]+"},
      {"dot.name", false, "The provided name does not match the expected format: [a-zA-Z0-9-_]+"},
      {"../up", false, "The provided name does not match the expected format: [a-zA-Z0-9-_]+"},
      {"Ab-9_z", true, "SUCCESS: Target name set to Ab-9_z"},
      {"\xc3\xa4", false, "The provided name does not match the expected format: [a-zA-Z0-9-_]+"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setTargetName(c.name.c_str()), c.ok ? 1 : 0) << c.name;
    EXPECT_EQ(take(), Texts{c.text}) << c.name;
  }
}

TEST_F(Interface, QRCodeSizes) {
  struct Case {
    uint32_t pixels;
    bool ok;
    Texts texts;
    uint32_t side;  // of the generated picture, 0 when refused
  };
  // The code has 25 modules per side and a module takes whole pixels, so a size is cut down to a
  // multiple of 25: 260 / 25 = 10 pixels per module, giving 250. The accepted range of 25 to 3750
  // is 1 to 150 pixels per module. 0xFFFFFFFF is answered with the maximum text, which it would
  // not be if it were read as -1.
  const Case cases[] = {
      {24, false, {"ERROR: minimum size of QR code is 25"}, 0},
      {25, true, {"SUCCESS: QR code pixel size set"}, 25},
      {260, true, {"WARNING: QR code size got reset to: 250", "SUCCESS: QR code pixel size set"}, 250},
      {3751, false, {"ERROR: maximum size of QR code is 3750"}, 0},
      {0xFFFFFFFFu, false, {"ERROR: maximum size of QR code is 3750"}, 0},
  };
  ASSERT_EQ(setTargetName("Sizes"), 1);
  for (const Case& c : cases) {
    take();
    EXPECT_EQ(setQRCodeSizeToGenerate(c.pixels), c.ok ? 1 : 0) << c.pixels;
    EXPECT_EQ(take(), c.texts) << c.pixels;
    if (c.ok) {
      ASSERT_EQ(generateQRCode(), 1) << c.pixels;
      uint32_t w = 0, h = 0;
      ASSERT_EQ(getQRCodeImageDimensions(&w, &h), 1);
      EXPECT_EQ(w, c.side);
      EXPECT_EQ(h, c.side);
    }
  }
}

TEST_F(Interface, NewSizeClearsTheFlagButKeepsTheImage) {
  ASSERT_EQ(setTargetName("Keep"), 1);
  ASSERT_EQ(setQRCodeSizeToGenerate(50), 1);
  ASSERT_EQ(generateQRCode(), 1);
  ASSERT_EQ(isQRCodeGenerated(), 1);
  // A refused size clears the flag too. The 50 x 50 picture stays readable, so isQRCodeGenerated()
  // does not tell whether getQRCodeImage will succeed.
  EXPECT_EQ(setQRCodeSizeToGenerate(24), 0);
  EXPECT_EQ(isQRCodeGenerated(), 0);
  std::vector<uint8_t> pixels(50 * 50 * 3, 7);
  EXPECT_EQ(getQRCodeImage(pixels.data(), static_cast<int32_t>(pixels.size())), 1);
  EXPECT_EQ(pixels[0], 0);  // the dark corner of a finder pattern
}

TEST_F(Interface, QRCodeImageRefusals) {
  uint8_t byte = 9;
  EXPECT_EQ(getQRCodeImage(&byte, 1), 0);
  EXPECT_EQ(take(), Texts{"ERROR: No QRCode image data to retrieve"});
  uint32_t w = 5, h = 5;
  // Succeeds with 0 x 0 and also sends the no-data text. That text is not taken here; it is the
  // first of the two expected after generateQRCode.
  EXPECT_EQ(getQRCodeImageDimensions(&w, &h), 1);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(generateQRCode(), 0);
  EXPECT_EQ(take(), (Texts{"ERROR: No QRCode image data to retrieve", "ERROR: no target name set"}));
  // With neither a name nor a code, the missing name is what gets reported. Once the name is set
  // the missing code shows, and with both in place the directory is refused.
  EXPECT_EQ(saveQRCode("."), 0);
  EXPECT_EQ(take(), Texts{"ERROR: no target name set"});
  ASSERT_EQ(setTargetName("Q"), 1);
  take();
  EXPECT_EQ(saveQRCode("."), 0);
  EXPECT_EQ(take(), Texts{"ERROR: QR code not generated yet"});
  ASSERT_EQ(generateQRCode(), 1);
  EXPECT_EQ(saveQRCode("/nonexistent/zelk"), 0);
  EXPECT_EQ(take(), Texts{"ERROR: directory does not exist"});
  // 15 pixels per module by default: 375 x 375.
  std::vector<uint8_t> pixels(375 * 375 * 3);
  // One byte short or a negative count is refused without a text, unlike getImage, which sends one
  // for a wrong size.
  EXPECT_EQ(getQRCodeImage(pixels.data(), static_cast<int32_t>(pixels.size()) - 1), 0);
  EXPECT_EQ(getQRCodeImage(pixels.data(), -1), 0);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(getQRCodeImage(pixels.data(), static_cast<int32_t>(pixels.size())), 1);
}

TEST_F(Interface, PhysicalSizes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float w, h;
    bool ok;
  };
  const Case cases[] = {{0.0f, 1.0f, false}, {1.0f, 0.0f, false}, {-1.0f, 1.0f, false},
                        {0.2f, 0.1f, true},  {nan, 1.0f, true},   {1.0f, nan, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(setImageSizePhysical(c.w, c.h), c.ok ? 1 : 0);
    EXPECT_EQ(take(), c.ok ? Texts{} : Texts{"Error: physical image dimensions do not fit"});
  }
  EXPECT_EQ(setQRCodeSizePhysical(0.0f), 0);
  EXPECT_EQ(take(), Texts{"Error: physical qr code dimensions do not fit"});
  EXPECT_EQ(setQRCodeSizePhysical(nan), 1);
  EXPECT_EQ(setQRCodeSizePhysical(0.5f), 1);
  EXPECT_TRUE(take().empty());
}

TEST_F(Interface, TargetFilesExistLooksForTheNamedFolder) {
  const fs::path dir = scratchDir("exist");
  EXPECT_EQ(targetFilesExist(""), 0);
  EXPECT_EQ(take(), Texts{"ERROR: given path is empty"});
  EXPECT_EQ(targetFilesExist(dir.c_str()), 0);
  EXPECT_EQ(take(), Texts{"ERROR: no target name set"});
  ASSERT_EQ(setTargetName("T1"), 1);
  fs::create_directories(dir / "TRACK_T1");
  EXPECT_EQ(targetFilesExist(dir.c_str()), 0);
  fs::create_directories(dir / "T1");
  EXPECT_EQ(targetFilesExist(dir.c_str()), 1);
}

TEST_F(Interface, RefusalsBeforeAnyPicture) {
  // Neither name nor picture exists, and the name is asked for first; the next attempt, with a
  // name, gets as far as the missing picture.
  EXPECT_EQ(trainImage(), 0);
  EXPECT_EQ(take(), Texts{"ERROR: no target name set"});
  ASSERT_EQ(setTargetName("NoPicture"), 1);
  take();
  EXPECT_EQ(trainImage(), 0);
  EXPECT_EQ(take(), Texts{"ERROR: no image path set"});
  EXPECT_EQ(saveImage("."), 0);
  EXPECT_EQ(take(), Texts{"ERROR: image not trained yet"});
  uint8_t byte = 0x5A;
  // The third argument picks the picture: 0 is the loaded image and 1 the heat map. Two texts
  // arrive for one refusal, and the host byte keeps its value.
  EXPECT_EQ(getImage(&byte, 1, 1), 0);
  EXPECT_EQ(take(), (Texts{"ERROR: No heat-map to retrieve", "ERROR: image empty"}));
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(getImageTargetScore(), 0.0f);
}

TEST_F(Interface, LoadImageOutcomes) {
  const fs::path dir = scratchDir("load");
  const fs::path good = writePgm(dir, "good.pgm", 64, 48);
  {
    // The inner block closes the stream, which flushes the bytes to disk before loadImage opens
    // the file. The content has a PNG signature with no valid image after it, so the file exists
    // but does not decode.
    std::ofstream bad(dir / "bad.png", std::ios::binary);
    bad << "\x89PNG\r\n\x1a\n-truncated";
  }
  EXPECT_EQ(loadImage((dir / "missing.png").c_str()), 0);
  EXPECT_EQ(take(), Texts{"ERROR: image file does not exist"});
  EXPECT_EQ(loadImage(dir.c_str()), 0);  // a directory is not a picture file
  EXPECT_EQ(take(), Texts{"ERROR: image file does not exist"});

  ASSERT_EQ(loadImage(good.c_str()), 1);
  EXPECT_EQ(take(), Texts{"SUCCESS: image loaded"});
  EXPECT_EQ(isImageLoaded(), 1);
  uint32_t w = 0, h = 0;
  ASSERT_EQ(getImageDimensions(0, &w, &h), 1);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 48u);

  // A missing file leaves the former picture in place.
  EXPECT_EQ(loadImage((dir / "missing.png").c_str()), 0);
  EXPECT_EQ(isImageLoaded(), 1);

  // A file that does not decode empties the picture.
  take();
  EXPECT_EQ(loadImage((dir / "bad.png").c_str()), 0);
  EXPECT_EQ(take(), Texts{"ERROR: image could not be loaded"});
  EXPECT_EQ(isImageLoaded(), 0);
  ASSERT_EQ(setTargetName("Bad"), 1);
  take();
  // The text differs from the "no image path set" of a state in which nothing was ever loaded: a
  // picture that failed to decode counts as given but empty.
  EXPECT_EQ(trainImage(), 0);
  EXPECT_EQ(take(), Texts{"ERROR: empty image"});
}

TEST_F(Interface, AShortRelativePathLoadsLikeAnyOther) {
  const fs::path dir = scratchDir("short");
  fs::copy_file(writePgm(dir, "long-name.pgm", 16, 12), dir / "p");
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  // The result is kept and the working directory restored before anything is checked. An ASSERT
  // that failed in between would return early and leave later tests of the process in the scratch
  // folder.
  const ZELKBool loaded = loadImage("p");
  fs::current_path(previous);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(take(), Texts{"SUCCESS: image loaded"});
  uint32_t w = 0, h = 0;
  ASSERT_EQ(getImageDimensions(0, &w, &h), 1);
  EXPECT_EQ(w, 16u);
  EXPECT_EQ(h, 12u);
}

TEST_F(Interface, GetImageCopiesExactlyTheRightSize) {
  const fs::path dir = scratchDir("copy");
  const fs::path path = writePgm(dir, "grey.pgm", 30, 20);
  ASSERT_EQ(loadImage(path.c_str()), 1);
  // 1800 bytes for 30 x 20 RGB pixels. The buffer is one byte longer, so both the refused size of
  // 1801 and the guard byte at index 1800 lie inside it.
  const int32_t bytes = 30 * 20 * 3;
  std::vector<uint8_t> buffer(bytes + 1, 0xEE);
  take();
  for (int32_t wrong : {bytes - 1, bytes + 1, -bytes, 0}) {
    EXPECT_EQ(getImage(buffer.data(), wrong, 0), 0) << wrong;
    EXPECT_EQ(take(), Texts{"Error: buffer size issue"}) << wrong;
    // The first pixel lies in a square and has the value 30, so 0xEE here means that nothing was
    // copied.
    EXPECT_EQ(buffer[0], 0xEE);
  }
  ASSERT_EQ(getImage(buffer.data(), bytes, 0), 1);
  EXPECT_TRUE(take().empty());
  // Grey pixels come out as equal RGB triples, rows top to bottom; the byte
  // after the picture is untouched.
  std::ifstream in(path, std::ios::binary);
  std::string header;
  std::getline(in, header);
  std::getline(in, header);
  std::getline(in, header);
  for (int i = 0; i < 30 * 20; ++i) {
    const int grey = in.get();
    ASSERT_EQ(buffer[3 * i], grey) << i;
    ASSERT_EQ(buffer[3 * i + 1], grey) << i;
    ASSERT_EQ(buffer[3 * i + 2], grey) << i;
  }
  EXPECT_EQ(buffer[bytes], 0xEE);
}

TEST_F(Interface, ResetKeepsTheCallbackAndDropsTheState) {
  ASSERT_EQ(setTargetName("Before"), 1);
  ASSERT_EQ(generateQRCode(), 1);
  reset();
  take();
  EXPECT_EQ(isQRCodeGenerated(), 0);
  EXPECT_EQ(isImageTrained(), 0);
  EXPECT_EQ(getImageTargetScore(), 0.0f);
  // isImageLoaded is not a silent query: its negative answer comes with the text expected in the
  // next line, while the three queries above send none.
  EXPECT_EQ(isImageLoaded(), 0);
  EXPECT_EQ(take(), Texts{"ERROR: No image data to retrieve"});
  EXPECT_EQ(trainImage(), 0);
  EXPECT_EQ(take(), Texts{"ERROR: no target name set"});
}

TEST_F(Interface, NullArgumentsAreRefusedWithAText) {
  EXPECT_EQ(loadImage(nullptr), 0);
  EXPECT_EQ(setTargetName(nullptr), 0);
  EXPECT_EQ(saveImage(nullptr), 0);
  EXPECT_EQ(saveQRCode(nullptr), 0);
  EXPECT_EQ(targetFilesExist(nullptr), 0);
  EXPECT_EQ(getImage(nullptr, 3, 0), 0);
  EXPECT_EQ(getQRCodeImage(nullptr, 3), 0);
  uint32_t v = 0;
  EXPECT_EQ(getImageDimensions(0, nullptr, &v), 0);
  EXPECT_EQ(getImageDimensions(1, &v, nullptr), 0);
  EXPECT_EQ(getQRCodeImageDimensions(nullptr, &v), 0);
  const Texts texts = take();
  ASSERT_EQ(texts.size(), 10u);
  for (const std::string& t : texts) EXPECT_EQ(t.rfind("ERROR: ", 0), 0u) << t;
}

// ---------------------------------------------------------------- training

// A picture with corners everywhere: a checker of 20-pixel squares whose grey
// levels vary from square to square.
fs::path writeTexturedPgm(const fs::path& dir, const std::string& name, int w, int h) {
  const fs::path path = dir / name;
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << w << " " << h << "\n255\n";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int cell = (x / 20) * 7 + (y / 20) * 13;
      const bool dark = ((x / 20) + (y / 20)) % 2 == 0;
      // Dark squares lie in 20 to 79 and light ones in 170 to 249, so squares sharing an edge
      // differ by at least 91. Square (1, 0) has cell 7 and is light, 170 + 371 % 80 = 221; square
      // (1, 1) has cell 20 and is dark, 20 + 740 % 60 = 40.
      out.put(static_cast<char>(dark ? 20 + (cell * 37) % 60 : 170 + (cell * 53) % 80));
    }
  }
  return path;
}

std::vector<uint8_t> copyHeatmap(uint32_t& w, uint32_t& h) {
  w = h = 0;
  // Without a heat map getImageDimensions still returns 1 and sets 0 x 0, hence the extra test of
  // w. The result is then empty, and a text has been sent that the caller may have to discard with
  // take().
  if (getImageDimensions(1, &w, &h) != 1 || w == 0) return {};
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
  if (getImage(pixels.data(), static_cast<int32_t>(pixels.size()), 1) != 1) return {};
  return pixels;
}

class Training : public Interface {
 protected:
  void SetUp() override {
    Interface::SetUp();
    mDir = scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Loads the picture, names the target and sets its print size, as a host
  // does before every training.
  ::testing::AssertionResult prepare(const fs::path& picture, const std::string& name, float width, float height) {
    if (loadImage(picture.c_str()) != 1) return ::testing::AssertionFailure() << "loadImage " << picture;
    if (setTargetName(name.c_str()) != 1) return ::testing::AssertionFailure() << "setTargetName " << name;
    if (setImageSizePhysical(width, height) != 1) return ::testing::AssertionFailure() << "setImageSizePhysical";
    return ::testing::AssertionSuccess();
  }

  fs::path mDir;
};

TEST_F(Training, PicturesOfEveryShapeTrainAtTheTrainingResolution) {
  struct Case {
    const char* name;
    int w, h;
    float physicalW, physicalH;
  };
  // Picture and print have the same aspect in every case, 800 / 300 and 0.8 / 0.3 for the last, as
  // trainImage refuses a clear mismatch.
  const Case cases[] = {
      {"landscape", 640, 480, 0.4f, 0.3f},
      {"portrait", 480, 640, 0.3f, 0.4f},  // turned clockwise, sizes swapped
      {"square", 400, 400, 0.2f, 0.2f},    // padded left and right
      {"wide", 800, 300, 0.8f, 0.3f},      // padded top and bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole loop, so each case drops the training result, name and flags
    // of the previous one here. The callback stays registered.
    reset();
    const fs::path picture = writeTexturedPgm(mDir, std::string(c.name) + ".pgm", c.w, c.h);
    ASSERT_TRUE(prepare(picture, c.name, c.physicalW, c.physicalH));
    take();
    ASSERT_EQ(trainImage(), 1);
    EXPECT_EQ(take(), Texts{"SUCCESS: image trained"});
    EXPECT_EQ(isImageTrained(), 1);
    const float score = getImageTargetScore();
    EXPECT_GT(score, 0.0f);
    EXPECT_LE(score, 1.0f);
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> heatmap = copyHeatmap(w, h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_FALSE(heatmap.empty());

    ASSERT_EQ(saveImage(mDir.c_str()), 1);
    EXPECT_EQ(take(), Texts{"SUCCESS: Trainer data saved"});
    const fs::path folder = mDir / (std::string("TRACK_") + c.name);
    for (const char* file : {"TRACK_IMG_TARGET_CONFIG.json", "TRACK_IMG_TARGET_KPT.dat", "TRACK_IMG_TARGET_IMG.dat",
                             "TRACK_IMG_TARGET_CAM.cam"}) {
      EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    }
    // The level image is the padded training picture: 640 x 480 bytes plus
    // its small header.
    EXPECT_GT(fs::file_size(folder / "TRACK_IMG_TARGET_IMG.dat"), 640u * 480u);
  }
}

TEST_F(Training, PaddingShowsAsUntexturedBandsOfTheHeatmapPicture) {
  // A square picture fills the middle 480 x 480 of the canvas; the bands at
  // the left and right come from the padding, not from the picture.
  const fs::path picture = writeTexturedPgm(mDir, "square.pgm", 480, 480);
  ASSERT_TRUE(prepare(picture, "Square", 0.3f, 0.3f));
  ASSERT_EQ(trainImage(), 1);
  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> pixels = copyHeatmap(w, h);
  ASSERT_EQ(pixels.size(), 640u * 480u * 3u);
  auto columnIsUniform = [&](int x) {
    for (int y = 1; y < 480; ++y) {
      for (int ch = 0; ch < 3; ++ch) {
        if (pixels[(static_cast<size_t>(y) * 640 + x) * 3 + ch] != pixels[static_cast<size_t>(x) * 3 + ch]) return false;
      }
    }
    return true;
  };
  // The bands are (640 - 480) / 2 = 80 columns wide, 0 to 79 and 560 to 639. Columns 5 and 634 lie
  // inside them, away from the edge of the picture, and 320 is in its middle.
  EXPECT_TRUE(columnIsUniform(5));
  EXPECT_TRUE(columnIsUniform(634));
  EXPECT_FALSE(columnIsUniform(320));
}

TEST_F(Training, RefusedAspectAndAFailedRetrainingKeepTheEarlierResult) {
  const fs::path picture = writeTexturedPgm(mDir, "first.pgm", 640, 480);
  ASSERT_TRUE(prepare(picture, "Keep", 0.4f, 0.3f));
  ASSERT_EQ(trainImage(), 1);
  const float score = getImageTargetScore();
  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> before = copyHeatmap(w, h);
  ASSERT_FALSE(before.empty());

  // 4:3 against a square print differs by far more than 0.02.
  ASSERT_EQ(setImageSizePhysical(1.0f, 1.0f), 1);
  take();
  EXPECT_EQ(trainImage(), 0);
  EXPECT_EQ(take(), Texts{"ERROR: image could not be trained"});
  // After a failed training the flag is down, yet the score and the heat map are those of the
  // earlier success. A host that shows them has to look at isImageTrained() to know that they are
  // not from the last attempt.
  EXPECT_EQ(isImageTrained(), 0);
  EXPECT_EQ(getImageTargetScore(), score);
  EXPECT_EQ(copyHeatmap(w, h), before);
  // The failed trainer replaced the trained one, so there is nothing to save
  // under the name any more.
  take();
  EXPECT_EQ(saveImage(mDir.c_str()), 0);
  EXPECT_EQ(take(), Texts{"ERROR: Could not save trainer data"});
}

TEST_F(Training, AFlatPictureTrainsWithScoreZeroAndNoHeatmap) {
  const fs::path path = mDir / "flat.pgm";
  {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n640 480\n255\n" << std::string(640 * 480, static_cast<char>(128));
  }
  ASSERT_TRUE(prepare(path, "Flat", 0.4f, 0.3f));
  take();
  EXPECT_EQ(trainImage(), 1);
  EXPECT_EQ(take(), Texts{"SUCCESS: image trained"});
  // A picture without corners gets score 0 and no heat map, yet training counts as a success, so
  // the return value says nothing about how well the target can be tracked.
  EXPECT_EQ(getImageTargetScore(), 0.0f);
  uint32_t w = 1, h = 1;
  EXPECT_EQ(getImageDimensions(1, &w, &h), 1);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(take(), Texts{"ERROR: No heat-map to retrieve"});
}

TEST_F(Training, SavingAfterALaterLoadWritesTheEarlierTarget) {
  const fs::path first = writeTexturedPgm(mDir, "first.pgm", 640, 480);
  const fs::path second = writePgm(mDir, "second.pgm", 64, 48);
  ASSERT_TRUE(prepare(first, "Earlier", 0.4f, 0.3f));
  ASSERT_EQ(trainImage(), 1);
  ASSERT_EQ(loadImage(second.c_str()), 1);
  // The new picture clears the flag but not the trained result, which is why the saveImage below
  // still writes Earlier.
  EXPECT_EQ(isImageTrained(), 0);
  take();
  ASSERT_EQ(saveImage(mDir.c_str()), 1);
  EXPECT_EQ(take(), Texts{"SUCCESS: Trainer data saved"});
  EXPECT_TRUE(fs::is_regular_file(mDir / "TRACK_Earlier" / "TRACK_IMG_TARGET_KPT.dat"));
  // A new name finds no record in the trainer of the earlier name.
  ASSERT_EQ(setTargetName("Other"), 1);
  take();
  EXPECT_EQ(saveImage(mDir.c_str()), 0);
  EXPECT_EQ(take(), Texts{"ERROR: Could not save trainer data"});
  // Other still has no record, but the missing directory is what gets reported, so that check
  // comes first.
  EXPECT_EQ(saveImage((mDir / "missing").c_str()), 0);
  EXPECT_EQ(take(), Texts{"ERROR: directory does not exist"});
}

TEST_F(Training, ANotANumberSizePassesTheAspectTestAndIsSaved) {
  // Only sizes of 0 or below are refused; a NaN passes every comparison it
  // meets and reaches the description as NaN.
  const fs::path picture = writeTexturedPgm(mDir, "nan.pgm", 640, 480);
  ASSERT_TRUE(prepare(picture, "NaNSize", std::numeric_limits<float>::quiet_NaN(), 0.3f));
  take();
  EXPECT_EQ(trainImage(), 1);
  EXPECT_EQ(take(), Texts{"SUCCESS: image trained"});
  ASSERT_EQ(saveImage(mDir.c_str()), 1);
  std::ifstream in(mDir / "TRACK_NaNSize" / "TRACK_IMG_TARGET_CONFIG.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"mTargetPhysicalSize(0)\": NaN,"), std::string::npos) << text;
}

TEST_F(Training, HostileAndOddPicturesNeverCrossTheInterface) {
  struct Case {
    const char* file;
    std::string bytes;
    bool loads;
    bool trains;  // against a 1 m x 1 m print
  };
  // The two bad headers claim a negative size or one far beyond the bytes in the file. sliver.pgm
  // is complete, 300 x 2 = 600 bytes, and loads, but its 150 to 1 aspect is far from the square
  // print.
  const Case cases[] = {
      {"huge.pgm", "P5\n2000000000 2000000000\n255\n", false, false},
      {"negative.pgm", "P5\n-5 10\n255\n", false, false},
      {"tiny.pgm", std::string("P5\n1 1\n255\n") + '\x7f', true, true},  // square, blown up, no corners
      {"sliver.pgm", "P5\n300 2\n255\n" + std::string(600, 'x'), true, false},
      {"garbage.jpg", std::string(1000, '\xff'), false, false},
      {"empty.png", "", false, false},
  };
  ASSERT_EQ(setTargetName("Odd"), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = mDir / c.file;
    {
      std::ofstream out(path, std::ios::binary);
      out << c.bytes;
    }
    take();
    EXPECT_EQ(loadImage(path.c_str()), c.loads ? 1 : 0);
    EXPECT_EQ(take(), Texts{c.loads ? "SUCCESS: image loaded" : "ERROR: image could not be loaded"});
    if (c.loads) {
      ASSERT_EQ(setImageSizePhysical(1.0f, 1.0f), 1);
      take();
      EXPECT_EQ(trainImage(), c.trains ? 1 : 0);
      EXPECT_EQ(take(), Texts{c.trains ? "SUCCESS: image trained" : "ERROR: image could not be trained"});
    }
  }
}

}  // namespace
