// QR-code targets: the generator's symbol and its painting, the capacity
// limits, the folder writer (description text, PNG, write-then-rename), and
// decoding of the written image by an independent reader (zbar).
#include "ObjectTracker/Trainer/QRCode/QRCodeTargetGenerator.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <qrcodegen/qrcodegen.hpp>

#include "Image/ImageIO.h"
#include "ObjectTracker/Target/QRCodeTargetFiles.h"
#include "api/TrainerConfig.h"
#include "support/ScratchDirectory.h"

namespace fs = std::filesystem;
using ZELKSDK::QRCodeTargetDetectableData;
using ZELKSDK::QRCodeTargetGenerator;
using ZELKSDK::TrainerConfig;
using ZELKVision::GrayImage;

namespace {

// Drives a QR-code target from name to disk and back: a generator paints the symbol into a
// grayscale image, saveTarget writes a folder with a JSON description and a PNG, and the results
// are checked against the qrcodegen library, hand-written symbol structure and the zbarimg
// program. The tests share one fixture, which holds the configuration passed to the generator by
// pointer and a scratch directory for the folders. A name has to go through run before getTarget
// or saveTarget can find a record for it. Parameterised suites repeat the painting, capacity,
// description and decoding checks over lists of names and sizes.
const std::string kUpper38 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789A";
// Lower-case letters have no place in the QR alphanumeric set, so this text forces byte mode,
// where 26 characters is the most that fits.
const std::string kLower26 = "abcdefghijklmnopqrstuvwxyz";

fs::path testDirectory() { return ZELKTest::testScratchDirectory("QRCodeTargetTest"); }

// Binary mode keeps the bytes unchanged for before-and-after comparisons. A file that cannot be
// opened gives an empty string, the same as an empty file, so callers check for non-empty text
// before relying on it.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// std::getline drops the line break and gives no extra entry for one at the end, so "a" and "a\n"
// both give one line. A final line break has to be checked on the raw text.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The reference symbol, encoded here with the parameters QR-code targets use.
qrcodegen::QrCode referenceSymbol(const std::string& text) {
  // makeSegments picks numeric, alphanumeric or byte mode from the characters. Minimum and maximum
  // version are both 2, which fixes the side at 25 modules, and the mask is fixed at 0. The last
  // argument turns off raising the correction level when there is room; with it on, a short name
  // could leave level M and its format bits would differ.
  return qrcodegen::QrCode::encodeSegments(qrcodegen::QrSegment::makeSegments(text.c_str()),
                                           qrcodegen::QrCode::Ecc::MEDIUM, 2, 2, 0, false);
}

// Module (mx, my) of an image painted at n pixels per module, read from its
// block: true for dark.  The whole block must be uniform, 0 or 255.
::testing::AssertionResult moduleOf(const GrayImage& image, int n, int mx, int my, bool& dark) {
  // The top-left pixel stands for the block and the loops below compare the rest with it. At n =
  // 15, module (1, 1) covers pixels 15 to 29 in both directions.
  const unsigned char first = image.at(mx * n, my * n)[0];
  if (first != 0 && first != 255) {
    return ::testing::AssertionFailure() << "module (" << mx << ", " << my << ") has value " << int(first);
  }
  for (int y = my * n; y < (my + 1) * n; ++y) {
    for (int x = mx * n; x < (mx + 1) * n; ++x) {
      if (image.at(x, y)[0] != first) {
        return ::testing::AssertionFailure() << "block of module (" << mx << ", " << my << ") not uniform at pixel ("
                                             << x << ", " << y << ")";
      }
    }
  }
  // Set on success only; after a failure the caller's value is unchanged.
  dark = first == 0;
  return ::testing::AssertionSuccess();
}

// Reads the 25 x 25 module grid, checking uniform blocks.
::testing::AssertionResult readModules(const GrayImage& image, int n, std::vector<std::vector<bool>>& dark) {
  // The size is checked before any pixel is read, so the block loops in moduleOf stay inside the
  // image.
  if (image.width() != 25 * n || image.height() != 25 * n) {
    return ::testing::AssertionFailure() << "image is " << image.width() << " x " << image.height() << ", expected "
                                         << 25 * n << " square";
  }
  // The grid is indexed row first, dark[my][mx], while the helpers and qrcodegen take x first.
  dark.assign(25, std::vector<bool>(25, false));
  for (int my = 0; my < 25; ++my) {
    for (int mx = 0; mx < 25; ++mx) {
      bool d = false;
      ::testing::AssertionResult r = moduleOf(image, n, mx, my, d);
      if (!r) return r;
      dark[my][mx] = d;
    }
  }
  return ::testing::AssertionSuccess();
}

// Structure of a version-2 symbol at level M with mask 0, from the QR-code
// standard: three 7 x 7 finder patterns with light separators, the timing
// patterns on row and column 6, the alignment pattern centred on (18, 18),
// the dark module at (8, 4 * 2 + 9) and both copies of the format word.
void expectVersion2LevelMMask0(const std::vector<std::vector<bool>>& dark) {
  auto at = [&dark](int x, int y) { return bool(dark[y][x]); };
  const int corners[3][2] = {{0, 0}, {18, 0}, {0, 18}};
  for (const auto& c : corners) {
    for (int dy = -1; dy <= 7; ++dy) {
      for (int dx = -1; dx <= 7; ++dx) {
        const int x = c[0] + dx;
        const int y = c[1] + dy;
        // The ring at -1 and 7 is the separator, and part of it lies outside the symbol. For the
        // corner at (0, 0), dx = -1 gives x = -1, which has no module.
        if (x < 0 || y < 0 || x >= 25 || y >= 25) continue;
        // The larger of the two distances numbers the square rings. Column dx = 0 in the middle
        // row is 3 from the centre and dark, dx = 1 is 2 away and light, dx = 2 to 4 is the dark
        // core, and dx = 7 is the light separator.
        const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));  // 0 centre .. 4 separator
        const bool expected = ring != 2 && ring != 4;
        EXPECT_EQ(at(x, y), expected) << "finder at (" << c[0] << ", " << c[1] << "), module (" << x << ", " << y
                                      << ")";
      }
    }
  }
  // Modules 8 to 16 are the stretch between the separators at 7 and 17. Even positions are dark,
  // so the pattern starts and ends dark.
  for (int i = 8; i <= 16; ++i) {
    EXPECT_EQ(at(i, 6), i % 2 == 0) << "horizontal timing module " << i;
    EXPECT_EQ(at(6, i), i % 2 == 0) << "vertical timing module " << i;
  }
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      // The centre (0) and the outer ring (2) are dark, with the light ring (1) between them.
      const int ring = std::max(std::abs(dx), std::abs(dy));
      EXPECT_EQ(at(18 + dx, 18 + dy), ring != 1) << "alignment module (" << 18 + dx << ", " << 18 + dy << ")";
    }
  }
  EXPECT_TRUE(at(8, 17)) << "dark module";

  // Format word: level M is 00, mask 0 is 000, so the BCH data and remainder
  // are 0 and the word is just the standard's XOR mask 101010000010010.
  const std::uint32_t word = 0x5412;
  // Bit 0 is the lowest bit. In 0x5412 bits 1, 4, 10, 12 and 14 are set, so those modules are dark
  // and the other ten are light.
  auto bit = [word](int i) { return ((word >> i) & 1u) != 0; };
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(at(8, i), bit(i)) << "format bit " << i;
  // The first copy runs down column 8 and turns at (8, 8) into row 8. It steps over (8, 6) and (6,
  // 8), which belong to the timing patterns, so bits 6 to 8 are placed by hand and bit 9 continues
  // at x = 5.
  EXPECT_EQ(at(8, 7), bit(6));
  EXPECT_EQ(at(8, 8), bit(7));
  EXPECT_EQ(at(7, 8), bit(8));
  for (int i = 9; i < 15; ++i) EXPECT_EQ(at(14 - i, 8), bit(i)) << "format bit " << i;
  // The second copy is split: bits 0 to 7 run leftwards from (24, 8) to (17, 8), and bits 8 to 14
  // run down from (8, 18) to (8, 24), just below the dark module.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(at(24 - i, 8), bit(i)) << "second copy, format bit " << i;
  for (int i = 8; i < 15; ++i) EXPECT_EQ(at(8, 10 + i), bit(i)) << "second copy, format bit " << i;
}

