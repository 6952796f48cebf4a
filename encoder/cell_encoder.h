// Encoding a picture of the eight digital colours as a cell stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/cell_stream_format.h"

// One colour number (0 to 7) per pixel, row-major, line 0 at the top: the
// caller's pixels, read where they are.
struct IndexedPicture {
  int32_t height;         // 200 or 400
  const uint8_t *pixels;  // pixelCount colour numbers
  size_t pixelCount;      // PictureWidth * height
};

// What an encoding came to, for a report on it.
struct EncodeFigures {
  size_t streamBytes;
  size_t allFillBytes;   // the same picture written as fill patterns only
  int32_t groupCount;
  int32_t groupedCells;  // cells painted by groups rather than by fill patterns
};

// Writes the cell stream whose decoding gives back exactly `picture`, and
// the figures unless `figures` is null. false (and nothing written) when the
// height is not 200 or 400, the pixel count does not match it, or a pixel is
// above 7.
bool EncodeCellStream(const IndexedPicture *picture, std::vector<uint8_t> *stream, EncodeFigures *figures);

// The size of the plain encoding of a picture of `height` lines: every cell
// its own fill pattern (a 400-line picture needs one group to set the height).
size_t AllFillStreamBytes(int32_t height);
