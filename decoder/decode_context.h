// The decoder's insides: its working record and the interpreter's and the
// painter's operations on it. Callers use decoder/decoder.h.
#pragma once

#include <cstdint>

#include "decoder/decoder.h"

// One cell's pattern, plane-major: byte plane * 4 + line, each 4-bit pattern
// line held in both nibbles so that either column parity takes it by a mask.
struct TilePattern {
  uint8_t lines[PlaneCount * PatternLinesPerPlane];
};

// One byte per cell of the grid, row-major; 1 once a group has painted it.
struct CellMap {
  uint8_t cells[GridCells];
};

// One decode's working record, in the frame of DecodeCellStream.
struct DecodeContext {
  ProgressHook progress;
  StreamReader cursor;
  BitPlane *planes[PlaneCount];
  TilePattern pattern;
  uint8_t mode;  // the group header; 0 or 2 in the fill pass
  CellMap cellMap;
};

// Tells the hook, if any, how far the picture has come (of DecodeProgressTotal).
void NotifyProgress(const DecodeContext *context, int32_t progress);

// Reads the group list and the fill pass, painting every cell.
DecodeResult InterpretCellStream(DecodeContext *context);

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