// GoogleTest builds a new fixture for each test, so a test may change mConfig without affecting
// the next one.
class QRCodeTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mDir = testDirectory();
    // With 15 pixels per module the image side is 25 * 15 = 375, the width that many tests below
    // expect.
    mConfig.mQRCodePatternPixelSize.mValue = 15;
    mConfig.mQRCodePhysicalSize.mValue = 1.0;
  }
  void TearDown() override {
    // After a failure the written files stay on disk for inspection. The error_code overload keeps
    // a failed removal from throwing out of TearDown.
    if (!HasFailure()) {
      std::error_code ec;
      fs::remove_all(mDir, ec);
    }
  }

  fs::path mDir;
  TrainerConfig mConfig;
};

// ---------------------------------------------------------------------------
// Generator

struct PaintCase {
  std::string name;
  std::int32_t pixelsPerModule;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// output; it has to stay in the namespace of PaintCase.
void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name << " at " << c.pixelsPerModule; }

class QRCodePaintTest : public QRCodeTargetTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(QRCodePaintTest, PaintsTheVersion2SymbolModuleByModule) {
  const PaintCase& c = GetParam();
  mConfig.mQRCodePatternPixelSize.mValue = c.pixelsPerModule;
  mConfig.mQRCodePhysicalSize.mValue = 0.35;
  QRCodeTargetGenerator generator(&mConfig);
  ASSERT_TRUE(generator.run(c.name));

