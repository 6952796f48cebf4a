#include "png/palette_png.h"

#include <libdeflate.h>

#include <cstring>

namespace {

constexpr uint8_t PngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t PixelBits = 4;
constexpr uint8_t PaletteColourType = 3;
constexpr uint8_t UnitMetre = 1;
constexpr uint8_t FilterNone = 0;  // each line as it is: filters make these rows larger and slower (bench/README.md)
constexpr uint8_t FilterUp = 2;    // a line's copy: all zeros

uint8_t *PutBigEndian(uint8_t *out, uint32_t value) {
  for (int32_t i = 0; i < 4; ++i) *out++ = static_cast<uint8_t>(value >> (24 - 8 * i));
  return out;
}

// Length, type, the `size` bytes already at out + 8, and the CRC of type and data.
uint8_t *FinishChunk(uint8_t *out, const char *type, size_t size) {
  PutBigEndian(out, static_cast<uint32_t>(size));
  std::memcpy(out + 4, type, 4);
  return PutBigEndian(out + 8 + size, libdeflate_crc32(0, out + 4, size + 4));
}

// The rows, each line `repeat` times. A line's copy goes out filtered Up, all
// zeros, which deflate codes at once as matches one byte back; as it is, the
// compressor would have to find it one row back among many candidates, and at
// times would not. Not where the line repeats the one above it: a run of equal
// lines costs least as one match a row back, and runs of zeros that end short
// of a row would send the matcher through long chains of zeros.
size_t PackScanlines(uint8_t *scanlines, const trv_picture *picture, int32_t repeat) {
  uint8_t *scanline = scanlines;
  for (int32_t line = 0; line < picture->lines; ++line) {
    const uint8_t *colours = &picture->pixels[static_cast<size_t>(line) * TRV_WIDTH];
    const uint8_t *first = scanline;
    scanline[0] = FilterNone;
    PackColourRow(colours, scanline + 1);
    scanline += PngScanlineBytes;
    if (repeat == 1) continue;
    bool repeatsAbove = line > 0 && std::memcmp(colours - TRV_WIDTH, colours, TRV_WIDTH) == 0;
    for (int32_t copy = 1; copy < repeat; ++copy, scanline += PngScanlineBytes) {
      if (repeatsAbove) {
        std::memcpy(scanline, first, PngScanlineBytes);
      } else {
        scanline[0] = FilterUp;
        std::memset(scanline + 1, 0, PngPackedRowBytes);
      }
    }
  }
  return static_cast<size_t>(scanline - scanlines);
}

}  // namespace

void PackColourRow(const uint8_t *__restrict colours, uint8_t *__restrict packed) {
  for (size_t i = 0; i < PngPackedRowBytes; ++i)
    packed[i] = static_cast<uint8_t>(colours[2 * i] << 4 | (colours[2 * i + 1] & 0xF));
}

bool OpenPalettePngWork(PalettePngWork *work) {
  work->compressor = libdeflate_alloc_compressor(PngCompressionLevel);
  if (work->compressor != nullptr && libdeflate_zlib_compress_bound(work->compressor, PngMostScanlineBytes) <= PngMostIdatBytes)
    return true;
  ClosePalettePngWork(work);
  return false;
}

void ClosePalettePngWork(PalettePngWork *work) {
  libdeflate_free_compressor(work->compressor);
  work->compressor = nullptr;
}

size_t WritePalettePng(PalettePngWork *work, const trv_picture *picture, bool exactPixels, uint8_t *out) {
  int32_t repeat = exactPixels ? 1 : picture->line_scale;
  uint8_t *at = out;
  std::memcpy(at, PngSignature, sizeof PngSignature);
  at += sizeof PngSignature;

  uint8_t *data = at + 8;
  data = PutBigEndian(data, TRV_WIDTH);
  data = PutBigEndian(data, static_cast<uint32_t>(picture->lines * repeat));
  const uint8_t layout[] = {PixelBits, PaletteColourType, 0, 0, 0};  // deflate, adaptive filters, no interlace
  std::memcpy(data, layout, sizeof layout);
  at = FinishChunk(at, "IHDR", 13);

  for (int32_t colour = 0; colour < TRV_COLOURS; ++colour) trv_colour_rgb(colour, at + 8 + 3 * colour);
  at = FinishChunk(at, "PLTE", 3 * TRV_COLOURS);

  data = PutBigEndian(at + 8, PngMetreDensity);
  data = PutBigEndian(data, PngMetreDensity * static_cast<uint32_t>(repeat) / static_cast<uint32_t>(picture->line_scale));
  *data = UnitMetre;
  at = FinishChunk(at, "pHYs", 9);

  size_t rows = PackScanlines(work->scanlines, picture, repeat);
  at = FinishChunk(at, "IDAT", libdeflate_zlib_compress(work->compressor, work->scanlines, rows, at + 8, PngMostIdatBytes));
  at = FinishChunk(at, "IEND", 0);
  return static_cast<size_t>(at - out);
}
