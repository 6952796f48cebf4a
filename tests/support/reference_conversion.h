// The plane-to-DIB conversion done the plain way, one pixel at a time, as the
// yardstick for the table-driven ConvertPlanesToDib: same arguments, same
// result, byte for byte. Header-only so that tests and benchmarks share it.
#pragma once

#include <cstdint>

#include "dib/dib_image.h"

inline int32_t ConvertPlanesToDibPerPixel(DibImage *image, const uint8_t *colourTable, int32_t width,
                                          int32_t height, const BitPlane *weight1, const BitPlane *weight2,
                                          const BitPlane *weight4, const BitPlane *weight8) {
  if (CreateDib(image, width, height, 4, colourTable == nullptr ? PaletteDigital : PaletteNone) == 0) return 0;
  if (colourTable != nullptr) {
    RGBQUAD *table = reinterpret_cast<RGBQUAD *>(image->header + 1);
    int32_t count = weight8 != nullptr ? 16 : 8;
    for (int32_t i = 0; i < count; ++i) {
      table[i].rgbBlue = colourTable[4 * i];
      table[i].rgbGreen = colourTable[4 * i + 1];
      table[i].rgbRed = colourTable[4 * i + 2];
      table[i].rgbReserved = 0;
    }
  }
  for (int32_t line = 0; line < height; ++line) {
    for (int32_t pixel = 0; pixel < width; ++pixel) {
      int32_t index = line * PlaneLineBytes + pixel / 8;
      uint8_t mask = static_cast<uint8_t>(1 << (7 - pixel % 8));
      int32_t colour = 0;
      if (weight1->bytes[index] & mask) colour += 1;
      if (weight2->bytes[index] & mask) colour += 2;
      if (weight4->bytes[index] & mask) colour += 4;
      if (weight8 != nullptr && (weight8->bytes[index] & mask)) colour += 8;
      int32_t row = image->header->biHeight - 1 - line;
      uint8_t *target = image->bits + row * image->rowStride + pixel / 2;
      if (pixel % 2 == 0)
        *target = static_cast<uint8_t>(colour << 4 | (*target & 0x0F));
      else
        *target = static_cast<uint8_t>(colour | (*target & 0xF0));
    }
  }
  return -1;
}
