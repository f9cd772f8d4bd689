/*
 * zelk-train: command-line host of the ZELKAPI-Trainer library.  Uses only the
 * public C header and the shared library, as any host application would.
 *
 *   zelk-train IMAGE NAME WIDTH_M HEIGHT_M OUTDIR
 *   zelk-train --qr NAME PIXELS SIZE_M OUTDIR
 *   zelk-train IMAGE NAME WIDTH_M HEIGHT_M OUTDIR --qr QRNAME PIXELS SIZE_M
 *
 * The first form trains IMAGE as the target NAME of WIDTH_M x HEIGHT_M metres
 * and writes OUTDIR/TRACK_NAME and, beside it, OUTDIR/TRACK_NAME-heatmap.png
 * (the training picture with the heat-map of its features); the second
 * generates the QR-code target NAME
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

/* ---- a minimal PNG writer (stored deflate blocks), so that the host needs
 * nothing but the library's public header ---------------------------------- */

static uint32_t crc32Update(uint32_t crc, const uint8_t* bytes, size_t count) {
  size_t i;
  int k;
  crc = ~crc;
  for (i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

static void put32(uint8_t* out, uint32_t value) {
  out[0] = (uint8_t)(value >> 24);
  out[1] = (uint8_t)(value >> 16);
  out[2] = (uint8_t)(value >> 8);
  out[3] = (uint8_t)value;
}

static int writeChunk(FILE* file, const char* type, const uint8_t* data, uint32_t length) {
  uint8_t head[8];
  uint8_t tail[4];
  uint32_t crc;
  put32(head, length);
  memcpy(head + 4, type, 4);
  crc = crc32Update(0, head + 4, 4);
  crc = crc32Update(crc, data, length);
  put32(tail, crc);
  return fwrite(head, 1, 8, file) == 8 && (length == 0 || fwrite(data, 1, length, file) == length) &&
         fwrite(tail, 1, 4, file) == 4;
}

/* Writes width x height RGB pixels (rows top to bottom, no gaps) as an 8-bit
 * RGB PNG.  Returns 1 on success. */
static int writePng(const char* path, const uint8_t* rgb, uint32_t width, uint32_t height) {
  const size_t rowBytes = (size_t)width * 3 + 1; /* filter byte + pixels */
  const size_t rawBytes = rowBytes * height;
  const size_t blocks = (rawBytes + 65534) / 65535;
  const size_t idatBytes = 2 + rawBytes + 5 * blocks + 4;
  uint8_t ihdr[13];
  uint8_t* idat;
  uint8_t* out;
  size_t done = 0, y;
  uint32_t a = 1, b = 0;
  FILE* file;
  int ok;
  if (width == 0 || height == 0 || idatBytes > 0xFFFFFFFFu) return 0;
  idat = (uint8_t*)malloc(idatBytes);
  if (idat == NULL) return 0;
  out = idat;
  *out++ = 0x78; /* zlib header: deflate, 32 KiB window, no dictionary */
  *out++ = 0x01;
  for (y = 0; y < height; ++y) {
    size_t x;
    for (x = 0; x < rowBytes; ++x) {
      const uint8_t value = x == 0 ? 0 : rgb[y * (size_t)width * 3 + x - 1];
      if (done % 65535 == 0) { /* a stored block header every 65535 bytes */
        const size_t left = rawBytes - done;
        const uint16_t length = (uint16_t)(left < 65535 ? left : 65535);
        *out++ = left <= 65535 ? 1 : 0;
        *out++ = (uint8_t)length;
        *out++ = (uint8_t)(length >> 8);
        *out++ = (uint8_t)~length;
        *out++ = (uint8_t)(~length >> 8);
      }
      *out++ = value;
      a = (a + value) % 65521u;
      b = (b + a) % 65521u;
      ++done;
    }
  }
  put32(out, (b << 16) | a);
  put32(ihdr, width);
  put32(ihdr + 4, height);
  ihdr[8] = 8;  /* bit depth */
  ihdr[9] = 2;  /* RGB */
  ihdr[10] = 0; /* deflate */
  ihdr[11] = 0; /* adaptive filtering */
  ihdr[12] = 0; /* no interlace */
  file = fopen(path, "wb");
  ok = file != NULL && fwrite("\x89PNG\r\n\x1a\n", 1, 8, file) == 8 && writeChunk(file, "IHDR", ihdr, 13) &&
       writeChunk(file, "IDAT", idat, (uint32_t)idatBytes) && writeChunk(file, "IEND", NULL, 0);
  if (file != NULL && fclose(file) != 0) ok = 0;
  free(idat);
  return ok;
}

/* Copies the heat-map out through the interface and writes it beside the
 * target folder.  A picture without features has no heat-map: nothing to
 * write, and no failure. */
static int saveHeatmap(const char* name, const char* outDir) {
  uint32_t w = 0, h = 0;
  uint8_t* pixels;
  char path[4096];
  int ok;
  if (!getImageDimensions(1, &w, &h)) return 0;
  if (w == 0 || h == 0) {
    printf("no heat-map: the picture has no features\n");
    return 1;
  }
  if ((uint64_t)w * h * 3 > 0x7FFFFFFFu) return 0;
  pixels = (uint8_t*)malloc((size_t)w * h * 3);
  if (pixels == NULL) return 0;
  ok = getImage(pixels, (int32_t)((size_t)w * h * 3), 1) &&
       snprintf(path, sizeof path, "%s/TRACK_%s-heatmap.png", outDir, name) < (int)sizeof path &&
       writePng(path, pixels, w, h);
  if (ok) printf("heat-map written to %s\n", path);
  free(pixels);
  return ok;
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
  if (failures == 0) failures += step("heat-map PNG", (ZELKBool)saveHeatmap(name, outDir));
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
