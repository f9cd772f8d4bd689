#include "Image/ImageIO.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

#include "Common/Log.h"

namespace ZELKVision {

namespace {

// Header lines longer than this are read errors (a 255-byte line buffer).
constexpr std::size_t kMaxPgmLine = 254;

bool hasSuffix(const std::string& name, const char* suffix) {
  // Exactly the last four characters; shorter names match nothing.
  return name.size() >= 4 && name.compare(name.size() - 4, 4, suffix) == 0;
}

bool decodedSizeFits(std::int64_t width, std::int64_t height, std::int64_t channels) {
  if (width < 0 || height < 0 || channels <= 0) return false;
  if (width > kMaxImagePixels || height > kMaxImagePixels) return false;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > static_cast<std::uint64_t>(kMaxImagePixels)) return false;
  return pixels * static_cast<std::uint64_t>(channels) <= kMaxDecodedImageBytes;
}

// Frees stb's pixel array on every path out of the loader.
struct StbPixels {
  stbi_uc* p = nullptr;
  ~StbPixels() {
    if (p) stbi_image_free(p);
  }
};

struct FileCloser {
  std::FILE* f = nullptr;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

template <typename P>
Image<P> loadWithStb(const std::string& name, int channels) {
  try {
    FileCloser file;
    file.f = std::fopen(name.c_str(), "rb");
    struct stat st {};
    // A directory opens fine with fopen on Linux; refuse anything that is not a
    // regular file before the decoder reads from it.
    if (!file.f || fstat(fileno(file.f), &st) != 0 || !S_ISREG(st.st_mode)) {
      ZELK_LOG_VISION("Error loading image from {}.", name);
      return Image<P>();
    }
    int w = 0;
    int h = 0;
    int inFile = 0;
    // stb "decodes" some malformed headers (a PGM with a sign in its size) as
    // a 0 x 0 picture; that is a bad file, not a picture.
    if (!stbi_info_from_file(file.f, &w, &h, &inFile) || w <= 0 || h <= 0 || !decodedSizeFits(w, h, channels)) {
      ZELK_LOG_VISION("Error loading image from {}.", name);
      return Image<P>();
    }
    StbPixels pixels;
    int dw = 0;
    int dh = 0;
    pixels.p = stbi_load_from_file(file.f, &dw, &dh, &inFile, channels);
    if (!pixels.p || dw != w || dh != h) {
      ZELK_LOG_VISION("Error loading image from {}.", name);
      return Image<P>();
    }
    Image<P> image;
    if (!image.create(Size(static_cast<std::uint32_t>(dw), static_cast<std::uint32_t>(dh)))) {
      ZELK_LOG_VISION("Error loading image from {}.", name);
      return Image<P>();
    }
    const std::size_t bytes = static_cast<std::size_t>(image.mHeight) * image.mRowBytes;
    if (bytes > 0) std::memcpy(image.bytes(), pixels.p, bytes);
    return image;
  } catch (...) {
    ZELK_LOG_VISION("Error loading image from {}.", name);
    return Image<P>();
  }
}

// Reads one header line the way a getline into a 255-byte buffer does: the
// line feed ends the line and is consumed; 255 characters without one, or the
// end of the file, is a failure.
bool readPgmLine(std::istream& in, std::string& line) {
  line.clear();
  for (;;) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) return false;
    if (c == '\n') return true;
    if (line.size() == kMaxPgmLine) return false;
    line.push_back(static_cast<char>(c));
  }
}

// Width as strtol with base 0 reads it, height as decimal from where the width
// stopped.  Values outside 0 ... 2^31 - 1 (and atoi's undefined overflow) are
// refused.
bool parsePgmSize(const std::string& line, long& width, long& height) {
  const char* s = line.c_str();
  char* end = nullptr;
  errno = 0;
  width = std::strtol(s, &end, 0);
  if (errno == ERANGE) return false;
  errno = 0;
  height = std::strtol(end, nullptr, 10);
  if (errno == ERANGE) return false;
  return width >= 0 && height >= 0 && width <= kMaxImagePixels && height <= kMaxImagePixels;
}

