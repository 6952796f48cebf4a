// PNG files through libpng: reading any PNG as 8-bit RGB, writing RGB images
// and 4-bit palette images with their physical pixel size.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "encoder/cell_encoder.h"

// libpng reports errors by a jump; the message lands here first.
struct PngErrorState {
  char message[256];
};

struct PngReader {
  png_structp png;
  png_infop info;
  PngErrorState error;
  uint32_t width;
  uint32_t height;
  bool hasPhysical;  // a pHYs chunk in metres
  uint32_t xPerMetre;
  uint32_t yPerMetre;
  std::vector<png_bytep> rows;  // outlives the jump, so it is never skipped
};

// Reads the signature and the header. false with a reason when the file is no
// PNG or its header is damaged; the reader must be closed in either case.
bool OpenPngReader(PngReader *reader, FILE *file, std::string *reason);
// Reads the pixels, whatever the PNG's colour type and depth, as 8-bit RGB;
// alpha is dropped. The caller checks the size first: the pixels are kept whole.
bool ReadPngRgb(PngReader *reader, RgbImage *image, std::string *reason);
void ClosePngReader(PngReader *reader);

// A 4-bit palette image, rows top-down, left pixel in the high nibble.
struct PalettePng {
  int32_t width;
  int32_t height;
  int32_t rowBytes;
  std::vector<uint8_t> palette;  // RGB triples, at most 16
  std::vector<uint8_t> pixels;   // height * rowBytes
  uint32_t xPerMetre;
  uint32_t yPerMetre;
};

bool WritePalettePng(FILE *file, const PalettePng *image, std::string *reason);
bool WriteRgbPng(FILE *file, const RgbImage *image, std::string *reason);
