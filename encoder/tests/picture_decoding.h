// Test helpers: a picture decoded through the library face, and the shape of
// a cell stream read by the grammar alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trv/trv.h"

struct DecodedPicture {
  trv_status status;
  int32_t height;
  std::vector<uint8_t> pixels;  // colour numbers, line 0 at the top
};

// trv_decode on an exact copy of the stream.
DecodedPicture DecodeStream(const std::vector<uint8_t> &stream);

// What the grammar finds in a stream; `problem` is empty when every entry is
// one the encoder may write.
struct StreamShape {
  std::string problem;
  size_t bytesRead;   // up to the last fill pattern
  int32_t groups;
  int32_t firstHeader;
  int32_t fillPatterns;
  int32_t rectangles;
  int32_t rowRuns;
  int32_t columnRuns;
  int32_t singleCells;
};

StreamShape ReadStreamShape(const std::vector<uint8_t> &stream);
