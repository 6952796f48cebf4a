// The DIB image block: two moveable, zero-filled global memory blocks (header
// with colour table and spare bytes; pixel rows), their locking, the header
// and the built-in palettes.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "dib/dib_image.h"

#include "decoder/cell_stream_format.h"

static_assert(sizeof(BITMAPINFOHEADER) == DibHeaderBytes, "the header is handed to the host byte for byte");
static_assert(sizeof(RGBQUAD) == 4, "colour-table entries are four bytes");

namespace {

constexpr UINT DibBlockFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;  // every unwritten byte reads 0
constexpr uint16_t DibPlaneCount = 1;                          // a DIB has one colour plane
constexpr uint8_t FullIntensity = 255;
constexpr int32_t RowAlignment = 4;  // DIB rows end on a 32-bit boundary
constexpr int32_t BitsPerByte = 8;
constexpr int32_t MaskTableBytes = 12;  // room for three 32-bit colour masks (depths 16 and 32)

// Depths whose colour table holds 2^depth RGBQUAD entries.
bool IsIndexedDepth(int32_t depth) { return depth == 1 || depth == 4 || depth == 8; }

// Whether the palette kind fits into the depth's colour table. The grey ramp
// always fills exactly the table of an indexed depth and writes nothing for
// the others; the eight digital colours need an indexed table of at least 8.
bool PaletteFits(int32_t depth, int32_t paletteKind) {
  if (paletteKind != PaletteDigital) return true;
  return DibColorTableBytes(depth) >= DigitalColourCount * static_cast<int32_t>(sizeof(RGBQUAD));
}

// The requests the system makes all pass; the others would give an empty or
// oversized bits block (a depth outside the table has stride 0), or a palette
// that overruns its table.
bool IsServedRequest(int32_t width, int32_t height, int32_t depth, int32_t paletteKind) {
  if (width <= 0 || height <= 0) return false;
  int32_t rowStride = DibRowStride(width, depth);
  if (rowStride == 0 || rowStride > std::numeric_limits<int32_t>::max() / height) return false;
  return PaletteFits(depth, paletteKind);
}

void WriteGreyRamp(RGBQUAD *table, int32_t depth) {
  int32_t count = 1 << depth;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t grey = static_cast<uint8_t>(FullIntensity * i / (count - 1));
    table[i] = RGBQUAD{grey, grey, grey, 0};
  }
}

// Entry i: the digital colour of colour number i, as the planes' weights make it.
void WriteDigitalPalette(RGBQUAD *table) {
  for (int32_t i = 0; i < DigitalColourCount; ++i) {
    DigitalRgb colour = DigitalColour(static_cast<uint8_t>(i));
    table[i] = RGBQUAD{colour.blue, colour.green, colour.red, 0};
  }
}

}  // namespace

int32_t DibRowStride(int32_t width, int32_t depth) {
  if (width < 0) return 0;
  int64_t pixels = width;
  int64_t rowBytes;
  switch (depth) {
    case 1: rowBytes = (pixels + BitsPerByte - 1) / BitsPerByte; break;
    case 4: rowBytes = (pixels + 1) / 2; break;
    case 8: rowBytes = pixels; break;
    case 16: rowBytes = pixels * 2; break;
    case 24: rowBytes = pixels * 3; break;
    case 32: rowBytes = pixels * 4; break;
    default: return 0;
  }
  int64_t stride = (rowBytes + RowAlignment - 1) / RowAlignment * RowAlignment;
  return stride > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(stride);
}

int32_t DibColorTableBytes(int32_t depth) {
  if (IsIndexedDepth(depth)) return static_cast<int32_t>(sizeof(RGBQUAD)) << depth;
  if (depth == 16 || depth == 32) return MaskTableBytes;
  return 0;
}

void LockDib(DibImage *image) {
  image->header = static_cast<BITMAPINFOHEADER *>(GlobalLock(image->infoHandle));
  image->bits = static_cast<uint8_t *>(GlobalLock(image->bitsHandle));
}

// Releases only the locks this record holds, so a record that never locked a
// block (or has none) leaves every lock count alone.
void UnlockDib(DibImage *image) {
  if (image->header != nullptr) GlobalUnlock(image->infoHandle);
  if (image->bits != nullptr) GlobalUnlock(image->bitsHandle);
  image->header = nullptr;
  image->bits = nullptr;
}

void FreeDib(DibImage *image) {
  UnlockDib(image);
  if (image->infoHandle != nullptr) GlobalFree(image->infoHandle);
  if (image->bitsHandle != nullptr) GlobalFree(image->bitsHandle);
  image->infoHandle = nullptr;
  image->bitsHandle = nullptr;
}

RGBQUAD *DibColourTable(const DibImage *image) {
  return reinterpret_cast<RGBQUAD *>(reinterpret_cast<uint8_t *>(image->header) + DibHeaderBytes);
}

void FillDibHeader(DibImage *image, int32_t width, int32_t height, int32_t depth, int32_t paletteKind) {
  BITMAPINFOHEADER *header = image->header;
  header->biSize = DibHeaderBytes;
  header->biWidth = width;
  header->biHeight = height;  // positive: rows are stored bottom-up
  header->biPlanes = DibPlaneCount;
  header->biBitCount = static_cast<uint16_t>(depth);
  header->biCompression = BI_RGB;
  header->biSizeImage = 0;
  header->biXPelsPerMeter = DibResolution;
  header->biYPelsPerMeter = DibResolution;
  header->biClrUsed = 0;
  header->biClrImportant = 0;

  if (!PaletteFits(depth, paletteKind)) return;
  if (paletteKind == PaletteGrey && IsIndexedDepth(depth)) WriteGreyRamp(DibColourTable(image), depth);
  if (paletteKind == PaletteDigital) WriteDigitalPalette(DibColourTable(image));
}

int32_t CreateDib(DibImage *image, int32_t width, int32_t height, int32_t depth, int32_t paletteKind) {
  if (!IsServedRequest(width, height, depth, paletteKind)) return 0;
  image->infoHandle = GlobalAlloc(DibBlockFlags, DibHeaderBytes + DibColorTableBytes(depth) + DibSpareBytes);
  image->rowStride = DibRowStride(width, depth);
  image->bitsHandle = GlobalAlloc(DibBlockFlags, static_cast<size_t>(image->rowStride) * static_cast<size_t>(height));
  if (image->infoHandle == nullptr || image->bitsHandle == nullptr) return 0;
  LockDib(image);
  if (image->header == nullptr || image->bits == nullptr) {
    UnlockDib(image);
    return 0;
  }
  FillDibHeader(image, width, height, depth, paletteKind);
  return -1;
}