  const QRCodeTargetDetectableData* record = generator.getTarget(c.name);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->getType(), 2);
  EXPECT_EQ(record->mTargetName, c.name);
  EXPECT_EQ(record->mPixelPerBlock, c.pixelsPerModule);
  // Exact comparison is intended: the configured double has to arrive in the record without
  // passing through a narrower type.
  EXPECT_EQ(record->mTargetPhysicalSize(0), 0.35);
  EXPECT_EQ(record->mTargetPhysicalSize(1), 0.35);

  const GrayImage& image = record->mQRImage;
  ASSERT_FALSE(image.isEmpty());
  EXPECT_EQ(image.channels(), 1u);
  std::vector<std::vector<bool>> dark;
  ASSERT_TRUE(readModules(image, c.pixelsPerModule, dark));

  const qrcodegen::QrCode reference = referenceSymbol(c.name);
  ASSERT_EQ(reference.getSize(), 25);
  for (int my = 0; my < 25; ++my) {
    for (int mx = 0; mx < 25; ++mx) {
      // ASSERT stops at the first differing module, since one wrong encoding choice would
      // otherwise report hundreds of them.
      ASSERT_EQ(bool(dark[my][mx]), reference.getModule(mx, my)) << "module (" << mx << ", " << my << ")";
    }
  }
  // The comparison above relies on qrcodegen for its expected values. This second check does not,
  // so a wrong version, level or mask in the reference symbol would show here.
  expectVersion2LevelMMask0(dark);
}

// The names cover numeric, alphanumeric and byte mode, and the sizes run from one pixel per module
// (a 25-pixel side) to 150 (3750 pixels).
INSTANTIATE_TEST_SUITE_P(Names, QRCodePaintTest,
                         ::testing::Values(PaintCase{"ABC-123", 15}, PaintCase{"ABC-123", 1},
                                           PaintCase{"0123456789012345678901234567890123456", 4},
                                           PaintCase{"hello_World-9", 7}, PaintCase{kLower26, 3},
                                           PaintCase{kUpper38, 2}, PaintCase{"x", 150}));

TEST_F(QRCodeTargetTest, FinderCornersOfTheDefaultImage) {
  QRCodeTargetGenerator generator(&mConfig);
  ASSERT_TRUE(generator.run("ABC-123"));
  const GrayImage& image = generator.getTarget("ABC-123")->mQRImage;
  ASSERT_EQ(image.width(), 375);
  ASSERT_EQ(image.height(), 375);
  // No quiet zone: the first and last pixels are finder pattern corners.
  EXPECT_EQ(image.at(0, 0)[0], 0);
  EXPECT_EQ(image.at(374, 0)[0], 0);
  EXPECT_EQ(image.at(0, 374)[0], 0);
  // Pixels 15 to 29 on the diagonal are module (1, 1), in the light ring of the finder, and 30 to
  // 44 are module (2, 2), in its dark core. Testing both ends of each block catches a shift by one
  // pixel.
  EXPECT_EQ(image.at(15, 15)[0], 255);
  EXPECT_EQ(image.at(29, 29)[0], 255);
  EXPECT_EQ(image.at(30, 30)[0], 0);
  EXPECT_EQ(image.at(44, 44)[0], 0);
}

struct CapacityCase {
  std::string name;
  bool fits;
};

void PrintTo(const CapacityCase& c, std::ostream* os) { *os << c.name << (c.fits ? " fits" : " does not fit"); }

