// The decoder's insides shared by its files: the pattern form, the record of
// each cell's last painter, and the painter's operations. Callers use
// decoder/decoder.h; the design is drawn at the top of cell_painter.cpp.
#pragma once

#include <cstdint>
#include <cstring>

#include "decoder/decoder.h"

enum : uint8_t {
  ShortCellsHeader = 0,   // the one group header of 2-line cells; any other paints 4-line cells
  LongPatternHeader = 2,  // from this group header on, patterns take 6 bytes
};

inline bool IsTallHeader(uint8_t header) { return header != ShortCellsHeader; }
inline bool IsLongPatternHeader(uint8_t header) { return header >= LongPatternHeader; }

// A cell's pattern as the plane bytes of its cell pair take it, the one form
// the painter paints from: word 0 holds line 0 of planes 0 to 2 in bytes 0
// to 2 and line 1 in bytes 3 to 5, word 1 lines 2 and 3 alike; each 4-bit
// line in its byte's high nibble, the low nibbles 0. The left cell of a pair
// gives the high nibbles as they stand, the right one its words shifted down
// by 4, so that a pair's bytes are one OR of the two.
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
// lines 0 and 1, then 2 and 3; the 3-byte form's lines 0 and 1 twice.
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

enum : uint16_t {
  FillPainter = 0,  // the painter number of a cell that takes its own fill pattern
};

enum : int32_t {
  UnitLines = 2,                              // a grid row of units: the lines of a short cell
  UnitRows = TallPictureLines / UnitLines,    // 200: where groups of both heights meet
};

// Who paints each cell of the picture, as the painting pass reads it: a
// painter number per grid cell, row-major, 160 a row, and the pattern of
// each number. Number 0 (FillPainter) is the cell's own fill pattern, taken
// from the stream in raster order.
//
// Groups of one height make the grid the picture's cells, 100 rows of them.
// Groups of both heights make it 200 rows of 2-line units, which both
// heights cover whole (a 4-line cell is two units, each with a pattern of
// its own: its lines 0 and 1, or 2 and 3); a 400-line picture then paints
// two unit rows for each row of fill patterns.
struct CellPainters {
  uint16_t *numbers;
  PairLines *patterns;
  bool unitRows;                      // the grid is of 2-line units
  uint8_t fillCells[GridRows];        // fill patterns each row of cells takes
};

// The three planes a row is painted into, with the height of the grid's
// rows: true for 4-line cells.
struct PaintTarget {
  uint8_t *planes[PlaneCount];
  bool tall;
};

// Paints grid row `row` of `target`, every cell pair once in whole plane
// bytes: a cell numbered 0 takes `fill`, moved on by `fillStep` bytes after
// each such cell; any other its number's pattern.
void PaintPainterRow(const PaintTarget *target, int32_t row, const uint16_t *numbers, const PairLines *patterns,
                     const uint8_t *fill, int32_t fillStep);

// Paints row `row` of `target` from 160 fill patterns in a row, 3 bytes
// each for 2-line cells, else 6.
void PaintFillRow(const PaintTarget *target, int32_t row, const uint8_t *fill);

// One decode's working record, in the frame of DecodeCellStream.
struct DecodeContext {
  ProgressHook progress;
  StreamReader cursor;  // the next stream byte
  PaintTarget picture;  // the planes; the picture's cell height once the group list is read
  uint8_t lastHeader;   // of the last group read, 0 before the first: the picture's height
};

// Finds the last painter of every cell from the group list at the cursor
// (a list the recording has started on but cannot take), with work bounded
// by the list's length: see cell_painter.cpp. Leaves the cursor after the
// list, or where it ends early. The tables are work memory at `*memory`,
// which the caller gives back with FreeLastPainters whatever the result;
// `painters` points into them.
struct LastPainters;
DecodeResult FindLastPainters(DecodeContext *context, LastPainters **memory, CellPainters *painters);
void FreeLastPainters(LastPainters *memory);
