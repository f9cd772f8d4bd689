// Picture files: PGM read/write against hand-written bytes, PNG files built by
// an encoder in this file, BMP checked by a reader in this file, suffix rules,
// views written through their pitch, and hostile files that must give empty
// images without crashing.
#include "Image/ImageIO.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>
#include "support/TestSeed.h"
#include "support/RandomImages.h"

namespace ZELKVision {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// ---- helpers -----------------------------------------------------------------

fs::path tmpDir() {
  // The lambda runs once per process, on the first call, so later calls return the same directory
  // without touching the disk again. The process id in the name keeps test binaries that run side
  // by side apart. A variable that is set but empty counts as unset and falls back to the system's
  // temporary directory.
  static const fs::path dir = [] {
    const char* env = std::getenv("ZELK_TEST_TMP");
    fs::path d = env && *env ? fs::path(env) : fs::temp_directory_path() / "zelk-test-tmp";
    d /= "ImageIOTest-" + std::to_string(::getpid());
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A name unique to the running test.
std::string tmpName(const std::string& suffix) {
  // GoogleTest has a current test only while one is running, so the name must be asked for inside
  // a test body, not from a static initializer.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The counter runs on through the whole process, so two calls with the same suffix in one test
  // still give two paths, such as one ending in "_0.pgm" and the next in "_1.pgm".
  static int counter = 0;
  return (tmpDir() / (std::string(info->name()) + "_" + std::to_string(counter++) + suffix)).string();
}

// Returns void because the ASSERT macros need that. A failed assertion leaves this helper alone;
// the calling test goes on and fails later at its own checks.
void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

void writeText(const std::string& path, const std::string& text) { writeFile(path, Bytes(text.begin(), text.end())); }

// A file that cannot be opened yields an empty vector, so a missing output shows up as a mismatch
// in the caller. The stream buffer iterators hand over each byte as it is, without skipping white
// space.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compares through at(), so the two images may have different pitches and a view can be checked
// against a tightly packed image. The buffer and both sides are asserted first, because at() on an
// empty or smaller image would read outside its pixels.
template <typename P>
void expectSamePixels(const Image<P>& expected, const Image<P>& actual) {
  ASSERT_TRUE(actual.mBuffer);
  ASSERT_EQ(actual.mWidth, expected.mWidth);
  ASSERT_EQ(actual.mHeight, expected.mHeight);
  for (int y = 0; y < expected.mHeight; ++y)
    for (int x = 0; x < expected.mWidth; ++x) ASSERT_EQ(actual.at(x, y), expected.at(x, y)) << x << "," << y;
}

// ---- a minimal PNG encoder: stored deflate blocks, own CRC-32 and Adler-32 ----

std::uint32_t crc32(const unsigned char* p, std::size_t n, std::uint32_t crc = 0) {
  // The inversion here and the one on return cancel out between calls, so a result can be passed
  // back in as crc to continue over more bytes. The default of 0 starts the register with all bits
  // set.
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // 0u - (crc & 1u) is 0xFFFFFFFF when the lowest bit is set and 0 otherwise, so the constant is
    // mixed in or masked out without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// a is 1 plus the sum of the bytes, b the sum of each value a has taken. The bytes {1, 2} give a =
// 2, b = 2 and then a = 4, b = 6, so the result is 0x00060004; empty data gives 1.
std::uint32_t adler32(const Bytes& data) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    // Both sums are reduced at each byte, so they stay below 65521 and b << 16 fits into 32 bits.
    a = (a + c) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

// PNG lengths, sides and checksums, and the zlib trailer, are stored with the highest byte first:
// 258 becomes 00 00 01 02.
void putBE32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

// The length field counts the data alone, while the CRC covers the type and the data but not the
// length. That is why the two are joined in one vector first. The type must have at least four
// characters.
void putChunk(Bytes& png, const char* type, const Bytes& data) {
  putBE32(png, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  putBE32(png, crc32(typed.data(), typed.size()));
}

Bytes zlibStored(const Bytes& raw) {
  // Read as one big-endian number, the two header bytes must be a multiple of 31: 0x7801 is 30721
  // = 31 * 991. Changing one of them alone usually breaks this check.
  Bytes z = {0x78, 0x01};
  std::size_t pos = 0;
  // The loop tests at its end so that empty input still produces one final block of length 0; a
  // deflate stream without a final block would not be complete.
  do {
    // A stored block has a 16-bit length, so longer data is split. The RGB picture of 200 x 120
    // has 120 * (1 + 600) = 72120 bytes and becomes blocks of 65535 and 6585 bytes.
    const std::size_t len = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + len == raw.size();
    // The lowest bit of the block header marks the last block. The two type bits above it stay 0,
    // which means stored, and the rest of that byte is padding.
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<unsigned char>(len));
    z.push_back(static_cast<unsigned char>(len >> 8));
    // The length is repeated with its bits inverted, again low byte first. A decoder compares the
    // two, which the broken stored block further down makes use of.
    z.push_back(static_cast<unsigned char>(~len));
    z.push_back(static_cast<unsigned char>(~len >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + len));
    pos += len;
  } while (pos < raw.size());
  // The checksum is taken over the raw bytes, not over the blocks with their headers.
  putBE32(z, adler32(raw));
  return z;
}

// A PNG whose IHDR declares w x h and whose image data is the given filtered
// scanlines (which a hostile file may leave short).
Bytes encodePngRaw(std::uint32_t w, std::uint32_t h, int colorType, const Bytes& raw) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  putBE32(ihdr, w);
  putBE32(ihdr, h);
  // Eight bits per sample. The three zeros after the colour type select deflate, the standard
  // filter set and no interlacing.
  ihdr.push_back(8);
  ihdr.push_back(static_cast<unsigned char>(colorType));
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(0);
  putChunk(png, "IHDR", ihdr);
  putChunk(png, "IDAT", zlibStored(raw));
  putChunk(png, "IEND", {});
  return png;
}

// colorType 0 (grey) or 2 (RGB); samples row by row, channels interleaved.
Bytes encodePng(std::uint32_t w, std::uint32_t h, int colorType, const Bytes& samples) {
  // Any colour type other than 2 is treated as one channel. The samples must hold at least w * h *
  // channels bytes, since the copy below does not check it.
  const std::size_t channels = colorType == 2 ? 3 : 1;
  Bytes raw;
  // PNG puts a filter byte in front of each row, so a grey 2 x 3 picture turns into 3 * (1 + 2) =
  // 9 bytes.
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(y * w * channels);
    raw.insert(raw.end(), begin, begin + static_cast<std::ptrdiff_t>(w * channels));
  }
  return encodePngRaw(w, h, colorType, raw);
}

// ---- a minimal reader for the 24-bit bottom-up BMP that stb writes -----------

std::uint32_t le32(const Bytes& b, std::size_t at) {
  // The bytes are promoted to int before they are shifted. The top one is made unsigned first, as
  // a value of 128 or more shifted by 24 would not fit a signed int. The caller must make sure
  // that four bytes follow at.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Anything this reader does not handle comes back as an empty image, which expectSamePixels
// reports through its check of the buffer.
RGBImage decodeBmp24(const Bytes& b) {
  RGBImage img;
  // 54 bytes are the 14-byte file header plus the 40-byte info header. The fixed offsets read
  // below all lie inside them, so this test has to come first.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return img;
  const std::uint32_t offset = le32(b, 10);
  const std::int32_t w = static_cast<std::int32_t>(le32(b, 18));
  const std::int32_t h = static_cast<std::int32_t>(le32(b, 22));
  const int bpp = b[28] | (b[29] << 8);
  // A negative height in a BMP means that the rows run from top to bottom; that layout is refused
  // here as well.
  if (bpp != 24 || w <= 0 || h <= 0) return img;
  // Rows are padded to a multiple of four bytes. Width 5 gives 15 bytes, and (15 + 3) & ~3 makes
  // 16.
  const std::size_t rowBytes = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
  // With this check the row pointers below stay inside the vector. It counts the padding of the
  // last row too, so a file that lacks it is refused.
  if (b.size() < offset + rowBytes * h) return img;
  img.create(Size(w, h));
  for (int y = 0; y < h; ++y) {
    // The bottom row is stored first: with h = 5, picture row 0 is read from stored row 4 and row
    // 4 from stored row 0.
    const unsigned char* row = b.data() + offset + rowBytes * (h - 1 - y);
    // The file holds blue, green, red, hence the reversed indexes.
    for (int x = 0; x < w; ++x) img.at(x, y) = RGBPixel{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
  }
  return img;
}

// ---- PGM -----------------------------------------------------------------------

TEST(ImageIOTest, SavePGMWritesExactBytes) {
  GrayImage img;
  ASSERT_TRUE(img.create(Size(3, 2)));
  // 13 and 10 are among the samples because a file opened in text mode could have line-end bytes
  // changed on platforms that translate them.
  const unsigned char v[] = {0, 1, 2, 250, 13, 10};
  // The linear index is valid because a freshly created image has no gap between its rows; i = 3
  // is pixel (0, 1).
  for (int i = 0; i < 6; ++i) (*img.mBuffer)[i][0] = v[i];
  const std::string path = tmpName(".pgm");
  ASSERT_TRUE(SavePGMFile(img, path));
  const std::string header = "P5\n3 2\n255\n";
  Bytes expected(header.begin(), header.end());
  expected.insert(expected.end(), std::begin(v), std::end(v));
  EXPECT_EQ(readFile(path), expected);
}

TEST(ImageIOTest, PGMRoundTripForManySizes) {
  const unsigned seed = ZELKTest::testSeed();
  // The seed appears in each failure message, so a failure with random pixels can be repeated.
  SCOPED_TRACE(seed);
  std::mt19937 rng(seed);
  // Single rows, single columns and odd widths are included, where a mix-up of width, height and
  // pitch is easiest to see.
  const Size sizes[] = {Size(1, 1), Size(7, 3), Size(31, 17), Size(64, 1), Size(1, 50), Size(333, 5)};
  for (const Size& s : sizes) {
    const GrayImage img = ZELKTest::randomGray(s.width, s.height, rng);
    const std::string path = tmpName(".pgm");
    ASSERT_TRUE(SavePGMFile(img, path));
    expectSamePixels(img, LoadImageFile(path, false));
    expectSamePixels(img, LoadImageFile(path, true));  // the own reader has no flip
    expectSamePixels(img, LoadPGMFile(path));
    // The wide overloads name the same file.
    expectSamePixels(img, LoadImageFile(fs::path(path).wstring(), false));
  }
}

TEST(ImageIOTest, HandWrittenPGMFixtures) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    // Compared only when ok is true, so the refused entries simply carry 0, 0.
    int w, h;
  };
  // Six samples fit both 3 x 2 and 2 x 3. The 128 samples below fit both 16 x 8 and 8 x 16, so the
  // sides themselves must be compared, not just their product.
  const std::string px6 = "ABCDEF";
  const std::string px128(16 * 8, 'z');
  // The prefix chooses the base of the width: 0x10 and 020 are both 16, 010 is 8. The height is
  // decimal, so 016 is 16 and not 14, and 0x10 stops at the x and gives 0. That entry therefore
  // needs no samples and loads with a buffer but no pixels. A comment line may have 254 characters
  // including its #; one more makes the load fail.
  const Case cases[] = {
      {"plain", "P5\n3 2\n255\n" + px6, true, 3, 2},
      {"comment before size", "P5\n# made by hand\n#another\n3 2\n255\n" + px6, true, 3, 2},
      {"magic line with trailing text", "P5 trailing\n2 3\n255\n" + px6, true, 2, 3},
      {"hex width", std::string("P5\n0x10 8\n255\n") + px128, true, 16, 8},
      {"octal width", std::string("P5\n020 8\n255\n") + px128, true, 16, 8},
      // The height is always decimal, even where the width was octal.
      {"octal width, decimal height", std::string("P5\n010 016\n255\n") + px128, true, 8, 16},
      {"blanks and a plus sign", std::string("P5\n  +3 2\n255\n") + px6, true, 3, 2},
      // A carriage return stays part of its line and stops the numbers.
      {"CRLF line ends", "P5\r\n# dos\r\n3 2\r\n255\r\n" + px6, true, 3, 2},
      {"one byte short", "P5\n3 2\n255\n" + px6.substr(0, 5), false, 0, 0},
      {"extra bytes", "P5\n3 2\n255\n" + px6 + "tail", true, 3, 2},
      {"all on one line", "P5 3 2 255\n" + px6, false, 0, 0},
      {"P6 magic", "P6\n3 2\n255\n" + px6 + px6 + px6, false, 0, 0},
      {"254-char comment", "P5\n#" + std::string(253, 'c') + "\n3 2\n255\n" + px6, true, 3, 2},
      {"255-char comment", "P5\n#" + std::string(254, 'c') + "\n3 2\n255\n" + px6, false, 0, 0},
      {"negative width", "P5\n-3 2\n255\n" + px6, false, 0, 0},
      {"negative height", "P5\n3 -2\n255\n" + px6, false, 0, 0},
      {"huge size, tiny file", "P5\n100000 100000\n255\n" + px6, false, 0, 0},
      {"huge hex size", "P5\n0x7fffffff 2\n255\n" + px6, false, 0, 0},
      {"height read as decimal", "P5\n0x7fffffff 0x10\n255\n", true, 0x7fffffff, 0},
      {"width beyond long", "P5\n99999999999999999999999 1\n255\n" + px6, false, 0, 0},
      {"height beyond int", "P5\n1 99999999999999\n255\n" + px6, false, 0, 0},
      {"header ends early", "P5\n3 2\n", false, 0, 0},
      {"empty file", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string path = tmpName(".pgm");
    writeText(path, c.bytes);
    const GrayImage img = LoadImageFile(path, false);
    EXPECT_EQ(static_cast<bool>(img.mBuffer), c.ok) << c.what;
    if (!c.ok) {
      // A refused file must not leave the sides from its header in the result.
      EXPECT_EQ(img.mWidth, 0) << c.what;
      continue;
    }
    ASSERT_EQ(img.mWidth, c.w) << c.what;
    ASSERT_EQ(img.mHeight, c.h) << c.what;
    // The samples are the last w * h bytes of the file, apart from the entry that ends in "tail".
    // There the file has 21 bytes, and 21 - 4 - 6 = 11 is the length of the header. The name is
    // compared as std::string because comparing two char pointers would compare addresses.
    const std::size_t start = c.bytes.size() - (c.what == std::string("extra bytes") ? 4 : 0) -
                              static_cast<std::size_t>(c.w * c.h);
    // With height 0 the loop body does not run, and the product of 0x7fffffff and 0 cannot
    // overflow.
    for (int i = 0; i < c.w * c.h; ++i)
      EXPECT_EQ(img.at(i % c.w, i / c.w)[0], static_cast<unsigned char>(c.bytes[start + i])) << c.what << " " << i;
  }
}

TEST(ImageIOTest, UpperCasePGMIsReadByStbAndWrittenAsPGM) {
  // stb reads binary PGM itself; the library's reader only takes ".pgm".
  const std::string path = tmpName(".PGM");
  // The samples start at 1 because the literal becomes a std::string from a char pointer, which
  // would end at a zero byte.
  writeText(path, "P5\n2 2\n255\n\x01\x02\x03\x04");
  const GrayImage img = LoadImageFile(path, false);
  ASSERT_TRUE(img.mBuffer);
  EXPECT_EQ(img.at(1, 1)[0], 4);
  // A comment after the size line is fine for stb, not for the own reader.
  const std::string late = tmpName(".PGM");
  writeText(late, "P5\n2 2\n# late\n255\n\x01\x02\x03\x04");
  EXPECT_TRUE(LoadImageFile(late, false).mBuffer);
  // The own reader takes the comment for the maximum-value line and the
  // samples start at "255\n".
  const std::string lower = tmpName(".pgm");
  writeText(lower, "P5\n2 2\n# late\n255\n\x01\x02\x03\x04");
  const GrayImage shifted = LoadImageFile(lower, false);
  ASSERT_TRUE(shifted.mBuffer);
  // The four samples are '2', '5', '5' and '\n'. The bytes 1 to 4 come after them and are ignored
  // like any other extra bytes.
  EXPECT_EQ(shifted.at(0, 0)[0], '2');
  EXPECT_EQ(shifted.at(1, 1)[0], '\n');

  const std::string out = tmpName(".PGM");
  // If the flip were applied, the samples would come out as 3, 4, 1, 2.
  ASSERT_TRUE(SaveGrayImageFile(img, out, true, 80));  // PGM ignores the flip
  const std::string expected = "P5\n2 2\n255\n\x01\x02\x03\x04";
  EXPECT_EQ(readFile(out), Bytes(expected.begin(), expected.end()));
}

TEST(ImageIOTest, PGMViewIsWrittenThroughItsPitch) {
  std::mt19937 rng(5);
  const GrayImage parent = ZELKTest::randomGray(9, 7, rng);
  // The view covers columns 2 to 6 and rows 3 to 6 of a parent that is 9 wide. A writer that took
  // 20 bytes in a row from the view's start would pick up parent pixels to the right of the view.
  const GrayImage view = parent.subImage(2, 3, Size(5, 4));
  // Both ways to a PGM file are tried, the general grey writer that goes by the suffix and the
  // direct one.
  for (bool gray : {false, true}) {
    const std::string path = tmpName(".pgm");
    ASSERT_TRUE(gray ? SaveGrayImageFile(view, path, false, 80) : SavePGMFile(view, path));
    const Bytes bytes = readFile(path);
    const std::string header = "P5\n5 4\n255\n";
    // The size is asserted first, as it keeps the indexes in the loop below inside the vector.
    ASSERT_EQ(bytes.size(), header.size() + 20);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(bytes[header.size() + y * 5 + x], view.at(x, y)[0]);
  }
}

// ---- PNG decoding of files built here --------------------------------------------

TEST(ImageIOTest, HandMadePNGDecodesByteForByte) {
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(seed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, 255);
  const Size sizes[] = {Size(1, 1), Size(5, 3), Size(13, 7), Size(200, 120)};  // the last needs two stored blocks
  for (const Size& s : sizes) {
    Bytes rgb(s.width * s.height * 3);
    for (auto& b : rgb) b = static_cast<unsigned char>(d(rng));
    const std::string path = tmpName(".png");
    writeFile(path, encodePng(s.width, s.height, 2, rgb));
    const RGBImage img = loadImageRGB(path);
    ASSERT_TRUE(img.mBuffer) << s.width << "x" << s.height;
    ASSERT_EQ(img.mWidth, static_cast<int>(s.width));
    ASSERT_EQ(img.mHeight, static_cast<int>(s.height));
    // bytes() is read as one run of width * height * 3 bytes below, which holds the picture only
    // if there are no gaps between rows.
    ASSERT_TRUE(img.isContiguous());
    EXPECT_EQ(Bytes(img.bytes(), img.bytes() + rgb.size()), rgb);

    Bytes grey(s.width * s.height);
    for (auto& b : grey) b = static_cast<unsigned char>(d(rng));
    const std::string gpath = tmpName(".png");
    writeFile(gpath, encodePng(s.width, s.height, 0, grey));
    const GrayImage g = LoadImageFile(gpath, false);
    ASSERT_TRUE(g.mBuffer);
    EXPECT_EQ(Bytes(g.bytes(), g.bytes() + grey.size()), grey);
    // Read as RGB, a grey picture has equal channels.
    const RGBImage g3 = loadImageRGB(gpath);
    ASSERT_TRUE(g3.mBuffer);
    for (std::size_t i = 0; i < grey.size(); ++i) {
      ASSERT_EQ(g3.bytes()[3 * i], grey[i]);
      ASSERT_EQ(g3.bytes()[3 * i + 2], grey[i]);
    }
  }
}

TEST(ImageIOTest, FlipOfGreyLoadDoesNotLeakIntoRGBLoad) {
  // The rows are 1 2, 3 4 and 5 6, so a flipped load starts with 5 and has 2 at the end of its
  // last row.
  const Bytes grey = {1, 2, 3, 4, 5, 6};  // 2 x 3
  const std::string path = tmpName(".png");
  writeFile(path, encodePng(2, 3, 0, grey));
  const GrayImage flipped = LoadImageFile(path, true);
  ASSERT_TRUE(flipped.mBuffer);
  EXPECT_EQ(flipped.at(0, 0)[0], 5);
  EXPECT_EQ(flipped.at(1, 2)[0], 2);
  // stb keeps the vertical flip as a setting that outlasts a call. This load takes no flip
  // argument, so a setting left on by the load before would put 5 at (0, 0).
  const RGBImage rgb = loadImageRGB(path);
  ASSERT_TRUE(rgb.mBuffer);
  EXPECT_EQ(rgb.at(0, 0)[0], 1);
  EXPECT_EQ(rgb.at(1, 2)[0], 6);
  // The last stb load before the PGM part asks for no flip, and the check below builds on that.
  // Keep this order.
  EXPECT_EQ(LoadImageFile(path, false).at(0, 0)[0], 1);
  // A ".pgm" load leaves the decoder's setting alone: the next stb load that
  // does not set it itself still sees "off".
  const std::string pgm = tmpName(".pgm");
  writeText(pgm, "P5\n1 1\n255\nx");
  ASSERT_TRUE(LoadImageFile(pgm, true).mBuffer);
  // loadImageGray has no flip parameter, which is what makes a changed setting visible here.
  const GrayImage after = loadImageGray(path);
  ASSERT_TRUE(after.mBuffer);
  EXPECT_EQ(after.at(0, 0)[0], 1);
}

// ---- writers -----------------------------------------------------------------------

TEST(ImageIOTest, PNGRoundTripAndViewThroughPitch) {
  const unsigned seed = ZELKTest::testSeed();
  SCOPED_TRACE(seed);
  std::mt19937 rng(seed);
  const RGBImage parent = ZELKTest::randomRGB(11, 9, rng);
  const RGBImage view = parent.subImage(3, 2, Size(7, 6));
  for (const char* suffix : {".png", ".PNG"}) {
    const std::string whole = tmpName(suffix);
    ASSERT_TRUE(SaveImageFile(parent, whole, false, 80));
    expectSamePixels(parent, loadImageRGB(whole));
    const std::string part = tmpName(suffix);
    ASSERT_TRUE(SaveImageFile(view, part, false, 80));
    expectSamePixels(view.clone(), loadImageRGB(part));
  }
  // The encoder's flip with a view: rows turned, still read through the pitch.
  const std::string flipped = tmpName(".png");
  ASSERT_TRUE(SaveImageFile(view, flipped, true, 80));
  const RGBImage f = loadImageRGB(flipped);
  ASSERT_TRUE(f.mBuffer);
  ASSERT_EQ(f.mHeight, view.mHeight);
  // Row y of the file is row 5 - y of the view, which has six rows.
  for (int y = 0; y < view.mHeight; ++y)
    for (int x = 0; x < view.mWidth; ++x) ASSERT_EQ(f.at(x, y), view.at(x, view.mHeight - 1 - y)) << x << "," << y;
  const GrayImage gparent = ZELKTest::randomGray(10, 8, rng);
  // The view starts at buffer index 11 and its pitch is 10. Reading 7 full pitches from there
  // would end at 81, past the 80 pixels of the parent, so the last row has to be read by its
  // width.
  const GrayImage gview = gparent.subImage(1, 1, Size(9, 7));  // ends at the buffer's end
  const std::string gpath = tmpName(".png");
  ASSERT_TRUE(SaveGrayImageFile(gview, gpath, false, 80));
  const GrayImage back = LoadImageFile(gpath, false);
  ASSERT_TRUE(back.mBuffer);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(back.at(x, y)[0], gview.at(x, y)[0]);
}

TEST(ImageIOTest, BMPOfViewHoldsExactlyTheViewsPixels) {
  std::mt19937 rng(3);
  const RGBImage parent = ZELKTest::randomRGB(10, 6, rng);
  const RGBImage view = parent.subImage(4, 1, Size(5, 5));  // width 5: rows need padding
  for (const char* suffix : {".bmp", ".BMP"}) {
    const std::string path = tmpName(suffix);
    ASSERT_TRUE(SaveImageFile(view, path, false, 80));
    // The file is checked with the reader in this file, so an error shared by the library's writer
    // and loader could not hide.
    expectSamePixels(view.clone(), decodeBmp24(readFile(path)));
  }
  // The encoder's flip turns the rows.
  const std::string flipped = tmpName(".bmp");
  ASSERT_TRUE(SaveImageFile(view, flipped, true, 80));
  const RGBImage f = decodeBmp24(readFile(flipped));
  ASSERT_TRUE(f.mBuffer);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(f.at(x, y), view.at(x, 4 - y));
}

TEST(ImageIOTest, JPEGOfViewHoldsTheViewsPixels) {
  // The parent is pure green and the view gets one other colour, so pixels taken from outside the
  // view would push the green channel far from 60. A uniform area changes little in JPEG, which
  // allows the narrow tolerance of 6.
  RGBImage parent = RGBImage::createFilled(Size(40, 40), RGBPixel{0, 255, 0});
  RGBImage view = parent.subImage(8, 8, Size(16, 24));
  view.fill(RGBPixel{200, 60, 40});
  for (const char* suffix : {".jpg", ".JPG"}) {
    const std::string path = tmpName(suffix);
    ASSERT_TRUE(SaveImageFile(view, path, false, 95));
    const RGBImage back = loadImageRGB(path);
    ASSERT_TRUE(back.mBuffer);
    ASSERT_EQ(back.mWidth, 16);
    ASSERT_EQ(back.mHeight, 24);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 16; ++x) {
        EXPECT_NEAR(back.at(x, y)[0], 200, 6);
        EXPECT_NEAR(back.at(x, y)[1], 60, 6);
        EXPECT_NEAR(back.at(x, y)[2], 40, 6);
      }
  }
  GrayImage g = GrayImage::createFilled(Size(20, 20), GrayPixel{30});
  GrayImage gv = g.subImage(4, 4, Size(16, 16));
  gv.fill(GrayPixel{180});
  const std::string gpath = tmpName(".jpg");
  ASSERT_TRUE(SaveGrayImageFile(gv, gpath, false, 95));
  const GrayImage gback = LoadImageFile(gpath, false);
  ASSERT_EQ(gback.mWidth, 16);
  // Walks the raw buffer, which works because a loaded picture is expected to own just its own
  // pixels.
  for (const auto& p : *gback.mBuffer) EXPECT_NEAR(p[0], 180, 4);
}

// The quality reaches the encoder: a noisy picture shrinks a lot at a low one.
TEST(ImageIOTest, JPEGQualityIsHandedToTheEncoder) {
  std::mt19937 rng(21);
  // Random pixels are hard to compress, so the quality has a strong effect on the size. If it were
  // ignored, both files would have the same size and the comparison below would fail.
  const RGBImage img = ZELKTest::randomRGB(48, 32, rng);
  const std::string low = tmpName(".jpg");
  const std::string high = tmpName(".jpg");
  ASSERT_TRUE(SaveImageFile(img, low, false, 10));
  ASSERT_TRUE(SaveImageFile(img, high, false, 95));
  EXPECT_LT(readFile(low).size() * 2, readFile(high).size());
}

TEST(ImageIOTest, RefusedNamesAndEmptyImages) {
  std::mt19937 rng(1);
  const RGBImage rgb = ZELKTest::randomRGB(4, 4, rng);
  const GrayImage grey = ZELKTest::randomGray(4, 4, rng);
  // Suffixes are accepted in all lower or all upper case, so mixed case is refused, as are ".jpeg"
  // and a name without a suffix.
  const char* refused[] = {".jpeg", ".Png", ".pNG", ".Bmp", ".tga", ".gif", ""};
  for (const char* suffix : refused) {
    const std::string path = tmpName(suffix);
    EXPECT_FALSE(SaveImageFile(rgb, path, false, 80)) << suffix;
    EXPECT_FALSE(SaveGrayImageFile(grey, path, false, 80)) << suffix;
    // The refusal must come before the file is opened, or an empty file would be left behind.
    EXPECT_FALSE(fs::exists(path)) << suffix;
  }
  // These names are shorter than a four-character suffix, so looking at the last four characters
  // without checking the length would start before the name.
  EXPECT_FALSE(SaveImageFile(rgb, "ab", false, 80));
  EXPECT_FALSE(SaveGrayImageFile(grey, "ab", false, 80));
  EXPECT_FALSE(SaveGrayImageFile(grey, "png", false, 80));
  EXPECT_FALSE(fs::exists("ab"));
  // RGB pictures have no PGM writer.
  const std::string rgbPgm = tmpName(".pgm");
  EXPECT_FALSE(SaveImageFile(rgb, rgbPgm, false, 80));
  EXPECT_FALSE(fs::exists(rgbPgm));

  // Empty images give false and leave an existing file alone.
  RGBImage flat;
  // flat and gflat own a buffer but have no pixels, while the default-constructed images below
  // have no buffer at all. The writers must refuse both kinds.
  ASSERT_TRUE(flat.create(Size(0, 3)));
  GrayImage gflat;
  ASSERT_TRUE(gflat.create(Size(3, 0)));
  for (const char* suffix : {".png", ".bmp", ".jpg", ".pgm"}) {
    const std::string path = tmpName(suffix);
    // The old content shows whether a writer opens, and so truncates, the file before it checks
    // the image.
    writeText(path, "keep me");
    EXPECT_FALSE(SaveImageFile(RGBImage(), path, false, 80));
    EXPECT_FALSE(SaveImageFile(flat, path, false, 80));
    EXPECT_FALSE(SaveGrayImageFile(GrayImage(), path, false, 80));
    EXPECT_FALSE(SaveGrayImageFile(gflat, path, false, 80));
    EXPECT_FALSE(SavePGMFile(gflat, path));
    const std::string kept = "keep me";
    EXPECT_EQ(readFile(path), Bytes(kept.begin(), kept.end())) << suffix;
  }
  // A directory that does not exist cannot be written.
  const std::string nowhere = (tmpDir() / "no-such-dir" / "x.pgm").string();
  EXPECT_FALSE(SavePGMFile(grey, nowhere));
  EXPECT_FALSE(SaveGrayImageFile(grey, (tmpDir() / "no-such-dir" / "x.png").string(), false, 80));
}

TEST(ImageIOTest, WidePathsAreConvertedToUTF8) {
  std::mt19937 rng(9);
  const GrayImage grey = ZELKTest::randomGray(6, 5, rng);
  // The three characters need two, three and four bytes in UTF-8, so each multi-byte length is
  // covered once.
  const std::wstring wide = fs::path(tmpDir()).wstring() + L"/Bild_\u00e4\u20ac\U0001F600.pgm";
  ASSERT_TRUE(SaveGrayImageFile(grey, wide, false, 80));
  const std::string utf8 = tmpDir().string() + "/Bild_\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80.pgm";
  EXPECT_TRUE(fs::exists(utf8));
  expectSamePixels(grey, LoadImageFile(wide, false));
  expectSamePixels(grey, LoadPGMFile(utf8));
  std::string narrow;
  // 0xD800 is a lone surrogate and 0x110000 lies one past the last code point, 0x10FFFF; neither
  // has a valid UTF-8 form.
  EXPECT_FALSE(narrowPath(std::wstring(1, static_cast<wchar_t>(0xD800)), narrow));
  EXPECT_FALSE(narrowPath(std::wstring(1, static_cast<wchar_t>(0x110000)), narrow));
  // A name that cannot be converted gives an empty image, just like a file that cannot be read.
  EXPECT_FALSE(LoadImageFile(std::wstring(L"x") + static_cast<wchar_t>(0xDC00) + L".pgm", false).mBuffer);
}

// ---- hostile and broken files ---------------------------------------------------------

TEST(ImageIOTest, BrokenAndHostileFilesGiveEmptyImages) {
  std::mt19937 rng(17);
  Bytes rgb(8 * 6 * 3);
  for (auto& b : rgb) b = static_cast<unsigned char>(rng());
  const Bytes goodPng = encodePng(8, 6, 2, rgb);
  // The intact file has to load first. Otherwise the damaged copies below could be refused for a
  // reason that has nothing to do with their damage.
  ASSERT_TRUE(loadImageRGB([&] {
                const std::string p = tmpName(".png");
                writeFile(p, goodPng);
                return p;
              }())
                  .mBuffer);

  // A PNG that declares a size far beyond what can be held, with valid CRCs.
  const Bytes hugePng = encodePngRaw(100000, 100000, 2, Bytes(64, 0));
  const Bytes bigPng = encodePngRaw(20000, 20000, 2, Bytes(64, 0));  // 1.2 GB decoded: above the cap
  // Byte 41 is the zlib header of the IDAT data, 43 the first block header,
  // 44 the low byte of the stored block's LEN.
  Bytes badZlib = goodPng;
  // The offset is 8 bytes of signature, 25 for the IHDR chunk (4 + 4 + 13 + 4) and 8 for the
  // length and type of IDAT, which makes 41. It shifts if encodePngRaw writes another chunk before
  // IDAT.
  badZlib[41] ^= 0x55;
  Bytes badType = goodPng;
  badType[43] = 0xFF;  // block type 3 does not exist
  Bytes badLen = goodPng;
  // The block holds 6 * (1 + 24) = 150 bytes, so LEN turns from 150 into 195 while the inverted
  // copy still belongs to 150.
  badLen[44] ^= 0x55;  // LEN no longer matches NLEN

  struct Case {
    const char* what;
    Bytes bytes;
    const char* suffix;
  };
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  // The cut at 60 bytes falls inside the image data, after a complete IHDR, so the decoder already
  // knows the size when the data runs out.
  const Case cases[] = {
      {"truncated PNG", Bytes(goodPng.begin(), goodPng.begin() + 60), ".png"},
      {"PNG signature only", Bytes(goodPng.begin(), goodPng.begin() + 8), ".png"},
      {"PNG with broken zlib header", badZlib, ".png"},
      {"PNG with invalid block type", badType, ".png"},
      {"PNG with broken stored block", badLen, ".png"},
      {"PNG declaring 100000 x 100000", hugePng, ".png"},
      {"PNG declaring 20000 x 20000", bigPng, ".png"},
      {"garbage", text("this is not a picture at all, just some text\n"), ".png"},
      {"empty file", Bytes(), ".jpg"},
      {"truncated JPEG", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0}, ".jpg"},
      {"PGM with negative size", text("P5\n-4 -4\n255\nxxxxxxxxxxxxxxxx"), ".pgm"},
      {"PGM with huge size", text("P5\n100000 100000\n255\nxx"), ".pgm"},
      {"PGM with huge size read by stb", text("P5\n100000 100000\n255\nxx"), ".PGM"},
  };
  for (const Case& c : cases) {
    // Each file goes through all four loaders whatever its suffix. LoadPGMFile therefore also
    // meets PNG and JPEG bytes and has to refuse them by content.
    const std::string path = tmpName(c.suffix);
    writeFile(path, c.bytes);
    EXPECT_FALSE(loadImageRGB(path).mBuffer) << c.what;
    EXPECT_FALSE(loadImageGray(path).mBuffer) << c.what;
    EXPECT_FALSE(LoadImageFile(path, false).mBuffer) << c.what;
    EXPECT_FALSE(LoadPGMFile(path).mBuffer) << c.what;
  }

  // A directory, a missing file and an empty name.
  const std::string dir = (tmpDir() / "adir.png").string();
  // The directories carry picture suffixes so that the suffix check lets them through and the
  // failure has to come from opening or reading. On Linux a directory can be opened for reading,
  // and the error appears at the first read.
  fs::create_directories(dir);
  const std::string dirPgm = (tmpDir() / "adir.pgm").string();
  fs::create_directories(dirPgm);
  const std::string missing = (tmpDir() / "missing.png").string();
  for (const std::string& path : {dir, dirPgm, missing, (tmpDir() / "missing.pgm").string(), std::string()}) {
    EXPECT_FALSE(loadImageRGB(path).mBuffer) << path;
    EXPECT_FALSE(loadImageGray(path).mBuffer) << path;
    EXPECT_FALSE(LoadImageFile(path, false).mBuffer) << path;
    EXPECT_FALSE(LoadPGMFile(path).mBuffer) << path;
  }
  // Writing onto a directory fails without throwing.
  const GrayImage grey = GrayImage::createFilled(Size(2, 2), GrayPixel{1});
  EXPECT_FALSE(SavePGMFile(grey, dirPgm));
  EXPECT_FALSE(SaveGrayImageFile(grey, dir, false, 80));
}

}  // namespace
}  // namespace ZELKVision
