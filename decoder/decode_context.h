// The decoder's insides: its working record and the interpreter's and the
// painter's operations on it. Callers use decoder/decoder.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "decoder/decoder.h"

// One cell's pattern, plane-major: byte plane * 4 + line, each 4-bit pattern
// line held in both nibbles so that either column parity takes it by a mask.
struct TilePattern {
  uint8_t lines[PlaneCount * PatternLinesPerPlane];
};

// One byte per cell of the grid, row-major; 1 once a group has painted it.
// While painting is held back the recorded ids stand in for it, and it is
// made from them only when the holding back ends.
struct CellMap {
  uint8_t cells[GridCells];
};

enum : int32_t {
  RecordedGroupsMax = 2048,  // group patterns the record holds; a stream with more is painted directly
};

// A cell's pattern as the plane bytes of its cell pair take it: word 0 holds
// line 0 of planes 0 to 2 in bytes 0 to 2 and line 1 in bytes 3 to 5, word
// 1 lines 2 and 3 alike; each 4-bit line in its byte's high nibble, the low
// nibbles 0. The left cell of a pair gives the high nibbles as they stand,
// the right one its words shifted down by 4, so that a pair's bytes are
// one OR of the two.
struct PairLines {
  uint64_t words[2];
};

// Word 0 or 1 of PairLines from a pattern's 3 bytes in the stream's form
// (byte k: plane k's upper line in bits 7-4, its lower line in bits 3-0);
// bytes above the third are ignored.
inline uint64_t PairLinesWord(uint64_t streamBytes) {
  return (streamBytes & 0xF0F0F0) | ((streamBytes << 28) & 0xF0F0F0000000);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a pattern's byte i is read into bits 8i to 8i+7");

// A pattern's stream bytes, read exactly, as PairLines: the 6-byte form's
// lines 0 and 1, then 2 and 3; the 3-byte form's lines 0 and 1 twice. Put
// together from a 4- and a 2-byte read (a 2- and a 1-byte one for 3 bytes):
// a copy into a larger zeroed word would be read back before the processor
// can forward its parts.
inline PairLines StreamPairLines(const uint8_t *bytes, bool longForm) {
  if (longForm) {
    uint32_t low;
    uint16_t high;
    std::memcpy(&low, bytes, sizeof low);
    std::memcpy(&high, bytes + sizeof low, sizeof high);
    const uint64_t both = low | uint64_t{high} << 32;
    return {{PairLinesWord(both), PairLinesWord(both >> (8 * PlaneCount))}};
  }
  uint16_t low;
  std::memcpy(&low, bytes, sizeof low);
  const uint64_t lines01 = PairLinesWord(low | uint64_t{bytes[sizeof low]} << 16);
  return {{lines01, lines01}};
}

// Where the recorded ids are kept (RecordedIds).
enum : int32_t {
  ShortPictureBytes = ShortPictureLines * PlaneLineBytes,  // a 200-line picture's bytes of a plane
  RecordedRowBytes = GridColumns * 2,                      // a grid row's ids, 2 bytes each
  RecordedRowsPerHalf = GridRows / 2,                      // behind a 200-line picture: rows 0 to 49 in plane 0
};
static_assert(ShortPictureBytes + RecordedRowsPerHalf * RecordedRowBytes <= BitPlaneBytes,
              "half the ids fit behind a 200-line picture");
static_assert(RecordedRowBytes == TallCellLines * PlaneLineBytes, "a 400-line grid row's ids fill its plane 0 bytes");

// The ids of grid rows 0 to 49, and of rows 50 to 99.
struct RecordedIdHalves {
  uint16_t *halves[2];
};

// The group list's painting, held back so that each cell is painted once, by
// its last painter, in the fill pass (see cell_stream.cpp). Each group that
// is read gets an id from 1 on and its pattern, as PairLines; each cell it
// paints takes its id, and a cell that no group painted keeps id 0. The
// ids themselves live in plane memory (zeroed when it is allocated) that
// the fill pass paints only after it has read them.
struct PaintingRecord {
  bool deferred;  // false: every cell is painted as its entry is read
  bool tall;      // the cell height of every recorded group
  int32_t groups;
  RecordedIdHalves ids;
  PairLines patterns[1 + RecordedGroupsMax];  // by id; id 0's stays colour 0
};

// One decode's working record, in the frame of DecodeCellStream.
struct DecodeContext {
  ProgressHook progress;
  StreamReader cursor;
  BitPlane *planes[PlaneCount];
  TilePattern pattern;
  uint8_t mode;  // the group header; 0 or 2 in the fill pass
  CellMap cellMap;
  PaintingRecord record;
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

// Where the ids of one grid row's 160 cells are kept while painting is held
// back: a 400-line picture keeps them in plane 0's bytes of that very row,
// which the fill pass paints only after it has read them; a 200-line picture
// in planes 0 and 1 behind its 200 lines, which it never paints.
inline uint16_t *RecordedIds(const RecordedIdHalves *ids, int32_t row) {
  return ids->halves[row / RecordedRowsPerHalf] + row % RecordedRowsPerHalf * GridColumns;
}

// Where the ids go for cells of the height `tall`.
void PlaceRecordedIds(DecodeContext *context, bool tall);

// The fill pass's painting of one grid row while painting is held back:
// every cell once, whole plane bytes, a cell with an id from its recorded
// group's pattern, one without from the next of `patterns` (as PaintFillRow).
void PaintRecordedRow(DecodeContext *context, int32_t row, const uint8_t *patterns);

// Paints what is recorded so far, every cell of the grid at the recorded
// height (one without an id with colour 0), makes the cell marks from the
// ids, and ends the holding back: from then on cells are painted and marked
// as their entries are read.
void PaintRecordedCells(DecodeContext *context);

// The fill pass's painting of one grid row: each cell whose `cellMap` entry
// is 0 takes the next pattern of `patterns`, in column order, 3 bytes each
// when `mode` is 0, else 6. The caller has taken them all from the stream.
void PaintFillRow(DecodeContext *context, int32_t row, const uint8_t *patterns);
