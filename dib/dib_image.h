// The output picture: a DIB in two moveable global memory blocks (header and
// colour table; pixel bits), and the conversion of bit planes into it.
#pragma once

#include <cstdint>

#include "decoder/bit_plane.h"
#include "platform/platform.h"

enum : int32_t {
  PaletteNone = 0,     // the colour table stays zero for the caller to fill
  PaletteGrey = 1,     // a grey ramp over all 2^depth entries
  PaletteDigital = 2,  // the eight digital colours in entries 0 to 7
};

enum : int32_t {
  DibHeaderBytes = 40,   // BITMAPINFOHEADER
  DibSpareBytes = 4,     // zero bytes behind the colour table
  DibResolution = 2834,  // 72 dots per inch in pixels per metre, truncated
};

struct DibImage {
  HGLOBAL infoHandle;  // header, colour table and spare bytes; 0 when none
  HGLOBAL bitsHandle;  // pixel rows, bottom-up; 0 when none
  BITMAPINFOHEADER *header;  // null while unlocked
  uint8_t *bits;             // null while unlocked
  int32_t rowStride;         // bytes per pixel row
};

// -1 when both blocks were obtained, locked and filled; 0 otherwise. A block
// that was obtained stays in the record for the caller to free.
int32_t CreateDib(DibImage *image, int32_t width, int32_t height, int32_t depth, int32_t paletteKind);
void LockDib(DibImage *image);
void UnlockDib(DibImage *image);
// Unlocks and frees both blocks and empties the record: for a request that
// failed, and for our own hosts once they are done with the picture.
void FreeDib(DibImage *image);
// The colour table behind the locked header.
RGBQUAD *DibColourTable(const DibImage *image);
void FillDibHeader(DibImage *image, int32_t width, int32_t height, int32_t depth, int32_t paletteKind);
int32_t DibRowStride(int32_t width, int32_t depth);
int32_t DibColorTableBytes(int32_t depth);

// Creates a 4-bit DIB and packs the planes into it, bottom-up, left pixel in
// the high nibble. colourTable null selects PaletteDigital; weight8 may be
// null. -1 when done, 0 when the DIB could not be created or the request
// reaches beyond the planes.
int32_t ConvertPlanesToDib(DibImage *image, const uint8_t *colourTable, int32_t width, int32_t height,
                           const BitPlane *weight1, const BitPlane *weight2, const BitPlane *weight4,
                           const BitPlane *weight8);
