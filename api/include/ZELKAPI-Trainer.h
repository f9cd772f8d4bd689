/*
 * ZELKAPI-Trainer: image-target and QR-code-target trainer, plain C interface.
 *
 * All state lives in one trainer object inside the library.  Call the functions
 * from one thread at a time; each runs to completion on the calling thread.
 * Every outcome is reported as a status text through the callback registered
 * with registerStatusMessageCallback(); the callback runs synchronously on the
 * calling thread, and its text is valid only during the call.  Texts begin
 * with "SUCCESS: ", "ERROR: " or "WARNING: " (a few begin with "Error: ", and
 * the two target-name format texts have no prefix).
 *
 * Booleans are one byte: 0 is false, 1 is true.  Text arguments are
 * NUL-terminated narrow strings; a null pointer is refused with false and an
 * "ERROR: " text.  No function lets an exception or crash out: an unexpected
 * internal failure answers false (or -1.0 for the score) with an "ERROR: " text.
 */
#ifndef ZELKAPI_TRAINER_H
#define ZELKAPI_TRAINER_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(ZELK_TRAINER_BUILDING)
#    define ZELK_TRAINER_API __declspec(dllexport)
#  else
#    define ZELK_TRAINER_API __declspec(dllimport)
#  endif
#else
#  define ZELK_TRAINER_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One-byte boolean of the interface. */
typedef uint8_t ZELKBool;

/* The host's status receiver: one NUL-terminated text, owned by the library. */
typedef void (*StatusMessageCallback)(const char* message);

/* Registers the status receiver.  A null callback is ignored, so a registered
 * callback can be replaced but not removed.  Survives reset(). */
ZELK_TRAINER_API void registerStatusMessageCallback(StatusMessageCallback callback);

/* Replaces the trainer object by a fresh one: defaults, no name, nothing
 * loaded, trained or generated.  The callback stays registered. */
ZELK_TRAINER_API void reset(void);

/* Loads a picture file (PNG, JPEG, BMP, binary PGM, ...) as 8-bit RGB.
 * Texts: "SUCCESS: image loaded", "ERROR: image file does not exist",
 * "ERROR: image could not be loaded".  A path that exists but does not
 * decode leaves no picture loaded. */
ZELK_TRAINER_API ZELKBool loadImage(const char* imagePath);

/* True when a picture is loaded; otherwise false with
 * "ERROR: No image data to retrieve". */
ZELK_TRAINER_API ZELKBool isImageLoaded(void);

/* Sets the target name: 1 to 37 characters of [a-zA-Z0-9-_].
 * Texts: "ERROR: empty name", "The provided name is to long. Maximum length
 * is 38", "The provided name does not match the expected format: [a-zA-Z0-9-_]+",
 * "SUCCESS: Target name set to <name>". */
ZELK_TRAINER_API ZELKBool setTargetName(const char* name);

/* Sets the printed width and height of the picture in metres.  False with
 * "Error: physical image dimensions do not fit" when either is 0 or below;
 * no text on success. */
ZELK_TRAINER_API ZELKBool setImageSizePhysical(float width, float height);

/* Trains the loaded picture under the current name.
 * Texts: "ERROR: no target name set", "ERROR: no image path set",
 * "ERROR: empty image", "SUCCESS: image trained",
 * "ERROR: image could not be trained". */
ZELK_TRAINER_API ZELKBool trainImage(void);

/* True when the last training succeeded (cleared by loadImage). */
ZELK_TRAINER_API ZELKBool isImageTrained(void);

/* Trackability score of the last successful training, 0 to 1 (0 before any);
 * -1.0 when the library holds no trainer object. */
ZELK_TRAINER_API float getImageTargetScore(void);

/* Writes the folder <directory>/TRACK_<name> of the last trained image target.
 * Texts: "ERROR: no target name set", "ERROR: image not trained yet",
 * "ERROR: directory does not exist", "SUCCESS: Trainer data saved",
 * "ERROR: Could not save trainer data".  A failed save leaves files of an
 * earlier save whole. */
ZELK_TRAINER_API ZELKBool saveImage(const char* directory);

/* True when <directory>/<name> is an existing directory.
 * Texts: "ERROR: given path is empty", "ERROR: no target name set". */
ZELK_TRAINER_API ZELKBool targetFilesExist(const char* directory);

/* Writes the picture's (heatMap 0) or the heat-map's (heatMap 1) width and
 * height, 0 and 0 when there is none (after "ERROR: No image data to retrieve"
 * or "ERROR: No heat-map to retrieve"); true unless an output is null. */
ZELK_TRAINER_API ZELKBool getImageDimensions(ZELKBool heatMap, uint32_t* width, uint32_t* height);

/* Copies the picture or the heat-map as RGB, rows top to bottom without gaps:
 * bufferSize must be exactly width * height * 3.  Texts: "ERROR: No image data
 * to retrieve" or "ERROR: No heat-map to retrieve", "ERROR: image empty",
 * "Error: buffer size issue".  Nothing is written on failure. */
ZELK_TRAINER_API ZELKBool getImage(uint8_t* buffer, int32_t bufferSize, ZELKBool heatMap);

/* Sets the printed side of the QR code in metres.  False with
 * "Error: physical qr code dimensions do not fit" when 0 or below. */
ZELK_TRAINER_API ZELKBool setQRCodeSizePhysical(float size);

/* Sets the QR image side in pixels, 25 to 3750, rounded down to a multiple of
 * 25.  Texts: "ERROR: minimum size of QR code is 25", "ERROR: maximum size of
 * QR code is 3750", "WARNING: QR code size got reset to: <n>",
 * "SUCCESS: QR code pixel size set".  Clears isQRCodeGenerated(). */
ZELK_TRAINER_API ZELKBool setQRCodeSizeToGenerate(uint32_t pixels);

/* Encodes the target name as a version-2 QR code image.  Texts:
 * "ERROR: no target name set", "ERROR: QR code size not set",
 * "ERROR: Failed to generate QR Code target data",
 * "ERROR: Failed to generate QR Code target image"; no text on success. */
ZELK_TRAINER_API ZELKBool generateQRCode(void);

/* True after a successful generateQRCode (cleared by setQRCodeSizeToGenerate). */
ZELK_TRAINER_API ZELKBool isQRCodeGenerated(void);

/* Writes the QR image's width and height (0 and 0 with "ERROR: No QRCode
 * image data to retrieve" when there is none); true unless an output is null. */
ZELK_TRAINER_API ZELKBool getQRCodeImageDimensions(uint32_t* width, uint32_t* height);

/* Copies the QR image as RGB; bufferSize must be exactly width * height * 3.
 * A wrong size answers false without a text. */
ZELK_TRAINER_API ZELKBool getQRCodeImage(uint8_t* buffer, int32_t bufferSize);

/* Writes the folder <directory>/TRACK_<name> of the generated QR code.
 * Texts: "ERROR: no target name set", "ERROR: QR code not generated yet",
 * "ERROR: directory does not exist", "SUCCESS: QR code saved",
 * "ERROR: QR code could not be saved". */
ZELK_TRAINER_API ZELKBool saveQRCode(const char* directory);

#ifdef __cplusplus
}
#endif

#endif /* ZELKAPI_TRAINER_H */