class QRCodeCapacityTest : public QRCodeTargetTest, public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(QRCodeCapacityTest, NamesFitOrAreRefusedWithTheRecordLeftAsMade) {
  const CapacityCase& c = GetParam();
  QRCodeTargetGenerator generator(&mConfig);
  EXPECT_EQ(generator.run(c.name), c.fits) << c.name << " (" << c.name.size() << " characters)";
  const QRCodeTargetDetectableData* record = generator.getTarget(c.name);
  ASSERT_NE(record, nullptr) << "the record is stored under the name before encoding";
  if (c.fits) {
    EXPECT_EQ(record->mTargetName, c.name);
    EXPECT_EQ(record->mQRImage.width(), 375);
  } else {
    // The name and size are still the record's initial values although the configured size is 1.0,
    // so a refused name has not been copied into its own record.
    EXPECT_EQ(record->mTargetName, "unknown");
    EXPECT_TRUE(record->mQRImage.isEmpty());
    EXPECT_EQ(record->mPixelPerBlock, 15);
    EXPECT_EQ(record->mTargetPhysicalSize(0), 0.0);
    // A record that never got an image has nothing to save.
    EXPECT_FALSE(generator.saveTarget(c.name, mDir));
  }
}

// A version 2 symbol at level M holds 224 data bits. Byte mode needs 4 + 8 + 8 per character: 220
// bits for 26, 228 for 27. Alphanumeric mode needs 4 + 9 + 11 per pair: 222 bits for 38
// characters. 38 digits need only 4 + 10 + 127 = 141 bits, so for digits the length check is the
// limit that counts.
INSTANTIATE_TEST_SUITE_P(
    Limits, QRCodeCapacityTest,
    ::testing::Values(CapacityCase{kLower26, true},                 // 26 bytes, byte mode
                      CapacityCase{kLower26 + "a", false},          // 27 bytes
                      CapacityCase{"abcdefghijklm_0123456789AB", true},   // 26 bytes with '_'
                      CapacityCase{"abcdefghijklm_0123456789ABC", false}, // 27 bytes with '_'
                      CapacityCase{kUpper38, true},                 // 38 alphanumeric characters
                      CapacityCase{kUpper38 + "B", false},          // 39: the length check
                      CapacityCase{std::string(38, 'a'), false},    // passes the length check, not the capacity
                      CapacityCase{std::string(38, '7'), true},     // numeric
                      CapacityCase{std::string(39, '7'), false}));  // numeric would fit, the length check refuses

TEST_F(QRCodeTargetTest, SecondRunUnderTheSameNameReusesTheRecord) {
  QRCodeTargetGenerator generator(&mConfig);
  ASSERT_TRUE(generator.run("REUSE"));
  const QRCodeTargetDetectableData* first = generator.getTarget("REUSE");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->mQRImage.width(), 375);

  // The generator was given a pointer to mConfig, so these changes reach the next run without
  // building a new generator.
  mConfig.mQRCodePatternPixelSize.mValue = 10;
  mConfig.mQRCodePhysicalSize.mValue = 0.25;
  ASSERT_TRUE(generator.run("REUSE"));
  const QRCodeTargetDetectableData* second = generator.getTarget("REUSE");
  // The address is compared, not the content: a pointer obtained before the second run still
  // points to the live record and shows the new 10 * 25 = 250 pixel image.
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->mQRImage.width(), 250);
  EXPECT_EQ(second->mPixelPerBlock, 10);
  EXPECT_EQ(second->mTargetPhysicalSize(0), 0.25);
  EXPECT_EQ(second->mTargetPhysicalSize(1), 0.25);

  // Another name makes another record; the first stays.
  ASSERT_TRUE(generator.run("OTHER"));
  EXPECT_NE(generator.getTarget("OTHER"), first);
  EXPECT_EQ(generator.getTarget("REUSE"), first);
  EXPECT_EQ(generator.getTarget("NONE"), nullptr);
}

