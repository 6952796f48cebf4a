// Decoding one cell stream into three bit planes and a DIB.
#pragma once

#include <cstdint>

#include "decoder/cell_stream_format.h"
#include "decoder/host_types.h"
#include "decoder/stream_reader.h"
#include "dib/bit_plane.h"
#include "dib/dib_image.h"

enum : int32_t {
  ProgressTotal = 30,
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

// Decodes the stream read by `stream` into three new zeroed planes, which the
// caller turns into its own output and then gives back with FreePlanes; the
// notifier hears every step but the last, which is the caller's. Returns
// StatusOk, StatusBrokenData when the stream ends early (`cursor` then stops
// where it did), or StatusInternalError when the planes cannot be had.
int32_t DecodePlanes(DecodeContext *context, StreamReader stream);
void FreePlanes(DecodeContext *context);

// 200 lines for a stream that painted 2-line cells, else 400.
int32_t DecodedPictureLines(const DecodeContext *context);

// Tells the notifier, if any, how far the picture has come (of 30).
void NotifyProgress(const DecodeContext *context, int32_t progress);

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
