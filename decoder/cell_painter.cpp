// The cell painter: merges patterns into cells' nibbles of the planes. It is
// the only writer of the planes, and runs for every cell of the picture.
#include <cstring>

#include "decoder/byte_fill.h"
#include "decoder/decode_context.h"

namespace {

constexpr int32_t LongPairRun = 8;  // from here on a region row is painted line by line, 8 bytes a store
constexpr int32_t MarkedPairsSkipped = 4;  // the fill pass tests 8 cell marks at once
constexpr uint8_t KeepNone = 0x00;         // both cells of a byte are painted
constexpr uint8_t KeepRightNibble = 0x0F;  // an even column owns the high nibble
constexpr uint8_t KeepLeftNibble = 0xF0;   // an odd column owns the low nibble

// Pattern bytes: plane p, line l at p * 4 + l.
enum : int32_t { Plane0 = 0, Plane1 = PatternLinesPerPlane, Plane2 = 2 * PatternLinesPerPlane };

// What painting reads from the context, copied once per call into a local:
// as far as the compiler knows a store into a plane could change the
// context, and every cell would read planes, pattern and mode again.
struct Brush {
  uint8_t *planes[PlaneCount];
  TilePattern pattern;
  int32_t cellRowBytes;  // a grid row: 2 or 4 lines of 80 bytes
  bool tall;
};

inline Brush BrushOf(const DecodeContext *context) {
  bool tall = context->mode != 0;
  return {{context->planes[0]->bytes, context->planes[1]->bytes, context->planes[2]->bytes},
          context->pattern,
          (tall ? TallCellLines : ShortCellLines) * PlaneLineBytes,
          tall};
}

inline void MergeLine(uint8_t *target, uint8_t keep, uint8_t patternLine) {
  *target = static_cast<uint8_t>((*target & keep) | (patternLine & ~keep));
}

// The pattern into byte `base` of each plane and the bytes of the cell's
// lines below it, saving the nibble `keep`: one cell, or with KeepNone both
// cells of the pair, the pattern byte's high nibble to the left one.
inline void PaintCellBytes(const Brush *brush, int32_t base, uint8_t keep) {
  const uint8_t *pattern = brush->pattern.lines;
  uint8_t *plane0 = brush->planes[0] + base;
  uint8_t *plane1 = brush->planes[1] + base;
  uint8_t *plane2 = brush->planes[2] + base;

  MergeLine(plane0, keep, pattern[Plane0 + 0]);
  MergeLine(plane1, keep, pattern[Plane1 + 0]);
  MergeLine(plane2, keep, pattern[Plane2 + 0]);
  MergeLine(plane0 + PlaneLineBytes, keep, pattern[Plane0 + 1]);
  MergeLine(plane1 + PlaneLineBytes, keep, pattern[Plane1 + 1]);
  MergeLine(plane2 + PlaneLineBytes, keep, pattern[Plane2 + 1]);
  if (!brush->tall) return;
  MergeLine(plane0 + 2 * PlaneLineBytes, keep, pattern[Plane0 + 2]);
  MergeLine(plane1 + 2 * PlaneLineBytes, keep, pattern[Plane1 + 2]);
  MergeLine(plane2 + 2 * PlaneLineBytes, keep, pattern[Plane2 + 2]);
  MergeLine(plane0 + 3 * PlaneLineBytes, keep, pattern[Plane0 + 3]);
  MergeLine(plane1 + 3 * PlaneLineBytes, keep, pattern[Plane1 + 3]);
  MergeLine(plane2 + 3 * PlaneLineBytes, keep, pattern[Plane2 + 3]);
}

inline uint8_t KeepOf(int32_t column) { return (column & 1) ? KeepLeftNibble : KeepRightNibble; }

// Two lines of one plane for a fill-pass cell pair, from the stream byte of
// the left cell (a) and of the right one (b): the first line in their high
// nibbles, the second in their low ones. `keep` saves the nibble of a cell
// that is not painted.
inline void PaintFillLines(uint8_t *target, uint8_t a, uint8_t b, uint8_t keep) {
  MergeLine(target, keep, static_cast<uint8_t>((a & 0xF0) | (b >> 4)));
  MergeLine(target + PlaneLineBytes, keep, static_cast<uint8_t>((a << 4) | (b & 0x0F)));
}

// A fill-pass cell pair at byte `base` of each plane, from two stream
// patterns (the same one twice when only one cell is painted): bytes 0 to 2
// give lines 0 and 1 of planes 0 to 2, bytes 3 to 5 lines 2 and 3.
inline void PaintFillPair(const Brush *brush, int32_t base, const uint8_t *left, const uint8_t *right,
                          uint8_t keep) {
  uint8_t *plane0 = brush->planes[0] + base;
  uint8_t *plane1 = brush->planes[1] + base;
  uint8_t *plane2 = brush->planes[2] + base;
  PaintFillLines(plane0, left[0], right[0], keep);
  PaintFillLines(plane1, left[1], right[1], keep);
  PaintFillLines(plane2, left[2], right[2], keep);
  if (!brush->tall) return;
  PaintFillLines(plane0 + 2 * PlaneLineBytes, left[3], right[3], keep);
  PaintFillLines(plane1 + 2 * PlaneLineBytes, left[4], right[4], keep);
  PaintFillLines(plane2 + 2 * PlaneLineBytes, left[5], right[5], keep);
}

}  // namespace