TEST_F(QRCodeTargetTest, PixelSizesThatGiveNoImageFailAndKeepTheRecord) {
  QRCodeTargetGenerator generator(&mConfig);
  ASSERT_TRUE(generator.run("SIZE"));
  const QRCodeTargetDetectableData* record = generator.getTarget("SIZE");
  ASSERT_NE(record, nullptr);

  // 171798692 * 25 wraps a 32-bit side to 4 pixels.
  for (std::int32_t n : {0, -1, -15, 100000, 171798692, std::numeric_limits<std::int32_t>::max(),
                         std::numeric_limits<std::int32_t>::min()}) {
    // 171798692 * 25 is 4294967300, which is 4 more than 2^32. 100000 does not wrap, but its side
    // of 2500000 pixels is refused as well.
    mConfig.mQRCodePatternPixelSize.mValue = n;
    EXPECT_FALSE(generator.run("SIZE")) << "pixels per module " << n;
    EXPECT_EQ(generator.getTarget("SIZE"), record);
    // The values of the successful run have to survive each failure, so neither the image nor the
    // block size may be replaced before the new image is known to exist.
    EXPECT_EQ(record->mPixelPerBlock, 15);
    EXPECT_EQ(record->mQRImage.width(), 375);
  }
}

TEST_F(QRCodeTargetTest, RenderRefusesEmptyAndOversizedImagesAndPaintsOutsideModulesLight) {
  const qrcodegen::QrCode symbol = referenceSymbol("ABC");
  // The second argument is pixels per module and the third is the side in modules; zero for either
  // one gives an empty image. 2000 * 25 is a side of 50000 pixels, or 2500000000 pixels in all.
  EXPECT_TRUE(ZELKSDK::renderQRCodeImage(symbol, 0, 25).isEmpty());
  EXPECT_TRUE(ZELKSDK::renderQRCodeImage(symbol, 3, 0).isEmpty());
  EXPECT_TRUE(ZELKSDK::renderQRCodeImage(symbol, 171798692u, 25).isEmpty());
  EXPECT_TRUE(ZELKSDK::renderQRCodeImage(symbol, 2000u, 25).isEmpty());

  // Two module columns and rows more than the symbol has.
  const GrayImage wide = ZELKSDK::renderQRCodeImage(symbol, 2, 27);
  ASSERT_EQ(wide.width(), 54);
  ASSERT_EQ(wide.height(), 54);
  // The symbol's 25 modules cover pixels 0 to 49, so 50 to 53 are the two extra modules. Swapping
  // i and j checks the right-hand columns and the bottom rows in one pass.
  for (int i = 0; i < 54; ++i) {
    for (int j = 50; j < 54; ++j) {
      EXPECT_EQ(wide.at(i, j)[0], 255) << "pixel (" << i << ", " << j << ")";
      EXPECT_EQ(wide.at(j, i)[0], 255) << "pixel (" << j << ", " << i << ")";
    }
  }
  EXPECT_EQ(wide.at(0, 0)[0], 0);
}

TEST_F(QRCodeTargetTest, WithoutConfigurationNothingIsGenerated) {
  QRCodeTargetGenerator generator(nullptr);
  EXPECT_FALSE(generator.run("ABC"));
  // No record exists under this name, so there is nothing to save.
  EXPECT_FALSE(generator.saveTarget("NONE", mDir));
}

// ---------------------------------------------------------------------------
// Folder

struct DescriptionCase {
  std::string name;
  std::int32_t pixelsPerModule;
  double physicalSize;
  std::string sizeText;  // the exact text; empty: any shortest round-trip text
};

void PrintTo(const DescriptionCase& c, std::ostream* os) {
  *os << c.name << " at " << c.pixelsPerModule << ", size " << c.physicalSize;
}

// True when text reads back as value and no decimal text with fewer
// significant digits does.
::testing::AssertionResult isShortestRoundTrip(const std::string& text, double value) {
  char* end = nullptr;
  const double read = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so the end pointer shows whether the whole
  // text was a number. The value has to match exactly, with no tolerance.
  if (end != text.c_str() + text.size() || read != value) {
    return ::testing::AssertionFailure() << text << " does not read back as " << value;
  }
  std::size_t digits = 0;
  bool leading = true;
  for (char ch : text) {
    if (ch == 'e' || ch == 'E') break;
    if (ch < '0' || ch > '9') continue;
    // Zeros before the first other digit only place the decimal point: "0.05" has one significant
    // digit, while the zeros inside "0.203" do count.
    if (ch == '0' && leading) continue;
    leading = false;
    ++digits;
  }
  // Trailing zeros of the fraction are not significant.
  const std::size_t e = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, e);
  // Walking back from the end stops at the first character that is not a zero, the point included.
  // "1.0" is counted as two digits above and comes down to one; the count does not go below one.
  for (auto it = mantissa.rbegin(); it != mantissa.rend() && *it == '0' && digits > 1; ++it) --digits;
  for (int p = 1; p < static_cast<int>(digits); ++p) {
    char buffer[64];
    // "%.*e" prints one digit before the point and p - 1 after it, so p significant digits. Each
    // shorter length is tried, and one that reads back as the same value proves the text too long.
    std::snprintf(buffer, sizeof(buffer), "%.*e", p - 1, value);
    if (std::strtod(buffer, nullptr) == value) {
      return ::testing::AssertionFailure() << buffer << " is shorter than " << text << " and reads back the same";
    }
  }
  return ::testing::AssertionSuccess();
}

