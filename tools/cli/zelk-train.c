/*
 * zelk-train: command-line host of the ZELKAPI-Trainer library.  Uses only the
 * public C header and the shared library, as any host application would.
 *
 *   zelk-train IMAGE NAME WIDTH_M HEIGHT_M OUTDIR
 *   zelk-train --qr NAME PIXELS SIZE_M OUTDIR
 *   zelk-train IMAGE NAME WIDTH_M HEIGHT_M OUTDIR --qr QRNAME PIXELS SIZE_M
 *
 * The first form trains IMAGE as the target NAME of WIDTH_M x HEIGHT_M metres
 * and writes OUTDIR/TRACK_NAME; the second generates the QR-code target NAME
 * with a side of PIXELS pixels and SIZE_M metres and writes OUTDIR/TRACK_NAME.
 * Every status text is printed as it arrives.  The exit status is 0 when every
 * operation succeeded, 1 when one answered false, 2 on a usage error.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "ZELKAPI-Trainer.h"

static void printStatus(const char* message) { printf("  %s\n", message); }

static int step(const char* what, ZELKBool ok) {
  printf("%s: %s\n", what, ok ? "ok" : "failed");
  return ok ? 0 : 1;
}

static int usage(void) {
  fprintf(stderr,
          "usage: zelk-train IMAGE NAME WIDTH_M HEIGHT_M OUTDIR [--qr QRNAME PIXELS SIZE_M]\n"
          "       zelk-train --qr NAME PIXELS SIZE_M OUTDIR\n");
  return 2;
}

static int parseFloat(const char* text, float* value) {
  char* end = NULL;
  errno = 0;
  *value = strtof(text, &end);
  return errno == 0 && end != text && *end == '\0';
}

static int parseUnsigned(const char* text, uint32_t* value) {
  char* end = NULL;
  unsigned long parsed;
  errno = 0;
  parsed = strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed > 0xFFFFFFFFul || text[0] == '-') return 0;
  *value = (uint32_t)parsed;
  return 1;
}

static int makeDirectory(const char* path) {
  if (mkdir(path, 0755) == 0 || errno == EEXIST) return 0;
  fprintf(stderr, "zelk-train: cannot create %s: %s\n", path, strerror(errno));
  return 1;
}

static int trainTarget(const char* image, const char* name, float width, float height, const char* outDir) {
  int failures = 0;
  uint32_t w = 0, h = 0;
  failures += step("loadImage", loadImage(image));
  failures += step("setTargetName", setTargetName(name));
  failures += step("setImageSizePhysical", setImageSizePhysical(width, height));
  if (failures != 0) return failures;
  failures += step("trainImage", trainImage());
  printf("trackability score: %.4f\n", (double)getImageTargetScore());
  if (getImageDimensions(1, &w, &h)) printf("heat-map: %u x %u\n", (unsigned)w, (unsigned)h);
  if (failures == 0) failures += step("saveImage", saveImage(outDir));
  return failures;
}

static int generateTarget(const char* name, uint32_t pixels, float size, const char* outDir) {
  int failures = 0;
  uint32_t w = 0, h = 0;
  failures += step("setTargetName", setTargetName(name));
  failures += step("setQRCodeSizeToGenerate", setQRCodeSizeToGenerate(pixels));
  failures += step("setQRCodeSizePhysical", setQRCodeSizePhysical(size));
  if (failures != 0) return failures;
  failures += step("generateQRCode", generateQRCode());
  if (getQRCodeImageDimensions(&w, &h)) printf("QR image: %u x %u\n", (unsigned)w, (unsigned)h);
  if (failures == 0) failures += step("saveQRCode", saveQRCode(outDir));
  return failures;
}

int main(int argc, char** argv) {
  int failures = 0;
  registerStatusMessageCallback(printStatus);

  if (argc == 6 && strcmp(argv[1], "--qr") == 0) {
    uint32_t pixels;
    float size;
    if (!parseUnsigned(argv[3], &pixels) || !parseFloat(argv[4], &size)) return usage();
    if (makeDirectory(argv[5]) != 0) return 1;
    failures = generateTarget(argv[2], pixels, size, argv[5]);
  } else if (argc == 6 || (argc == 10 && strcmp(argv[6], "--qr") == 0)) {
    float width, height;
    if (!parseFloat(argv[3], &width) || !parseFloat(argv[4], &height)) return usage();
    if (makeDirectory(argv[5]) != 0) return 1;
    failures = trainTarget(argv[1], argv[2], width, height, argv[5]);
    if (argc == 10) {
      uint32_t pixels;
      float size;
      if (!parseUnsigned(argv[8], &pixels) || !parseFloat(argv[9], &size)) return usage();
      failures += generateTarget(argv[7], pixels, size, argv[5]);
    }
  } else {
    return usage();
  }
  printf("%s\n", failures == 0 ? "done" : "finished with failures");
  return failures == 0 ? 0 : 1;
}
