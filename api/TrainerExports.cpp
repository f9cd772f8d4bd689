// The 20 exported C functions.  Each is a thin forwarder to the one
// TargetTrainer: it checks its pointers, copies its text argument, calls one
// operation and hands back the result.  Nothing thrown below may cross the C
// boundary: every entry point ends in a catch-all.
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "ObjectTracker/Target/TargetFileNames.h"
#include "StatusMessage.h"
#include "TargetTrainer.h"
#include "ZELKAPI-Trainer.h"

using ZELKSDK::ImageBuffer;
using ZELKSDK::sendStatusMessage;
using ZELKSDK::TargetTrainer;

namespace {

// Sole shared state of the exports. It is filled when the library's statics are initialised,
// swapped by reset() and null again after unload. Every export that needs the trainer tests it
// first and answers kFalse, or -1.0f for the score, when it is null. No lock guards it.
ZELKSDK::TargetTrainer* gTargetTrainer = nullptr;

// Built by the static initialisers: first the target file-name pieces, then
// the trainer, so that unload destroys the trainer before the names.
struct TargetTrainerLifetime {
  // Runs during static initialisation, where an escaping exception would end the host process, so
  // a failure is caught and turned into a null pointer.
  TargetTrainerLifetime() noexcept {
    try {
      ZELKSDK::targetFileNames();
      gTargetTrainer = new TargetTrainer();
    } catch (...) {
      gTargetTrainer = nullptr;  // every export then answers its "no object" result
    }
  }
  ~TargetTrainerLifetime() {
    // The pointer is null when construction failed; delete then does nothing.
    delete gTargetTrainer;
    gTargetTrainer = nullptr;
  }
};
TargetTrainerLifetime gTargetTrainerLifetime;

constexpr ZELKBool kTrue = 1;
constexpr ZELKBool kFalse = 0;

// Yields exactly 0 or 1, the two values the C interface promises for its one-byte boolean.
ZELKBool toC(bool value) { return value ? kTrue : kFalse; }

// Runs one operation; an exception becomes the fallback result and a text.
template <typename Result, typename Operation>
Result guarded(Result fallback, Operation&& operation) noexcept {
  // Result is deduced from the fallback, so kFalse gives a ZELKBool and -1.0f a float, and the
  // operation's return value is converted to that type.
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so this handler must come first. The text is a
    // plain literal, with no concatenation while memory is short.
    sendStatusMessage("ERROR: out of memory");
  } catch (const std::exception& error) {
    // Joining the strings can itself throw. The sibling handlers do not cover an exception raised
    // inside a handler, and guarded is noexcept, so without this inner try the process would
    // terminate.
    try {
      sendStatusMessage(std::string("ERROR: unexpected failure: ") + error.what());
    } catch (...) {
      sendStatusMessage("ERROR: unexpected failure");
    }
  } catch (...) {
    sendStatusMessage("ERROR: unexpected failure");
  }
  return fallback;
}

// True means refused: the text has been sent and the caller must return its failure value without
// touching the pointer.
bool refuseNull(const void* pointer, const char* text) {
  if (pointer != nullptr) return false;
  sendStatusMessage(text);
  return true;
}

constexpr const char* kNullText = "ERROR: invalid argument: text pointer is null";
constexpr const char* kNullBuffer = "ERROR: invalid argument: buffer pointer is null";
constexpr const char* kNullOutput = "ERROR: invalid argument: output pointer is null";

// A text argument: refused when null, else copied into an owned string first.
template <typename Operation>
ZELKBool withText(const char* text, Operation&& operation) noexcept {
  // Tested before the pointer, so with no trainer even a null text is answered with a silent
  // false.
  if (gTargetTrainer == nullptr) return kFalse;
  if (refuseNull(text, kNullText)) return kFalse;
  // The copy is made inside the guarded lambda, so a failed allocation becomes a status text and
  // kFalse. The temporary string lives until the operation returns.
  return guarded(kFalse, [&] { return toC(operation(*gTargetTrainer, std::string(text))); });
}

template <typename Operation>
ZELKBool withTrainer(Operation&& operation) noexcept {
  if (gTargetTrainer == nullptr) return kFalse;
  return guarded(kFalse, [&] { return toC(operation(*gTargetTrainer)); });
}

// Returns true for a size of 0 x 0 as well, so the export's result says that the outputs were
// written, not that a picture exists. Both pointers must have been checked by the caller.
bool writeSize(const ZELKVision::Size& size, uint32_t* width, uint32_t* height) {
  *width = size.width;
  *height = size.height;
  return true;
}

// Copies when the buffer is exactly the picture's byte count; bufferSize is
// compared as a 64-bit value, so a negative size never matches.
bool copyOut(const ImageBuffer& image, uint8_t* buffer, int32_t bufferSize) {
  // A 640 x 480 RGB picture holds 921600 bytes: bufferSize 921600 passes, while 921599 and 1000000
  // are both refused before a byte is written.
  if (static_cast<int64_t>(image.mBytes.size()) != static_cast<int64_t>(bufferSize)) return false;
  // Both callers turn away an empty image first, so the copy does not run on an empty byte array.
  std::memcpy(buffer, image.mBytes.data(), image.mBytes.size());
  return true;
}

}  // namespace