class QRCodeDescriptionTest : public QRCodeTargetTest, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(QRCodeDescriptionTest, FolderHoldsTheDescriptionAndThePaintedImage) {
  const DescriptionCase& c = GetParam();
  mConfig.mQRCodePatternPixelSize.mValue = c.pixelsPerModule;
  mConfig.mQRCodePhysicalSize.mValue = c.physicalSize;
  QRCodeTargetGenerator generator(&mConfig);
  ASSERT_TRUE(generator.run(c.name));
  ASSERT_TRUE(generator.saveTarget(c.name, mDir));

  const fs::path folder = mDir / ("TRACK_" + c.name);
  const std::string text = readFile(folder / "TRACK_QRCODE_TARGET_CONFIG.json");
  ASSERT_FALSE(text.empty());
  // Checked on the raw text because splitLines would hide a final line break.
  EXPECT_NE(text.back(), '\n') << "no line break after the last brace";
  const std::vector<std::string> expected = {
      "{",
      "    \"value0\": {",
      "        \"Version\": 2,",
      "        \"Target Name\": \"" + c.name + "\",",
      "        \"Target Width (m)\": " + c.sizeText + ",",
      "        \"Target Height (m)\": " + c.sizeText + ",",
      "        \"Pixel per Block\": " + std::to_string(c.pixelsPerModule),
      "    }",
      "}",
  };
  std::vector<std::string> lines = splitLines(text);
  ASSERT_EQ(lines.size(), expected.size()) << text;
  if (c.sizeText.empty()) {
    // Where two texts of the shortest length both read back as the value,
    // either is the shortest round-trip form; check the property itself.
    for (std::size_t i : {std::size_t(4), std::size_t(5)}) {
      // Entries 4 and 5 are the width and height lines, counting the opening brace as 0.
      const std::size_t colon = lines[i].find(": ");
      ASSERT_NE(colon, std::string::npos) << lines[i];
      std::string number = lines[i].substr(colon + 2);
      ASSERT_FALSE(number.empty());
      ASSERT_EQ(number.back(), ',') << lines[i];
      number.pop_back();
      EXPECT_TRUE(isShortestRoundTrip(number, c.physicalSize)) << number;
      // The number has been checked, so it is cut out and only the comma kept. The line then
      // equals the expected one, which was built with an empty sizeText, and the loop below can
      // compare all lines alike.
      lines[i] = lines[i].substr(0, colon + 2) + ",";
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;

  const GrayImage png = ZELKVision::LoadImageFile((folder / "TRACK_QRCODE_TARGET_IMG.png").string(), false);
  const GrayImage& painted = generator.getTarget(c.name)->mQRImage;
  ASSERT_EQ(png.width(), 25 * c.pixelsPerModule);
  ASSERT_EQ(png.height(), 25 * c.pixelsPerModule);
  for (int y = 0; y < png.height(); ++y) {
    for (int x = 0; x < png.width(); ++x) {
      // The PNG has to give back each painted value exactly; the size checks above keep both reads
      // within the same bounds.
      ASSERT_EQ(png.at(x, y)[0], painted.at(x, y)[0]) << "pixel (" << x << ", " << y << ")";
    }
  }

  // Nothing else in the folder: no temporaries stay behind.
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);
}

// 0.2f widened to double is not the double 0.2, so its text needs many digits and is checked by
// property. 3e21 and 1e-7 cover the exponent form, and 1.0 shows that a whole number keeps its
// ".0".
INSTANTIATE_TEST_SUITE_P(
    Records, QRCodeDescriptionTest,
    ::testing::Values(DescriptionCase{"ABC-123", 15, 1.0, "1.0"},
                      DescriptionCase{"qr_target", 10, double(0.2f), ""},
                      DescriptionCase{"Q", 1, 0.05, "0.05"}, DescriptionCase{"BIG", 2, 3.0e21, "3e21"}, DescriptionCase{"TINY", 5, 1.0e-7, "1e-7"},
                      DescriptionCase{"HALF", 6, 0.5, "0.5"}));

TEST_F(QRCodeTargetTest, FailedSaveLeavesTheEarlierTargetWhole) {
  QRCodeTargetGenerator generator(&mConfig);
  ASSERT_TRUE(generator.run("KEEP"));
  ASSERT_TRUE(generator.saveTarget("KEEP", mDir));
  const fs::path folder = mDir / "TRACK_KEEP";
  const fs::path description = folder / "TRACK_QRCODE_TARGET_CONFIG.json";
  const fs::path png = folder / "TRACK_QRCODE_TARGET_IMG.png";
  const std::string descriptionBefore = readFile(description);
  const std::string pngBefore = readFile(png);
  ASSERT_FALSE(descriptionBefore.empty());
  ASSERT_FALSE(pngBefore.empty());
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the folder is used again.
  std::ofstream(folder / "notes.txt") << "kept";

  // A record whose description would differ but whose image cannot be written.
  QRCodeTargetDetectableData broken;
  // mQRImage is not set, so the record carries a valid name and new numbers but no image. The save
  // has to fail without first replacing the description.
  broken.mTargetName = "KEEP";
  broken.mPixelPerBlock = 3;
  broken.mTargetPhysicalSize = Eigen::Vector2d(0.5, 0.5);
  EXPECT_FALSE(ZELKSDK::saveQRCodeTargetFiles(mDir, broken));
  EXPECT_EQ(readFile(description), descriptionBefore);
  EXPECT_EQ(readFile(png), pngBefore);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order. Sorting compares bytes, so the upper-case "TRACK"
  // names come before "notes.txt". The full list also shows that the failed save left no temporary
  // file.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TRACK_QRCODE_TARGET_CONFIG.json", "TRACK_QRCODE_TARGET_IMG.png",
                                             "notes.txt"}));

  // A successful save replaces both files and leaves the other file alone.
  mConfig.mQRCodePatternPixelSize.mValue = 4;
  ASSERT_TRUE(generator.run("KEEP"));
  ASSERT_TRUE(generator.saveTarget("KEEP", mDir));
  EXPECT_NE(readFile(description).find("\"Pixel per Block\": 4"), std::string::npos);
  // 25 modules at 4 pixels give 100, so the PNG on disk is the new one and not the earlier
  // 375-pixel image.
  EXPECT_EQ(ZELKVision::LoadImageFile(png.string(), false).width(), 100);
  EXPECT_EQ(readFile(folder / "notes.txt"), "kept");
}

