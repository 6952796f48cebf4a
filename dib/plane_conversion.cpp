// Packs three or four bit planes into a 4-bit DIB: two pixels per byte, the
// left one in the high nibble, the planes' top line in the DIB's last row.
#include <cstdint>

#include "dib/dib_image.h"

namespace {

constexpr int32_t ConvertedDepth = 4;                        // two pixels per DIB byte
constexpr int32_t PixelsPerPlaneByte = 8;                    // one bit per pixel
constexpr int32_t PlaneLinePixels = PlaneLineBytes * PixelsPerPlaneByte;  // 640: the planes' full width
constexpr int32_t SpreadBytes = 4;                           // 8 pixels at 4 bits each
constexpr int32_t ThreePlaneColours = 8;                     // colour numbers 0..7
constexpr int32_t FourPlaneColours = 16;                     // colour numbers 0..15
constexpr int32_t SuppliedEntryBytes = 4;                    // blue, green, red, unused

// Byte m of an entry (bits 8m..8m+7) is the DIB byte of pixels 2m and 2m+1 of
// the plane byte: pixel 2m's bit at bit 4, pixel 2m+1's at bit 0. Shifting an
// entry left by a plane's bit number (0..3) gives that plane's weight.
struct SpreadTable {
  uint32_t words[256];
};

constexpr SpreadTable MakeSpreadTable() {
  SpreadTable table{};
  for (int32_t value = 0; value < 256; ++value) {
    uint32_t word = 0;
    for (int32_t pixel = 0; pixel < PixelsPerPlaneByte; ++pixel) {
      if ((value & (0x80 >> pixel)) == 0) continue;
      word |= uint32_t{1} << (8 * (pixel / 2) + ((pixel % 2) == 0 ? 4 : 0));
    }
    table.words[value] = word;
  }
  return table;
}

constexpr SpreadTable Spread = MakeSpreadTable();

// Stands in for the weight-8 plane of a three-plane picture.
constexpr uint8_t NoPlaneLine[PlaneLineBytes] = {};

// One plane line of each weight.
struct PlaneLines {
  const uint8_t *weight1;
  const uint8_t *weight2;
  const uint8_t *weight4;
  const uint8_t *weight8;
};

// The DIB bytes of the 8 pixels at plane byte `index`; `keep` masks off
// pixels beyond the width.
inline uint32_t SpreadPlaneBytes(const PlaneLines &lines, int32_t index, uint8_t keep) {
  return Spread.words[lines.weight1[index] & keep] | Spread.words[lines.weight2[index] & keep] << 1 |
         Spread.words[lines.weight4[index] & keep] << 2 | Spread.words[lines.weight8[index] & keep] << 3;
}

// Byte by byte so that the order is the same on every machine; the compiler
// merges the four stores into one.
inline void StoreSpread(uint8_t *target, uint32_t word) {
  target[0] = static_cast<uint8_t>(word);
  target[1] = static_cast<uint8_t>(word >> 8);
  target[2] = static_cast<uint8_t>(word >> 16);
  target[3] = static_cast<uint8_t>(word >> 24);
}

// Writes the pixel bytes of one line; the rest of the row keeps its zeros.
void ConvertLine(const PlaneLines &lines, int32_t width, uint8_t *row) {
  int32_t wholeBytes = width / PixelsPerPlaneByte;
  for (int32_t i = 0; i < wholeBytes; ++i) StoreSpread(row + i * SpreadBytes, SpreadPlaneBytes(lines, i, 0xFF));
  int32_t restPixels = width % PixelsPerPlaneByte;
  if (restPixels == 0) return;
  uint32_t word = SpreadPlaneBytes(lines, wholeBytes, static_cast<uint8_t>(0xFF00 >> restPixels));
  uint8_t *target = row + wholeBytes * SpreadBytes;
  for (int32_t i = 0; i < (restPixels + 1) / 2; ++i) target[i] = static_cast<uint8_t>(word >> (8 * i));
}

// Copies blue, green and red of `count` entries; the reserved byte stays 0.
void CopyColourTable(DibImage *image, const uint8_t *colourTable, int32_t count) {
  RGBQUAD *table = reinterpret_cast<RGBQUAD *>(reinterpret_cast<uint8_t *>(image->header) + DibHeaderBytes);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t *source = colourTable + i * SuppliedEntryBytes;
    table[i] = RGBQUAD{source[0], source[1], source[2], 0};
  }
}

// Only requests within the planes are served: no plane byte beyond a line's
// 80 or beyond the buffer's whole lines is ever read.
bool IsWithinPlanes(int32_t width, int32_t height, const BitPlane *weight1, const BitPlane *weight2,
                    const BitPlane *weight4) {
  if (weight1 == nullptr || weight2 == nullptr || weight4 == nullptr) return false;
  return width <= PlaneLinePixels && height <= BitPlaneMaxLines;
}

}  // namespace

int32_t ConvertPlanesToDib(DibImage *image, const uint8_t *colourTable, int32_t width, int32_t height,
                           const BitPlane *weight1, const BitPlane *weight2, const BitPlane *weight4,
                           const BitPlane *weight8) {
  if (!IsWithinPlanes(width, height, weight1, weight2, weight4)) return 0;
  int32_t paletteKind = colourTable == nullptr ? PaletteDigital : PaletteNone;
  if (CreateDib(image, width, height, ConvertedDepth, paletteKind) == 0) return 0;
  if (colourTable != nullptr)
    CopyColourTable(image, colourTable, weight8 != nullptr ? FourPlaneColours : ThreePlaneColours);

  for (int32_t line = 0; line < height; ++line) {
    int32_t offset = line * PlaneLineBytes;
    PlaneLines lines = {weight1->bytes + offset, weight2->bytes + offset, weight4->bytes + offset,
                        weight8 != nullptr ? weight8->bytes + offset : NoPlaneLine};
    ConvertLine(lines, width, image->bits + (height - 1 - line) * image->rowStride);
  }
  return -1;
}
