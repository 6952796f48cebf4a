// A decoded picture as a PNG or BMP file in memory: 4 bits a pixel, the 8
// colours as palette, the pixel aspect in the file's resolution. PNG data is
// compressed in one call by libdeflate, faster than zlib and into smaller
// files (bench/README.md).
#pragma once

#include <cstdint>
#include <vector>

#include "trv/trv.h"

struct libdeflate_compressor;

enum OutputFormat { FormatPng, FormatBmp };

// 72 pixels per inch across; down, divided by the picture's line scale.
constexpr uint32_t MetreDensity = 2834;

// One per thread: the compressor and the buffers it reuses from picture to picture.
struct PictureWriter {
  libdeflate_compressor *compressor;
  std::vector<uint8_t> scanlines;   // PNG's rows, each behind its filter byte
  std::vector<uint8_t> compressed;
};

// false when memory runs out.
bool OpenPictureWriter(PictureWriter *writer);
void ClosePictureWriter(PictureWriter *writer);

// The whole file; `squarePixels` doubles each line of a 200-line picture.
// false when memory runs out.
bool EncodePicture(PictureWriter *writer, const trv_picture *picture, OutputFormat format, bool squarePixels,
                   std::vector<uint8_t> *file);
