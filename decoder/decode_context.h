// Decoding one cell stream into three bit planes and a DIB.
#pragma once

#include <cstdint>

#include "decoder/bit_plane.h"
#include "decoder/stream_reader.h"
#include "dib/dib_image.h"
#include "plugin/plugin_api.h"

enum : int32_t {
  GridColumns = 160,  // 640 pixels in cells of 4
  GridRows = 100,     // 200 lines in cells of 2, or 400 in cells of 4
  GridCells = GridColumns * GridRows,
  PlaneCount = 3,     // weights 1, 2 and 4: blue, red, green
  ProgressTotal = 30,
  StreamEndMark = 0xFF,
};

// The picture's geometry and the stream's field sizes, shared by the decoder
// and the encoder.
enum : int32_t {
  CellPixels = 4,      // one nibble of a plane byte
  ShortCellLines = 2,  // mode 0: a 200-line picture
  TallCellLines = 4,   // any other mode: a 400-line picture
  PictureWidth = GridColumns * CellPixels,
  ShortPictureLines = GridRows * ShortCellLines,
  TallPictureLines = GridRows * TallCellLines,
  ShortPatternBytes = 3,     // lines 0 and 1 of each plane
  LongPatternBytes = 6,      // and lines 2 and 3
  PatternLinesPerPlane = 4,  // a TilePattern holds the tallest cell
};

// The first byte of a region entry: its form, above the cell index's top bits.
enum : uint8_t {
  ColumnRunFlag = 0x80,
  RowRunFlag = 0x40,  // looked at only without the column-run flag
};

// One cell's pattern, plane-major: byte plane * 4 + line, each 4-bit pattern
// line held in both nibbles so that either column parity takes it by a mask.
struct TilePattern {
  uint8_t lines[PlaneCount * PatternLinesPerPlane];
};

// One byte per cell of the grid, row-major; 1 once a group has painted it.
struct CellMap {
  uint8_t cells[GridCells];
};

struct DecodeContext {
  ProgressNotifier notifier;  // may be null
  intptr_t userData;          // handed back to the notifier unchanged
  int32_t progressTotal;
  StreamReader cursor;
  BitPlane *planes[PlaneCount];
  TilePattern pattern;
  uint8_t mode;  // the group header; 0 or 2 in the fill pass
  CellMap cellMap;
};

// Decodes the stream read by `stream` into a new DIB in `image` (both blocks
// left locked). The caller fills `notifier` and `userData`. Returns StatusOk,
// StatusBrokenData when the stream ends early, or StatusInternalError when
// memory runs out; on failure any block obtained stays in `image`.
int32_t DecodePicture(DecodeContext *context, StreamReader stream, DibImage *image);

// Reads the group list and the fill pass, painting every cell.
int32_t InterpretCellStream(DecodeContext *context);

// Reads the next 3- or 6-byte pattern (by `mode`); false when the stream ends.
bool ReadTilePattern(DecodeContext *context);

// Merges `pattern` into the cell's nibble of each plane; 2 lines when `mode`
// is 0, else 4. The caller keeps the cell inside the grid.
void PaintCell(DecodeContext *context, int32_t column, int32_t row);

// Paints `pattern` into every cell of the rectangle, as PaintCell would one
// by one. The caller keeps the rectangle inside the grid, first <= last.
void PaintCellRectangle(DecodeContext *context, int32_t firstColumn, int32_t firstRow, int32_t lastColumn,
                        int32_t lastRow);

// The fill pass's painting of one grid row: each cell whose `cellMap` entry
// is 0 takes the next pattern of `patterns`, in column order, 3 bytes each
// when `mode` is 0, else 6. The caller has taken them all from the stream.
void PaintFillRow(DecodeContext *context, int32_t row, const uint8_t *patterns);
