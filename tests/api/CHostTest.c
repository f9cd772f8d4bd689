/*
 * A host's view of the library: only the public header and the shared
 * library.  Checks the texts and their order as the callback receives them.
 * argv[1] is a scratch directory.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "ZELKAPI-Trainer.h"

#define MAX_TEXTS 64
static char gTexts[MAX_TEXTS][256];
static int gCount = 0;
static int gOtherCount = 0;
static int gFailures = 0;

static void collect(const char* message) {
  if (gCount < MAX_TEXTS) {
    strncpy(gTexts[gCount], message, sizeof gTexts[0] - 1);
    gTexts[gCount][sizeof gTexts[0] - 1] = '\0';
  }
  ++gCount;
}

static void other(const char* message) {
  (void)message;
  ++gOtherCount;
}

static void clearTexts(void) { gCount = 0; }

#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++gFailures;                                                    \
    }                                                                 \
  } while (0)

static void expectTexts(const char* const* expected, int n, int line) {
  int i;
  if (gCount != n) {
    fprintf(stderr, "line %d: expected %d texts, got %d\n", line, n, gCount);
    for (i = 0; i < gCount && i < MAX_TEXTS; ++i) fprintf(stderr, "  got: %s\n", gTexts[i]);
    ++gFailures;
    return;
  }
  for (i = 0; i < n; ++i) {
    if (strcmp(gTexts[i], expected[i]) != 0) {
      fprintf(stderr, "line %d: text %d is \"%s\", expected \"%s\"\n", line, i, gTexts[i], expected[i]);
      ++gFailures;
    }
  }
}
#define EXPECT_TEXTS(...)                                                       \
  do {                                                                          \
    const char* const expected_[] = {__VA_ARGS__};                              \
    expectTexts(expected_, (int)(sizeof expected_ / sizeof expected_[0]), __LINE__); \
  } while (0)

int main(int argc, char** argv) {
  const char* scratch = argc > 1 ? argv[1] : "chost-scratch";
  uint32_t w = 7, h = 7;
  uint8_t* pixels;
  char folder[1024];

  /* Texts sent before any callback is registered are dropped; the call works. */
  CHECK(setTargetName("early") == 1);
  registerStatusMessageCallback(collect);
  CHECK(gCount == 0);

  /* The one-byte boolean is exactly 0 or 1. */
  clearTexts();
  CHECK(setTargetName("") == 0);
  EXPECT_TEXTS("ERROR: empty name");

  clearTexts();
  CHECK(setTargetName("has blank") == 0);
  EXPECT_TEXTS("The provided name does not match the expected format: [a-zA-Z0-9-_]+");

  clearTexts();
  CHECK(setTargetName("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL") == 0); /* 38 characters */
  EXPECT_TEXTS("The provided name is to long. Maximum length is 38");

  /* A warning, then the success text, in that order. */
  clearTexts();
  CHECK(setQRCodeSizeToGenerate(260) == 1);
  EXPECT_TEXTS("WARNING: QR code size got reset to: 250", "SUCCESS: QR code pixel size set");

  /* Null callbacks are ignored: the collector stays registered. */
  registerStatusMessageCallback(NULL);
  clearTexts();
  CHECK(setImageSizePhysical(0.0f, 1.0f) == 0);
  EXPECT_TEXTS("Error: physical image dimensions do not fit");

  /* A null text pointer is refused, never read. */
  clearTexts();
  CHECK(loadImage(NULL) == 0);
  CHECK(setTargetName(NULL) == 0);
  CHECK(saveImage(NULL) == 0);
  CHECK(saveQRCode(NULL) == 0);
  CHECK(targetFilesExist(NULL) == 0);
  CHECK(gCount == 5);
  CHECK(gCount > 0 && strncmp(gTexts[0], "ERROR: ", 7) == 0);
  CHECK(getImage(NULL, 10, 0) == 0);
  CHECK(getQRCodeImage(NULL, 10) == 0);
  CHECK(getImageDimensions(0, NULL, &h) == 0);
  CHECK(getQRCodeImageDimensions(&w, NULL) == 0);

  /* The QR road: 260 pixels give a 250 x 250 picture. */
  clearTexts();
  CHECK(setTargetName("HostQR") == 1);
  EXPECT_TEXTS("SUCCESS: Target name set to HostQR");
  clearTexts();
  CHECK(generateQRCode() == 1);
  CHECK(gCount == 0);
  CHECK(isQRCodeGenerated() == 1);
  CHECK(getQRCodeImageDimensions(&w, &h) == 1);
  CHECK(w == 250 && h == 250);
  pixels = (uint8_t*)malloc((size_t)w * h * 3);
  CHECK(pixels != NULL);
  if (pixels != NULL) {
    clearTexts();
    CHECK(getQRCodeImage(pixels, (int32_t)(w * h * 3 - 1)) == 0);
    CHECK(gCount == 0); /* a wrong size has no text of its own */
    CHECK(getQRCodeImage(pixels, (int32_t)(w * h * 3)) == 1);
    /* The top-left module is the dark corner of a finder pattern. */
    CHECK(pixels[0] == 0 && pixels[1] == 0 && pixels[2] == 0);
    free(pixels);
  }
  mkdir(scratch, 0755);
  clearTexts();
  CHECK(saveQRCode(scratch) == 1);
  EXPECT_TEXTS("SUCCESS: QR code saved");
  snprintf(folder, sizeof folder, "%s/TRACK_HostQR/TRACK_QRCODE_TARGET_IMG.png", scratch);
  {
    FILE* f = fopen(folder, "rb");
    CHECK(f != NULL);
    if (f != NULL) fclose(f);
  }

  /* reset: a fresh object, the callback stays. */
  reset();
  clearTexts();
  CHECK(isImageLoaded() == 0);
  EXPECT_TEXTS("ERROR: No image data to retrieve");
  CHECK(isImageTrained() == 0);
  CHECK(isQRCodeGenerated() == 0);
  CHECK(getImageTargetScore() == 0.0f);
  clearTexts();
  CHECK(trainImage() == 0);
  EXPECT_TEXTS("ERROR: no target name set");

  /* getImage without a picture sends two texts. */
  {
    uint8_t byte = 0xAB;
    clearTexts();
    CHECK(getImage(&byte, 1, 0) == 0);
    EXPECT_TEXTS("ERROR: No image data to retrieve", "ERROR: image empty");
    CHECK(byte == 0xAB);
  }
  clearTexts();
  CHECK(getImageDimensions(1, &w, &h) == 1);
  CHECK(w == 0 && h == 0);
  EXPECT_TEXTS("ERROR: No heat-map to retrieve");

  /* A callback can be replaced by another one. */
  registerStatusMessageCallback(other);
  clearTexts();
  CHECK(setTargetName("") == 0);
  CHECK(gCount == 0 && gOtherCount == 1);

  if (gFailures != 0) {
    fprintf(stderr, "%d checks failed\n", gFailures);
    return 1;
  }
  printf("C host checks passed\n");
  return 0;
}