GrayImage loadPgm(const std::string& name) {
  try {
    std::ifstream in(name, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
      ZELK_LOG_VISION("Cannot open a file {}", name);
      return GrayImage();
    }
    std::string line;
    bool ok = readPgmLine(in, line);
    if (line.size() < 2 || line[0] != 'P' || line[1] != '5') {
      ZELK_LOG_VISION("The file is not PGM, {}", name);
      return GrayImage();
    }
    ok = ok && readPgmLine(in, line);
    while (ok && !line.empty() && line[0] == '#') ok = readPgmLine(in, line);
    long width = 0;
    long height = 0;
    ok = ok && parsePgmSize(line, width, height);
    std::string maxLine;
    ok = ok && readPgmLine(in, maxLine);
    if (ok) (void)std::atoi(maxLine.c_str());  // parsed and dropped: samples are always one byte
    ok = ok && decodedSizeFits(width, height, 1);
    if (!ok) {
      ZELK_LOG_VISION("Cannot read a file {}", name);
      return GrayImage();
    }
    const std::uint64_t need = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // A file too short for its declared samples would fail the read below
    // anyway; finding that out first avoids allocating for a lying header.
    const std::streampos here = in.tellg();
    if (here != std::streampos(-1)) {
      in.seekg(0, std::ios::end);
      const std::streampos endPos = in.tellg();
      in.seekg(here);
      if (endPos != std::streampos(-1) && static_cast<std::uint64_t>(endPos - here) < need) {
        ZELK_LOG_VISION("Cannot read a file {}", name);
        return GrayImage();
      }
    }
    GrayImage image;
    if (!image.create(Size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)))) {
      ZELK_LOG_VISION("Cannot read a file {}", name);
      return GrayImage();
    }
    if (need > 0) in.read(reinterpret_cast<char*>(image.bytes()), static_cast<std::streamsize>(need));
    if (!in.good()) {
      ZELK_LOG_VISION("Cannot read a file {}", name);
      return GrayImage();
    }
    return image;
  } catch (...) {
    ZELK_LOG_VISION("Cannot read a file {}", name);
    return GrayImage();
  }
}

bool savePgm(const GrayImage& image, const std::string& name) {
  if (image.isEmpty()) return false;
  try {
    std::ofstream out(name, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
      ZELK_LOG_VISION("Cannot create a file {}", name);
      return false;
    }
    out << "P5" << std::endl << image.mWidth << ' ' << image.mHeight << std::endl << "255" << std::endl;
    // Row by row through the pitch, so a view writes exactly its own pixels.
    for (std::int32_t y = 0; y < image.mHeight && out; ++y) {
      out.write(reinterpret_cast<const char*>(image.row(y)), image.mWidth);
    }
    if (!out) {
      ZELK_LOG_VISION("Cannot create a file {}", name);
      return false;
    }
    out.close();  // a failing close does not change the result
    return true;
  } catch (...) {
    ZELK_LOG_VISION("Cannot create a file {}", name);
    return false;
  }
}

// The stb encoders for BMP and JPEG take the pixels as one run; a view is
// first copied into a contiguous image row by row through its pitch.
template <typename P>
bool saveWithStb(const Image<P>& image, const std::string& name, std::int32_t jpegQuality, bool& matched) {
  const int comp = static_cast<int>(Image<P>::kChannels);
  matched = true;
  if (hasSuffix(name, ".png") || hasSuffix(name, ".PNG")) {
    return stbi_write_png(name.c_str(), image.mWidth, image.mHeight, comp, image.mData,
                          static_cast<int>(image.mRowBytes)) == 1;
  }
  const bool bmp = hasSuffix(name, ".bmp") || hasSuffix(name, ".BMP");
  const bool jpg = !bmp && (hasSuffix(name, ".jpg") || hasSuffix(name, ".JPG"));
  if (!bmp && !jpg) {
    matched = false;
    return false;
  }
  Image<P> packed = image.isContiguous() ? image : image.clone();
  if (packed.isEmpty()) return false;
  if (bmp) return stbi_write_bmp(name.c_str(), packed.mWidth, packed.mHeight, comp, packed.mData) == 1;
  return stbi_write_jpg(name.c_str(), packed.mWidth, packed.mHeight, comp, packed.mData, jpegQuality) == 1;
}

}  // namespace

