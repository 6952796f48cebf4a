#include "tools/trvtool/picture_output.h"

#include <libdeflate.h>

#include <cstring>

namespace {

constexpr int32_t PackedRowBytes = TRV_WIDTH / 2;  // two 4-bit pixels a byte, left one high
constexpr int32_t CompressionLevel = 7;            // libdeflate's: smaller and faster than zlib 6
constexpr uint8_t PngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t PixelBits = 4;
constexpr uint8_t PngPaletteColourType = 3;
constexpr uint8_t PngUnitMetre = 1;
constexpr int32_t BmpFileHeaderBytes = 14;
constexpr int32_t BmpInfoHeaderBytes = 40;
constexpr int32_t BmpColourTableEntries = 16;  // all of 4 bits; entries from 8 on stay black

// The rows as they go out: each line twice for square pixels of a 200-line picture.
struct OutputRows {
  int32_t lines;
  int32_t repeat;
  uint32_t yDensity;
};

OutputRows PlanRows(const trv_picture *picture, bool squarePixels) {
  int32_t repeat = squarePixels ? picture->line_scale : 1;
  return {picture->lines * repeat, repeat, MetreDensity * static_cast<uint32_t>(repeat) / picture->line_scale};
}

void PackRow(const uint8_t *colours, uint8_t *packed) {
  for (int32_t i = 0; i < PackedRowBytes; ++i)
    packed[i] = static_cast<uint8_t>(colours[2 * i] << 4 | (colours[2 * i + 1] & 0xF));
}

void PutBigEndian(std::vector<uint8_t> *bytes, uint32_t value) {
  for (int32_t shift = 24; shift >= 0; shift -= 8) bytes->push_back(static_cast<uint8_t>(value >> shift));
}

void PutLittleEndian(std::vector<uint8_t> *bytes, uint32_t value, int32_t size) {
  for (int32_t i = 0; i < size; ++i) bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Length, type, data, and the CRC of type and data.
void PutChunk(std::vector<uint8_t> *file, const char *type, const uint8_t *data, size_t size) {
  PutBigEndian(file, static_cast<uint32_t>(size));
  size_t typeAt = file->size();
  file->insert(file->end(), type, type + 4);
  file->insert(file->end(), data, data + size);
  PutBigEndian(file, libdeflate_crc32(0, file->data() + typeAt, size + 4));
}

bool EncodePng(PictureWriter *writer, const trv_picture *picture, OutputRows rows, std::vector<uint8_t> *file) {
  size_t scanlineBytes = 1 + PackedRowBytes;  // filter type 0: the row as it is
  writer->scanlines.resize(scanlineBytes * static_cast<size_t>(rows.lines));
  for (int32_t line = 0; line < rows.lines; ++line) {
    uint8_t *scanline = &writer->scanlines[scanlineBytes * static_cast<size_t>(line)];
    scanline[0] = 0;
    PackRow(&picture->pixels[static_cast<size_t>(line / rows.repeat) * TRV_WIDTH], scanline + 1);
  }
  writer->compressed.resize(libdeflate_zlib_compress_bound(writer->compressor, writer->scanlines.size()));
  size_t compressed = libdeflate_zlib_compress(writer->compressor, writer->scanlines.data(), writer->scanlines.size(),
                                               writer->compressed.data(), writer->compressed.size());
  if (compressed == 0) return false;

  file->clear();
  file->insert(file->end(), PngSignature, PngSignature + sizeof PngSignature);
  std::vector<uint8_t> header;
  PutBigEndian(&header, TRV_WIDTH);
  PutBigEndian(&header, static_cast<uint32_t>(rows.lines));
  header.insert(header.end(), {PixelBits, PngPaletteColourType, 0, 0, 0});  // deflate, adaptive filters, no interlace
  PutChunk(file, "IHDR", header.data(), header.size());
  std::vector<uint8_t> palette;
  for (int32_t colour = 0; colour < TRV_COLOURS; ++colour) {
    uint8_t rgb[3];
    trv_colour_rgb(colour, rgb);
    palette.insert(palette.end(), rgb, rgb + 3);
  }
  PutChunk(file, "PLTE", palette.data(), palette.size());
  std::vector<uint8_t> density;
  PutBigEndian(&density, MetreDensity);
  PutBigEndian(&density, rows.yDensity);
  density.push_back(PngUnitMetre);
  PutChunk(file, "pHYs", density.data(), density.size());
  PutChunk(file, "IDAT", writer->compressed.data(), compressed);
  PutChunk(file, "IEND", nullptr, 0);
  return true;
}

// A bottom-up 4-bit DIB behind its file header.
void EncodeBmp(const trv_picture *picture, OutputRows rows, std::vector<uint8_t> *file) {
  uint32_t bitsAt = BmpFileHeaderBytes + BmpInfoHeaderBytes + BmpColourTableEntries * 4;
  uint32_t bitsBytes = static_cast<uint32_t>(PackedRowBytes * rows.lines);  // 320-byte rows need no padding
  file->clear();
  file->reserve(bitsAt + bitsBytes);
  file->insert(file->end(), {'B', 'M'});
  PutLittleEndian(file, bitsAt + bitsBytes, 4);
  PutLittleEndian(file, 0, 4);  // two reserved words
  PutLittleEndian(file, bitsAt, 4);
  PutLittleEndian(file, BmpInfoHeaderBytes, 4);
  PutLittleEndian(file, TRV_WIDTH, 4);
  PutLittleEndian(file, static_cast<uint32_t>(rows.lines), 4);  // positive: bottom-up
  PutLittleEndian(file, 1, 2);                                  // planes
  PutLittleEndian(file, PixelBits, 2);
  PutLittleEndian(file, 0, 4);  // uncompressed
  PutLittleEndian(file, bitsBytes, 4);
  PutLittleEndian(file, MetreDensity, 4);
  PutLittleEndian(file, rows.yDensity, 4);
  PutLittleEndian(file, 0, 4);  // colours used: the whole table
  PutLittleEndian(file, 0, 4);  // all of them important
  for (int32_t colour = 0; colour < BmpColourTableEntries; ++colour) {
    uint8_t rgb[3] = {0, 0, 0};
    if (colour < TRV_COLOURS) trv_colour_rgb(colour, rgb);
    file->insert(file->end(), {rgb[2], rgb[1], rgb[0], 0});  // blue, green, red, reserved
  }
  file->resize(bitsAt + bitsBytes);
  for (int32_t line = 0; line < rows.lines; ++line)
    PackRow(&picture->pixels[static_cast<size_t>(line / rows.repeat) * TRV_WIDTH],
            &(*file)[bitsAt + static_cast<size_t>(rows.lines - 1 - line) * PackedRowBytes]);
}

}  // namespace

bool OpenPictureWriter(PictureWriter *writer) {
  writer->compressor = libdeflate_alloc_compressor(CompressionLevel);
  return writer->compressor != nullptr;
}

void ClosePictureWriter(PictureWriter *writer) {
  libdeflate_free_compressor(writer->compressor);
  writer->compressor = nullptr;
}

bool EncodePicture(PictureWriter *writer, const trv_picture *picture, OutputFormat format, bool squarePixels,
                   std::vector<uint8_t> *file) {
  OutputRows rows = PlanRows(picture, squarePixels);
  if (format == FormatBmp) {
    EncodeBmp(picture, rows, file);
    return true;
  }
  return EncodePng(writer, picture, rows, file);
}
