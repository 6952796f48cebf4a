// The straightforward decoder: the stream read one byte at a time, every cell
// painted by its own call, the planes converted pixel by pixel. Written for
// clarity, not speed; the plug-in's decoder must give exactly its bytes.
#include "bench/reference_decoder.h"

#include <cstring>

#include "platform/platform.h"
#include "tests/support/reference_conversion.h"

namespace reference {
namespace {

// DecodePicture prepares the context, has InterpretCellStream paint three bit planes, and converts
// these to the DIB. The stream comes in two parts: groups, each a header, one pattern and the
// cells that share it, and then one pattern for each cell no group has marked. The functions work
// together through the context: the cursor moves on with each byte, pattern holds what PaintCell
// draws, cellMap tells the second part what to skip, and mode sets both pattern length and cell
// height. Any read past the end gives StatusBrokenData.
constexpr int32_t LinesPerShortCell = 2;
constexpr int32_t LinesPerTallCell = 4;
constexpr int32_t ShortYResolution = 1417;  // 200-line pixels are twice as tall as wide

// Bits set in keep stay as they are in the target, the others come from the pattern: target 0xAB,
// keep 0x0F and pattern 0x55 give 0x5B.
void MergeNibble(uint8_t *target, uint8_t keep, uint8_t patternLine) {
  *target = static_cast<uint8_t>((*target & keep) | (patternLine & ~keep));
}

void Notify(const DecodeContext *context, int32_t progress) {
  if (context->notifier != nullptr) context->notifier(progress, context->progressTotal, context->userData);
}

bool ReadByte(DecodeContext *context, int32_t *value) {
  uint8_t byte;
  if (!ReadStreamByte(&context->cursor, &byte)) return false;
  *value = byte;
  return true;
}

// Lines 0 and 2 from the high nibble, 1 and 3 from the low one; a 6-byte
// pattern then replaces lines 2 and 3.
bool ReadTilePattern(DecodeContext *context) {
  for (int32_t plane = 0; plane < PlaneCount; ++plane) {
    int32_t byte;
    if (!ReadByte(context, &byte)) return false;
    uint8_t *lines = context->pattern.lines + plane * 4;
    // Multiplying by 0x11 doubles a nibble into both halves of the byte: 0x3C gives 0x33 and 0xCC.
    // PaintCell can then take whichever half its column needs without shifting.
    lines[0] = lines[2] = static_cast<uint8_t>((byte >> 4) * 0x11);
    lines[1] = lines[3] = static_cast<uint8_t>((byte & 0x0F) * 0x11);
  }
  if (context->mode < 2) return true;
  for (int32_t plane = 0; plane < PlaneCount; ++plane) {
    int32_t byte;
    if (!ReadByte(context, &byte)) return false;
    uint8_t *lines = context->pattern.lines + plane * 4;
    lines[2] = static_cast<uint8_t>((byte >> 4) * 0x11);
    lines[3] = static_cast<uint8_t>((byte & 0x0F) * 0x11);
  }
  return true;
}

// Marks and paints one cell of a group; cells beyond the grid are skipped.
void PaintGroupCell(DecodeContext *context, int32_t column, int32_t row) {
  // Coordinates come straight from stream bytes and can reach 255, so this test keeps the writes
  // inside the cell map and the planes. A cell named twice is simply painted again, and the later
  // pattern wins.
  if (column >= GridColumns || row >= GridRows) return;
  context->cellMap.cells[row * GridColumns + column] = 1;
  reference::PaintCell(context, column, row);
}

bool ReadRegionList(DecodeContext *context) {
  for (;;) {
    int32_t first;
    int32_t second;
    if (!ReadByte(context, &first)) return false;
    // The end mark counts only in the place of an entry's first byte; the same value further on in
    // an entry is data.
    if (first == StreamEndMark) return true;
    if (!ReadByte(context, &second)) return false;
    // The low 14 bits are a cell number counted row by row, the top two say which ends follow.
    // With 160 columns, 0x81 0x45 gives 0x0145 = 325, row 2, column 5; as the top bit is set, one
    // more byte gives the last row and the region is one column wide. The next bit alone means a
    // single row, neither bit means both ends follow, column first. An end before its start paints
    // nothing.
    int32_t index = (first * 256 + second) & 0x3FFF;
    int32_t startRow = index / GridColumns;
    int32_t startColumn = index % GridColumns;
    int32_t lastRow = startRow;
    int32_t lastColumn = startColumn;
    if (first & 0x80) {
      if (!ReadByte(context, &lastRow)) return false;
    } else if (first & 0x40) {
      if (!ReadByte(context, &lastColumn)) return false;
    } else if (!ReadByte(context, &lastColumn) || !ReadByte(context, &lastRow)) {
      return false;
    }
    for (int32_t row = startRow; row <= lastRow; ++row)
      for (int32_t column = startColumn; column <= lastColumn; ++column) PaintGroupCell(context, column, row);
  }
}

bool ReadSingleCells(DecodeContext *context) {
  for (;;) {
    int32_t column;
    int32_t row;
    if (!ReadByte(context, &column)) return false;
    if (column == StreamEndMark) return true;
    if (!ReadByte(context, &row)) return false;
    PaintGroupCell(context, column, row);
  }
}

int32_t InterpretCellStream(DecodeContext *context) {
  Notify(context, 0);
  for (;;) {
    int32_t header;
    if (!ReadByte(context, &header)) return StatusBrokenData;
    if (header == StreamEndMark) break;
    context->mode = static_cast<uint8_t>(header);
    if (!reference::ReadTilePattern(context) || !ReadRegionList(context) || !ReadSingleCells(context)) return StatusBrokenData;
  }
  Notify(context, 5);
  // The last group's header decides how the remaining cells are read: 0 keeps 3-byte patterns and
  // 2-line cells, anything else means 6-byte patterns and 4-line cells. DecodePicture takes the
  // picture's height from the same value. Without any group the mode is still the 0 set there.
  if (context->mode != 0) context->mode = 2;
  for (int32_t row = 0; row < GridRows; ++row) {
    for (int32_t column = 0; column < GridColumns; ++column) {
      // A marked cell has no pattern in this part of the stream; reading one for it would shift
      // all the cells after it.
      if (context->cellMap.cells[row * GridColumns + column] != 0) continue;
      if (!reference::ReadTilePattern(context)) return StatusBrokenData;
      reference::PaintCell(context, column, row);
    }
    Notify(context, 6 + row / 5);
  }
  return StatusOk;
}

}  // namespace

// Straight-line: 6 read-modify-writes for a 2-line cell, 12 for a 4-line one,
// line by line, planes 0, 1, 2 within a line.
void PaintCell(DecodeContext *context, int32_t column, int32_t row) {
  int32_t rowBytes = (context->mode == 0 ? LinesPerShortCell : LinesPerTallCell) * PlaneLineBytes;
  // Two cells share a byte, the even column in the high nibble. For a 2-line cell at column 5, row
  // 3, rowBytes is 160 and base 482, and keep 0xF0 preserves the left neighbour, column 4.
  int32_t base = row * rowBytes + column / 2;
  uint8_t keep = column % 2 == 0 ? 0x0F : 0xF0;
  uint8_t *plane0 = context->planes[0]->bytes + base;
  uint8_t *plane1 = context->planes[1]->bytes + base;
  uint8_t *plane2 = context->planes[2]->bytes + base;
  const uint8_t *pattern = context->pattern.lines;
  MergeNibble(plane0, keep, pattern[0]);
  MergeNibble(plane1, keep, pattern[4]);
  MergeNibble(plane2, keep, pattern[8]);
  MergeNibble(plane0 + PlaneLineBytes, keep, pattern[1]);
  MergeNibble(plane1 + PlaneLineBytes, keep, pattern[5]);
  MergeNibble(plane2 + PlaneLineBytes, keep, pattern[9]);
  if (context->mode == 0) return;
  MergeNibble(plane0 + 2 * PlaneLineBytes, keep, pattern[2]);
  MergeNibble(plane1 + 2 * PlaneLineBytes, keep, pattern[6]);
  MergeNibble(plane2 + 2 * PlaneLineBytes, keep, pattern[10]);
  MergeNibble(plane0 + 3 * PlaneLineBytes, keep, pattern[3]);
  MergeNibble(plane1 + 3 * PlaneLineBytes, keep, pattern[7]);
  MergeNibble(plane2 + 3 * PlaneLineBytes, keep, pattern[11]);
}

int32_t DecodePicture(DecodeContext *context, StreamReader stream, DibImage *image) {
  context->cursor = stream;
  context->progressTotal = ProgressTotal;
  context->mode = 0;
  int32_t status = StatusOk;
  // The loop goes on after a failed allocation, so that each pointer is either new or null, with
  // nothing left from an earlier decode, when the loop at the end frees them.
  for (BitPlane *&plane : context->planes) {
    plane = static_cast<BitPlane *>(AllocateWorkMemory(sizeof(BitPlane)));
    if (plane == nullptr) status = StatusInternalError;
  }
  if (status == StatusOk) {
    // Marks left from an earlier decode would make the second part skip cells that do have a
    // pattern in the stream.
    std::memset(context->cellMap.cells, 0, sizeof context->cellMap.cells);
    status = reference::InterpretCellStream(context);
  }
  if (status == StatusOk) {
    int32_t height = GridRows * (context->mode == 0 ? LinesPerShortCell : LinesPerTallCell);
    if (ConvertPlanesToDibPerPixel(image, nullptr, GridColumns * 4, height, context->planes[0], context->planes[1],
                                   context->planes[2], nullptr) == 0)
      status = StatusInternalError;
    else if (context->mode == 0)
      image->header->biYPelsPerMeter = ShortYResolution;
  }
  // Sent after a failure too, so the notifier sees the final value however the decode ended.
  Notify(context, ProgressTotal);
  for (BitPlane *&plane : context->planes) {
    FreeWorkMemory(plane);
    plane = nullptr;
  }
  return status;
}

}  // namespace reference