extern "C" {

ZELK_TRAINER_API void registerStatusMessageCallback(StatusMessageCallback callback) {
  // Goes through a free function and not the trainer, so it works even while gTargetTrainer is
  // null.
  if (callback != nullptr) ZELKSDK::setStatusMessageCallback(callback);
}

ZELK_TRAINER_API void reset(void) {
  guarded(0, [] {
    // The new trainer is built before the old one is given up. If the constructor throws, guarded
    // reports it and the previous trainer stays in use with its state. When the pointer was null,
    // a successful call gives the library a trainer again.
    auto* fresh = new TargetTrainer();
    TargetTrainer* previous = gTargetTrainer;
    gTargetTrainer = fresh;
    delete previous;
    return 0;
  });
}

ZELK_TRAINER_API ZELKBool loadImage(const char* imagePath) {
  return withText(imagePath, [](TargetTrainer& t, const std::string& path) { return t.loadImage(path); });
}

ZELK_TRAINER_API ZELKBool isImageLoaded(void) {
  return withTrainer([](TargetTrainer& t) { return t.isImageLoaded(); });
}

ZELK_TRAINER_API ZELKBool setTargetName(const char* name) {
  return withText(name, [](TargetTrainer& t, const std::string& text) { return t.setTargetName(text); });
}

ZELK_TRAINER_API ZELKBool setImageSizePhysical(float width, float height) {
  return withTrainer([=](TargetTrainer& t) { return t.setImageSizePhysical(width, height); });
}

ZELK_TRAINER_API ZELKBool trainImage(void) {
  return withTrainer([](TargetTrainer& t) { return t.trainImage(); });
}

ZELK_TRAINER_API ZELKBool isImageTrained(void) {
  return withTrainer([](TargetTrainer& t) { return t.isImageTrained(); });
}

ZELK_TRAINER_API float getImageTargetScore(void) {
  // withTrainer can only return a ZELKBool, so the score calls guarded directly with its own
  // fallback. A missing trainer and an exception both give -1.0f.
  if (gTargetTrainer == nullptr) return -1.0f;
  return guarded(-1.0f, [] { return gTargetTrainer->imageTargetScore(); });
}

ZELK_TRAINER_API ZELKBool saveImage(const char* directory) {
  return withText(directory, [](TargetTrainer& t, const std::string& dir) { return t.saveImage(dir); });
}

ZELK_TRAINER_API ZELKBool targetFilesExist(const char* directory) {
  return withText(directory, [](TargetTrainer& t, const std::string& dir) { return t.targetFilesExist(dir); });
}

ZELK_TRAINER_API ZELKBool getImageDimensions(ZELKBool heatMap, uint32_t* width, uint32_t* height) {
  if (gTargetTrainer == nullptr) return kFalse;
  // The || stops at the first null pointer, so two null outputs still produce a single text.
  if (refuseNull(width, kNullOutput) || refuseNull(height, kNullOutput)) return kFalse;
  // Any non-zero heatMap selects the heat-map, not just 1.
  return withTrainer([=](TargetTrainer& t) { return writeSize(t.getImageSize(heatMap != 0), width, height); });
}

ZELK_TRAINER_API ZELKBool getImage(uint8_t* buffer, int32_t bufferSize, ZELKBool heatMap) {
  if (gTargetTrainer == nullptr) return kFalse;
  if (refuseNull(buffer, kNullBuffer)) return kFalse;
  return withTrainer([=](TargetTrainer& t) {
    const ImageBuffer image = heatMap != 0 ? t.getHeatmapBuffer() : t.getImageBuffer();
    // Must precede the size test: an empty picture with bufferSize 0 would otherwise compare
    // equal, 0 to 0, and be reported as a successful copy.
    if (image.isEmpty()) {
      sendStatusMessage("ERROR: image empty");
      return false;
    }
    if (!copyOut(image, buffer, bufferSize)) {
      sendStatusMessage("Error: buffer size issue");
      return false;
    }
    return true;
  });
}

ZELK_TRAINER_API ZELKBool setQRCodeSizePhysical(float size) {
  return withTrainer([=](TargetTrainer& t) { return t.setQRCodeSizePhysical(size); });
}

// The parameter is unsigned, so a host that passes -1 delivers 4294967295.
ZELK_TRAINER_API ZELKBool setQRCodeSizeToGenerate(uint32_t pixels) {
  return withTrainer([=](TargetTrainer& t) { return t.setQRCodeSizeToGenerate(pixels); });
}

ZELK_TRAINER_API ZELKBool generateQRCode(void) {
  return withTrainer([](TargetTrainer& t) { return t.generateQRCode(); });
}

ZELK_TRAINER_API ZELKBool isQRCodeGenerated(void) {
  return withTrainer([](TargetTrainer& t) { return t.isQRCodeGenerated(); });
}

ZELK_TRAINER_API ZELKBool getQRCodeImageDimensions(uint32_t* width, uint32_t* height) {
  if (gTargetTrainer == nullptr) return kFalse;
  if (refuseNull(width, kNullOutput) || refuseNull(height, kNullOutput)) return kFalse;
  return withTrainer([=](TargetTrainer& t) { return writeSize(t.getQRCodeImageSize(), width, height); });
}

ZELK_TRAINER_API ZELKBool getQRCodeImage(uint8_t* buffer, int32_t bufferSize) {
  if (gTargetTrainer == nullptr) return kFalse;
  if (refuseNull(buffer, kNullBuffer)) return kFalse;
  // A wrong size answers false without a text of its own.
  return withTrainer([=](TargetTrainer& t) {
    const ImageBuffer image = t.getQRCodeImageBuffer();
    // The && keeps copyOut from seeing an empty image, so bufferSize 0 cannot succeed when there
    // is no QR picture.
    return !image.isEmpty() && copyOut(image, buffer, bufferSize);
  });
}

ZELK_TRAINER_API ZELKBool saveQRCode(const char* directory) {
  return withText(directory, [](TargetTrainer& t, const std::string& dir) { return t.saveQRCode(dir); });
}

}  // extern "C"
