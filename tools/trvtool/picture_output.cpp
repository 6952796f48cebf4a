#include "tools/trvtool/picture_output.h"

#include <new>

namespace {

constexpr int32_t PackedRowBytes = PngPackedRowBytes;
constexpr uint8_t PixelBits = 4;
constexpr int32_t BmpFileHeaderBytes = 14;
constexpr int32_t BmpInfoHeaderBytes = 40;
constexpr int32_t BmpColourTableEntries = 16;  // all of 4 bits; entries from 8 on stay black

// The rows as they go out: each line of a 200-line picture twice, unless its exact pixels are asked for.
struct OutputRows {
  int32_t lines;
  int32_t repeat;
  uint32_t yDensity;
};

OutputRows PlanRows(const trv_picture *picture, bool exactPixels) {
  int32_t repeat = exactPixels ? 1 : picture->line_scale;
  return {picture->lines * repeat, repeat, MetreDensity * static_cast<uint32_t>(repeat) / picture->line_scale};
}

void PutLittleEndian(std::vector<uint8_t> *bytes, uint32_t value, int32_t size) {
  for (int32_t i = 0; i < size; ++i) bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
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
    PackColourRow(&picture->pixels[static_cast<size_t>(line / rows.repeat) * TRV_WIDTH],
                  &(*file)[bitsAt + static_cast<size_t>(rows.lines - 1 - line) * PackedRowBytes]);
}

}  // namespace

bool OpenPictureWriter(PictureWriter *writer) {
  writer->png = new (std::nothrow) PalettePngWork;
  if (writer->png != nullptr && OpenPalettePngWork(writer->png)) return true;
  delete writer->png;
  writer->png = nullptr;
  return false;
}

void ClosePictureWriter(PictureWriter *writer) {
  if (writer->png != nullptr) ClosePalettePngWork(writer->png);
  delete writer->png;
  writer->png = nullptr;
}

bool EncodePicture(PictureWriter *writer, const trv_picture *picture, OutputFormat format, bool exactPixels,
                   std::vector<uint8_t> *file) {
  try {
    if (format == FormatBmp) {
      EncodeBmp(picture, PlanRows(picture, exactPixels), file);
    } else {
      file->resize(PalettePngMostBytes);
      file->resize(WritePalettePng(writer->png, picture, exactPixels, file->data()));
    }
  } catch (const std::bad_alloc &) {  // the file's buffer could not grow
    return false;
  }
  return true;
}
