// PNG files through libpng: reading any PNG as 8-bit RGB with its alpha, and
// writing RGB images (trvtool's own palette PNGs are written elsewhere).
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "encoder/digital_colours.h"

// libpng reports errors by a jump; the message lands here first. Its first
// warning about the image itself (not about an ancillary chunk) is kept too.
struct PngErrorState {
  char message[256];
  char warning[256];  // empty while there is none
};

// Whether the 8-bit RGB read gives each pixel's colour exactly: a 16-bit
// colour sample is exact when it is an 8-bit level times 257 (0x0000,
// 0x0101, ... 0xFFFF); the others are rounded to the nearest.
struct PngPrecision {
  bool exact;
  PixelPosition firstInexact;  // raster order
  uint16_t inexactSample;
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
  PngPrecision precision;       // set by ReadPngRgb
  std::vector<png_bytep> rows;  // outlives the jump, so it is never skipped
};

// Reads the signature and the header. false with a reason when the file is no
// PNG or its header is damaged; the reader must be closed in either case.
bool OpenPngReader(PngReader *reader, FILE *file, std::string *reason);
// Reads the pixels, whatever the PNG's colour type and depth, as 8-bit RGB,
// and, when `alpha` is not null, one opacity byte per pixel (255 where the PNG
// has none; 255 only for a fully opaque one). The caller checks the size
// first: the pixels are kept whole. A palette index beyond the palette, or a
// warning of libpng's about the image data, fails the read as damage does.
bool ReadPngRgb(PngReader *reader, RgbImage *image, std::vector<uint8_t> *alpha, std::string *reason);
void ClosePngReader(PngReader *reader);

// With `alpha` (one byte per pixel) an RGBA PNG, else RGB.
bool WriteRgbPng(FILE *file, const RgbImage *image, const std::vector<uint8_t> *alpha, std::string *reason);