bool narrowPath(const std::wstring& wide, std::string& narrow) {
  narrow.clear();
  try {
    narrow.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
      std::uint32_t cp = static_cast<std::uint32_t>(wide[i]);
      if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
        const std::uint32_t lo = static_cast<std::uint32_t>(wide[i + 1]);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          ++i;
        }
      }
      if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        narrow.clear();
        return false;
      }
      if (cp < 0x80) {
        narrow.push_back(static_cast<char>(cp));
      } else if (cp < 0x800) {
        narrow.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else if (cp < 0x10000) {
        narrow.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        narrow.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        narrow.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        narrow.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        narrow.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      }
    }
    return true;
  } catch (...) {
    narrow.clear();
    return false;
  }
}

RGBImage loadImageRGB(const std::string& path) {
  // A flip left on by an earlier grey load must not turn the host's picture.
  stbi_set_flip_vertically_on_load(0);
  return loadWithStb<RGBPixel>(path, 3);
}

GrayImage loadImageGray(const std::string& path) { return loadWithStb<GrayPixel>(path, 1); }

GrayImage LoadImageFile(const std::string& path, bool flip) {
  if (hasSuffix(path, ".pgm")) return loadPgm(path);
  stbi_set_flip_vertically_on_load(flip ? 1 : 0);
  return loadImageGray(path);
}

GrayImage LoadImageFile(const std::wstring& path, bool flip) {
  std::string name;
  if (!narrowPath(path, name)) {
    ZELK_LOG_VISION("Error loading image from {}.", name);
    return GrayImage();
  }
  return LoadImageFile(name, flip);
}

GrayImage LoadPGMFile(const std::string& path) { return loadPgm(path); }

GrayImage LoadPGMFile(const std::wstring& path) {
  std::string name;
  if (!narrowPath(path, name)) {
    ZELK_LOG_VISION("Cannot open a file {}", name);
    return GrayImage();
  }
  return loadPgm(name);
}

bool SaveImageFile(const RGBImage& image, const std::string& path, bool flip, std::int32_t jpegQuality) {
  if (image.isEmpty()) return false;
  stbi_flip_vertically_on_write(flip ? 1 : 0);
  try {
    bool matched = false;
    const bool ok = saveWithStb(image, path, jpegQuality, matched);
    if (!matched) ZELK_LOG_VISION("It is not supported image type. {}", path);
    return ok;
  } catch (...) {
    return false;
  }
}

bool SaveImageFile(const RGBImage& image, const std::wstring& path, bool flip, std::int32_t jpegQuality) {
  if (image.isEmpty()) return false;
  std::string name;
  if (!narrowPath(path, name)) {
    stbi_flip_vertically_on_write(flip ? 1 : 0);
    ZELK_LOG_VISION("Cannot create a file {}", name);
    return false;
  }
  return SaveImageFile(image, name, flip, jpegQuality);
}

bool SaveGrayImageFile(const GrayImage& image, const std::string& path, bool flip, std::int32_t jpegQuality) {
  if (image.isEmpty()) return false;
  stbi_flip_vertically_on_write(flip ? 1 : 0);
  try {
    bool matched = false;
    const bool ok = saveWithStb(image, path, jpegQuality, matched);
    if (matched) return ok;
    if (hasSuffix(path, ".pgm") || hasSuffix(path, ".PGM")) return savePgm(image, path);
    ZELK_LOG_VISION("It is not supported image type. {}", path);
    return false;
  } catch (...) {
    return false;
  }
}

bool SaveGrayImageFile(const GrayImage& image, const std::wstring& path, bool flip, std::int32_t jpegQuality) {
  if (image.isEmpty()) return false;
  std::string name;
  if (!narrowPath(path, name)) {
    stbi_flip_vertically_on_write(flip ? 1 : 0);
    ZELK_LOG_VISION("Cannot create a file {}", name);
    return false;
  }
  return SaveGrayImageFile(image, name, flip, jpegQuality);
}

bool SavePGMFile(const GrayImage& image, const std::string& path) { return savePgm(image, path); }

bool SavePGMFile(const GrayImage& image, const std::wstring& path) {
  if (image.isEmpty()) return false;
  std::string name;
  if (!narrowPath(path, name)) {
    ZELK_LOG_VISION("Cannot create a file {}", name);
    return false;
  }
  return savePgm(image, name);
}

}  // namespace ZELKVision