TEST_F(QRCodeTargetTest, SaveRefusesEmptyDirectoriesBlockedFoldersAndUnknownNames) {
  QRCodeTargetGenerator generator(&mConfig);
  // With an empty base path the folder name would be relative to the current directory, which the
  // fixture does not clean. The process id keeps the name apart from other runs, and the check
  // below confirms that it is unused at the start.
  const std::string name = "EMPTYDIR" + std::to_string(::getpid());
  ASSERT_TRUE(generator.run(name));
  ASSERT_FALSE(fs::exists("TRACK_" + name));
  EXPECT_FALSE(generator.saveTarget(name, fs::path()));
  EXPECT_FALSE(fs::exists("TRACK_" + name)) << "an empty directory path creates nothing";

  // A plain file where the folder should be.
  ASSERT_TRUE(generator.run("BLOCKED"));
  std::ofstream(mDir / "TRACK_BLOCKED") << "not a folder";
  EXPECT_FALSE(generator.saveTarget("BLOCKED", mDir));
  // The refused save has to leave the plain file in place and not swap it for a folder.
  EXPECT_TRUE(fs::is_regular_file(mDir / "TRACK_BLOCKED"));

  // Missing parents are created.
  ASSERT_TRUE(generator.run("DEEP"));
  EXPECT_TRUE(generator.saveTarget("DEEP", mDir / "a" / "b"));
  EXPECT_TRUE(fs::is_regular_file(mDir / "a" / "b" / "TRACK_DEEP" / "TRACK_QRCODE_TARGET_IMG.png"));

  EXPECT_FALSE(generator.saveTarget("UNKNOWN", mDir));
  // An unknown name is refused before a folder is made for it.
  EXPECT_FALSE(fs::exists(mDir / "TRACK_UNKNOWN"));
}

// ---------------------------------------------------------------------------
// Decoding by zbar

