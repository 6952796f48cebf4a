// A picture as a PNG file: 4 bits a pixel, the 8 colours as its palette, the
// pixel aspect in pHYs, the rows compressed by libdeflate. trvtool and the web
// viewer both write through it, with the same version of libdeflate, so that
// the same picture gives the same bytes in either.
#pragma once

#include <cstddef>
#include <cstdint>

#include "trv/trv.h"

struct libdeflate_compressor;

// 72 pixels per inch across; down, divided by the picture's line scale.
constexpr uint32_t PngMetreDensity = 2834;

constexpr size_t PngPackedRowBytes = TRV_WIDTH / 2;  // two 4-bit pixels a byte, left one high
constexpr size_t PngScanlineBytes = 1 + PngPackedRowBytes;  // behind its filter byte
constexpr size_t PngMostScanlineBytes = PngScanlineBytes * TRV_MAX_LINES;

// The room for the zlib stream of the rows: above libdeflate's own bound (a
// few bytes for each stored block of 5,000 bytes at worst, and the header and
// checksum), which OpenPalettePngWork checks.
constexpr size_t PngMostIdatBytes = PngMostScanlineBytes + PngMostScanlineBytes / 1000 + 256;

// The most bytes of one file: the signature, IHDR, PLTE, pHYs, one IDAT and IEND.
constexpr size_t PalettePngMostBytes = 8 + 25 + (12 + 3 * TRV_COLOURS) + 21 + 12 + PngMostIdatBytes + 12;

// libdeflate's level for the rows, chosen by measurement (bench/README.md).
constexpr int PngCompressionLevel = 7;

// A row of 640 colour numbers as 320 bytes of two 4-bit pixels, the left one
// high. The two rows never overlap: told so (__restrict), gcc makes vector
// code of the loop without a test for aliasing first, which it would not.
void PackColourRow(const uint8_t *__restrict colours, uint8_t *__restrict packed);

// One writer's work memory, reused picture after picture: the rows and
// libdeflate's compressor (made by OpenPalettePngWork).
struct PalettePngWork {
  libdeflate_compressor *compressor;
  uint8_t scanlines[PngMostScanlineBytes];
};

// false when libdeflate cannot make its compressor. Every opened work is
// closed again.
bool OpenPalettePngWork(PalettePngWork *work);
void ClosePalettePngWork(PalettePngWork *work);

// Writes the whole file into `out` (PalettePngMostBytes at least) and returns
// its size. A 200-line picture: each line twice (640 x 400, square pixels), as
// a viewer shows it, or with `exactPixels` its 200 lines, pHYs saying that
// they are twice as tall as wide.
size_t WritePalettePng(PalettePngWork *work, const trv_picture *picture, bool exactPixels, uint8_t *out);
