// Picture files: binary PGM ("P5") read and written by the library itself,
// every other format decoded by stb_image and encoded by stb_image_write.
#pragma once

#include <cstdint>
#include <string>

#include "Image/Image.h"

namespace ZELKVision {

// The largest decoded picture a reader accepts, in bytes of the requested
// channels (width * height * channels, 1 GiB).  The declared size of a file is
// read before anything is decoded or allocated, so a header that claims a huge
// picture is refused at once instead of triggering a multi-gigabyte allocation.
constexpr std::uint64_t kMaxDecodedImageBytes = std::uint64_t(1) << 30;

// Every reader returns an empty image and every writer false on failure; none
// throws.  The format is chosen from the last four characters of the file
// name, compared exactly (case-sensitively):
//   reading (LoadImageFile): ".pgm" -> own PGM reader, anything else -> stb_image;
//   writing: ".png"/".PNG" PNG, ".bmp"/".BMP" BMP, ".jpg"/".JPG" JPEG,
//            ".pgm"/".PGM" PGM (grey images only), anything else refused.
//
// Wide paths are converted to the narrow (UTF-8) form first; that narrow name
// is what the suffix test sees and what is opened.  The narrow overloads take
// the name as it stands (std::filesystem::path converts to them implicitly).

// Decodes any stb-readable picture as 8-bit RGB (rows top first).  The
// decoder's vertical flip is switched off for this load.
RGBImage loadImageRGB(const std::string& path);

// Decodes any stb-readable picture as 8-bit grey with whatever vertical-flip
// setting of the decoder is in force.
GrayImage loadImageGray(const std::string& path);

// ".pgm" names go to LoadPGMFile (flip unused); any other name sets the
// decoder's vertical flip to `flip` (a process-wide setting that stays) and is
// decoded by loadImageGray.
GrayImage LoadImageFile(const std::wstring& path, bool flip = false);
GrayImage LoadImageFile(const std::string& path, bool flip = false);

// Binary PGM: magic line "P5", optional "#" comment lines, a size line
// (width by strtol base 0, height decimal), a maximum-value line (ignored),
// then exactly width * height one-byte samples.  Header lines are at most 254
// characters.  Negative sizes, sizes beyond kMaxDecodedImageBytes and files
// too short for the declared samples are refused before allocating.
GrayImage LoadPGMFile(const std::wstring& path);
GrayImage LoadPGMFile(const std::string& path);

// Writes an RGB picture.  `flip` sets the encoder's process-wide vertical flip
// (set even when the name is refused).  `jpegQuality` is used by JPEG only.
// A view is written through its row pitch in every format.  An empty image
// gives false without touching the file.
bool SaveImageFile(const RGBImage& image, const std::wstring& path, bool flip = false, std::int32_t jpegQuality = 80);
bool SaveImageFile(const RGBImage& image, const std::string& path, bool flip = false, std::int32_t jpegQuality = 80);

// The same for a grey picture; also accepts ".pgm"/".PGM" (written by
// SavePGMFile, without flip).
bool SaveGrayImageFile(const GrayImage& image, const std::wstring& path, bool flip = false,
                       std::int32_t jpegQuality = 80);
bool SaveGrayImageFile(const GrayImage& image, const std::string& path, bool flip = false,
                       std::int32_t jpegQuality = 80);

// Writes "P5\n<width> <height>\n255\n" and the samples, row 0 first.
bool SavePGMFile(const GrayImage& image, const std::wstring& path);
bool SavePGMFile(const GrayImage& image, const std::string& path);

// Converts a wide path to its narrow UTF-8 form; false for a wide string that
// holds no valid code points (an unpaired surrogate, a value above U+10FFFF).
bool narrowPath(const std::wstring& wide, std::string& narrow);

}  // namespace ZELKVision