// Runs zbarimg on the file; false when it cannot be run or finds no code.
bool zbarDecode(const fs::path& file, std::string& text) {
  // --raw prints the decoded data without the symbology prefix, and -q drops the statistics, so
  // the output is the text and a line break. The quotes keep a path with spaces as one argument.
  const std::string command = "zbarimg --raw -q '" + file.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  text.clear();
  char buffer[256];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, got);
  // The output is read to its end before pclose, which waits for the command and returns its
  // status. zbarimg exits with a non-zero code when it finds no symbol, so the exit status decides
  // the result and not the text.
  const int status = ::pclose(pipe);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The image scaled up by a whole factor and framed by a light quiet zone of
// four modules, as a printed code has.
GrayImage withQuietZone(const GrayImage& image, int pixelsPerModule, int scale) {
  // The source is taken to be square. At 1 pixel per module and scale 6 the border is 4 * 1 * 6 =
  // 24 pixels and the side 25 * 6 + 2 * 24 = 198.
  const int quiet = 4 * pixelsPerModule * scale;
  const int side = image.width() * scale + 2 * quiet;
  GrayImage out(static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side));
  // The whole image is made light first; the loop then covers the middle only, and what remains is
  // the quiet zone.
  out.fill(ZELKVision::GrayPixel{{255}});
  for (int y = 0; y < image.height() * scale; ++y) {
    // Integer division repeats each source pixel: at scale 6, output pixels 0 to 5 all read source
    // pixel 0. Nothing is blended, so module edges stay sharp.
    for (int x = 0; x < image.width() * scale; ++x) out.at(quiet + x, quiet + y) = image.at(x / scale, y / scale);
  }
  return out;
}

struct DecodeCase {
  std::string name;
  std::int32_t pixelsPerModule;
  // Applies only to the framed copy given to the reader; the saved target keeps its own size.
  int scale;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name << " at " << c.pixelsPerModule << " scaled by " << c.scale;
}

class QRCodeDecodeTest : public QRCodeTargetTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(QRCodeDecodeTest, ZbarReadsTheNameFromTheSavedImage) {
  // A missing zbarimg fails the test and does not skip it, so decoding cannot go unchecked
  // unnoticed.
  ASSERT_EQ(std::system("command -v zbarimg >/dev/null 2>&1"), 0)
      << "zbarimg (Debian package zbar-tools) must be on PATH for this test";
  const DecodeCase& c = GetParam();
  mConfig.mQRCodePatternPixelSize.mValue = c.pixelsPerModule;
  QRCodeTargetGenerator generator(&mConfig);
  ASSERT_TRUE(generator.run(c.name));
  ASSERT_TRUE(generator.saveTarget(c.name, mDir));

  const GrayImage saved =
      ZELKVision::LoadImageFile((mDir / ("TRACK_" + c.name) / "TRACK_QRCODE_TARGET_IMG.png").string(), false);
  ASSERT_EQ(saved.width(), 25 * c.pixelsPerModule);
  const fs::path framed = mDir / "framed.png";
  // The painted image has no quiet zone, which readers expect around a symbol, so a framed copy is
  // written beside the target folder and the target's own PNG is not touched.
  ASSERT_TRUE(ZELKVision::SaveGrayImageFile(withQuietZone(saved, c.pixelsPerModule, c.scale), framed.string()));

  std::string decoded;
  ASSERT_TRUE(zbarDecode(framed, decoded)) << "zbarimg found no code in " << framed;
  EXPECT_EQ(decoded, c.name);
}

// Each mode is read at 15 and 150 pixels per module, and at 1 pixel enlarged six times. The last
// two cases fill the symbol, leaving 4 spare bits in byte mode and 2 in alphanumeric mode.
INSTANTIATE_TEST_SUITE_P(Modes, QRCodeDecodeTest,
                         ::testing::Values(DecodeCase{"2024051799", 15, 1},       // numeric
                                           DecodeCase{"ABC-123", 15, 1},          // alphanumeric
                                           DecodeCase{"qr_Target-7", 15, 1},      // byte
                                           DecodeCase{"2024051799", 150, 1}, DecodeCase{"ABC-123", 150, 1},
                                           DecodeCase{"qr_Target-7", 150, 1},
                                           DecodeCase{"2024051799", 1, 6}, DecodeCase{"ABC-123", 1, 6},
                                           DecodeCase{"qr_Target-7", 1, 6},
                                           DecodeCase{kLower26, 1, 6},             // full byte-mode capacity
                                           DecodeCase{kUpper38, 3, 1}));           // full alphanumeric capacity

}  // namespace