void PaintCell(DecodeContext *context, int32_t column, int32_t row) {
  Brush brush = BrushOf(context);
  PaintCellBytes(&brush, row * brush.cellRowBytes + (column >> 1), KeepOf(column));
}

// The whole cell pairs [firstPair, firstPair + pairs) of one grid row at
// byte `rowBase`: every line of a plane takes one pattern byte across them.
inline void PaintPairRun(const Brush *brush, int32_t rowBase, int32_t firstPair, int32_t pairs) {
  const int32_t lines = brush->tall ? TallCellLines : ShortCellLines;
  for (int32_t plane = 0; plane < PlaneCount; ++plane) {
    uint8_t *target = brush->planes[plane] + rowBase + firstPair;
    for (int32_t line = 0; line < lines; ++line)
      FillBytes(target + line * PlaneLineBytes, brush->pattern.lines[plane * PatternLinesPerPlane + line], pairs);
  }
}

// Row by row: an odd first column and an even last column alone, the cell
// pairs between them whole: a long run of them line by line, a short one
// pair by pair, where the set-up of a line's fill would cost more than the
// stores it saves.
void PaintCellRectangle(DecodeContext *context, int32_t firstColumn, int32_t firstRow, int32_t lastColumn,
                        int32_t lastRow) {
  Brush brush = BrushOf(context);
  const int32_t firstPair = (firstColumn + 1) >> 1;
  const int32_t endPair = (lastColumn + 1) >> 1;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    const int32_t rowBase = row * brush.cellRowBytes;
    if (firstColumn & 1) PaintCellBytes(&brush, rowBase + (firstColumn >> 1), KeepLeftNibble);
    if (endPair - firstPair >= LongPairRun) {
      PaintPairRun(&brush, rowBase, firstPair, endPair - firstPair);
    } else {
      for (int32_t pair = firstPair; pair < endPair; ++pair) PaintCellBytes(&brush, rowBase + pair, KeepNone);
    }
    if ((lastColumn & 1) == 0) PaintCellBytes(&brush, rowBase + (lastColumn >> 1), KeepRightNibble);
  }
}

// Whether a group marked all the cells of MarkedPairsSkipped pairs from `marks` on.
inline bool AllPairsMarked(const uint8_t *marks) {
  uint64_t word;
  std::memcpy(&word, marks, sizeof word);
  return word == uint64_t{0x0101010101010101};
}

void PaintFillRow(DecodeContext *context, int32_t row, const uint8_t *patterns) {
  Brush brush = BrushOf(context);
  const int32_t patternBytes = brush.tall ? LongPatternBytes : ShortPatternBytes;
  const uint8_t *marks = context->cellMap.cells + row * GridColumns;
  const int32_t rowBase = row * brush.cellRowBytes;

  for (int32_t pair = 0; pair < GridColumns / 2; ++pair) {
    if (pair % MarkedPairsSkipped == 0 && AllPairsMarked(marks + 2 * pair)) {
      pair += MarkedPairsSkipped - 1;
      continue;
    }
    bool paintLeft = marks[2 * pair] == 0;
    bool paintRight = marks[2 * pair + 1] == 0;
    if (paintLeft && paintRight) {
      PaintFillPair(&brush, rowBase + pair, patterns, patterns + patternBytes, KeepNone);
      patterns += 2 * patternBytes;
    } else if (paintLeft || paintRight) {
      PaintFillPair(&brush, rowBase + pair, patterns, patterns, paintLeft ? KeepRightNibble : KeepLeftNibble);
      patterns += patternBytes;
    }
  }
}
