// One monochrome plane of the picture, painted by the decoder and read by
// its outputs: 80 bytes per line, line 0 at the top, the leftmost pixel of
// each byte in its most significant bit.
#pragma once

#include <cstdint>

enum : int32_t {
  PlaneLineBytes = 80,     // 640 pixels at one bit each
  BitPlaneBytes = 32768,   // room for 400 lines (32,000 bytes), rounded to a power of two
  BitPlaneMaxLines = BitPlaneBytes / PlaneLineBytes,  // 409 whole lines
};

struct BitPlane {
  uint8_t bytes[BitPlaneBytes];
};
