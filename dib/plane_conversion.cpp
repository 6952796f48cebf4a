// Packs three or four bit planes into a 4-bit DIB: two pixels per byte, the
// left one in the high nibble, the planes' top line in the DIB's last row.
#include <cstdint>
#include <cstring>

#include "decoder/plane_merge.h"
#include "dib/dib_image.h"

namespace {

constexpr int32_t ConvertedDepth = 4;                        // two pixels per DIB byte
constexpr int32_t PixelsPerPlaneByte = 8;                    // one bit per pixel
constexpr int32_t PlaneLinePixels = PlaneLineBytes * PixelsPerPlaneByte;  // 640: the planes' full width
constexpr int32_t SpreadBytes = 4;                           // 8 pixels at 4 bits each
constexpr int32_t ThreePlaneColours = 8;                     // colour numbers 0..7
constexpr int32_t FourPlaneColours = 16;                     // colour numbers 0..15
constexpr int32_t SuppliedEntryBytes = 4;                    // blue, green, red, unused

// Entry v of table k is the DIB bytes of plane byte v in the plane of weight
// 2^k: byte m (bits 8m..8m+7) holds pixels 2m and 2m+1, pixel 2m's bit at bit
// 4 + k, pixel 2m+1's at bit k. The planes' entries OR-ed give the 8 pixels.
// The targets without vector merges (PlaneMergeIsVectorized) use them.
struct SpreadTables {
  uint32_t byWeight[4][256];
};

constexpr SpreadTables MakeSpreadTables() {
  SpreadTables tables{};
  for (int32_t weightBit = 0; weightBit < 4; ++weightBit) {
    for (int32_t value = 0; value < 256; ++value) {
      uint32_t word = 0;
      for (int32_t pixel = 0; pixel < PixelsPerPlaneByte; ++pixel) {
        if ((value & (0x80 >> pixel)) == 0) continue;
        word |= uint32_t{1} << (8 * (pixel / 2) + ((pixel % 2) == 0 ? 4 : 0) + weightBit);
      }
      tables.byWeight[weightBit][value] = word;
    }
  }
  return tables;
}

constexpr SpreadTables Spread = MakeSpreadTables();

// The DIB bytes of the 8 pixels at plane byte `index`. The plane count is
// fixed per picture, so it is a template argument rather than a test per
// byte.
template <bool WithWeight8>
inline uint32_t SpreadPlaneBytes(const PlaneLines &lines, int32_t index) {
  uint32_t word = Spread.byWeight[0][lines.weight1[index]] | Spread.byWeight[1][lines.weight2[index]] |
                  Spread.byWeight[2][lines.weight4[index]];
  if (WithWeight8) word |= Spread.byWeight[3][lines.weight8[index]];
  return word;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a spread word is stored lowest byte first");

// The DIB bytes of all 640 pixels of a line: merged where the compiler makes
// vector code of the merges, else looked up.
template <bool WithWeight8>
void PackLine(const PlaneLines &lines, uint8_t *packed) {
  if constexpr (PlaneMergeIsVectorized) {
    MergePlaneLine<WithWeight8>(lines, packed);
  } else {
    const PlaneLines own = lines;
    for (int32_t i = 0; i < PlaneLineBytes; ++i) {
      // One 32-bit store: four byte stores are merged into one at -O2 but
      // not at -O3.
      uint32_t word = SpreadPlaneBytes<WithWeight8>(own, i);
      std::memcpy(packed + i * SpreadBytes, &word, sizeof word);
    }
  }
}

// Writes the pixel bytes of one line; the rest of the row keeps its zeros.
// A narrower line is packed whole (a plane line is always 80 bytes) and only
// its own pixels copied; an odd width's last low nibble stays 0.
template <bool WithWeight8>
void ConvertLine(const PlaneLines &lines, int32_t width, uint8_t *row) {
  if (width == PlaneLinePixels) {
    PackLine<WithWeight8>(lines, row);
    return;
  }
  uint8_t packed[MergedLineBytes];
  PackLine<WithWeight8>(lines, packed);
  std::memcpy(row, packed, static_cast<size_t>(width / 2));
  if (width % 2 != 0) row[width / 2] = packed[width / 2] & 0xF0;
}

// Copies blue, green and red of `count` entries; the reserved byte stays 0.
void CopyColourTable(DibImage *image, const uint8_t *colourTable, int32_t count) {
  RGBQUAD *table = DibColourTable(image);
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
                        weight8 != nullptr ? weight8->bytes + offset : nullptr};
    uint8_t *row = image->bits + (height - 1 - line) * image->rowStride;
    if (weight8 != nullptr)
      ConvertLine<true>(lines, width, row);
    else
      ConvertLine<false>(lines, width, row);
  }
  return -1;
}
