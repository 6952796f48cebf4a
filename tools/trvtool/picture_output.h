// A decoded picture as a PNG or BMP file in memory: 4 bits a pixel, the 8
// colours as palette, the pixel aspect in the file's resolution. PNG files
// come from the writer the web viewer shares (png/palette_png.h), so that
// both give the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "png/palette_png.h"
#include "trv/trv.h"

enum OutputFormat { FormatPng, FormatBmp };

// 72 pixels per inch across; down, divided by the picture's line scale.
constexpr uint32_t MetreDensity = PngMetreDensity;

// One per thread: the PNG writer's work memory, reused from picture to picture.
struct PictureWriter {
  PalettePngWork *png;
};

// false when memory runs out.
bool OpenPictureWriter(PictureWriter *writer);
void ClosePictureWriter(PictureWriter *writer);

// The whole file: a 200-line picture with each line twice, as a viewer shows
// it, or with `exactPixels` as its 200 lines, the file's resolution saying
// that they are twice as tall as wide. false when memory runs out.
bool EncodePicture(PictureWriter *writer, const trv_picture *picture, OutputFormat format, bool exactPixels,
                   std::vector<uint8_t> *file);
