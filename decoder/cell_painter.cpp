// The cell painter: merges patterns into cells' nibbles of the planes. It is
// the only writer of the planes, and runs for every cell of the picture.
#include "decoder/decode_context.h"

namespace {

constexpr int32_t ShortCellLines = 2;  // mode 0: a 200-line picture
constexpr int32_t TallCellLines = 4;   // any other mode: a 400-line picture
constexpr int32_t PatternLinesPerPlane = 4;
constexpr int32_t ShortFillPatternBytes = 3;  // lines 0 and 1 of each plane
constexpr int32_t LongFillPatternBytes = 6;   // and lines 2 and 3
constexpr uint8_t KeepNone = 0x00;         // both cells of a byte are painted
constexpr uint8_t KeepRightNibble = 0x0F;  // an even column owns the high nibble
constexpr uint8_t KeepLeftNibble = 0xF0;   // an odd column owns the low nibble

// Pattern bytes: plane p, line l at p * 4 + l.
enum : int32_t { Plane0 = 0, Plane1 = 4, Plane2 = 8 };

inline void MergeLine(uint8_t *target, uint8_t keep, uint8_t patternLine) {
  *target = static_cast<uint8_t>((*target & keep) | (patternLine & ~keep));
}

inline int32_t CellLines(const DecodeContext *context) {
  return context->mode != 0 ? TallCellLines : ShortCellLines;
}

// Two lines of one plane for a fill-pass cell pair, from the stream byte of
// the left cell (a) and of the right one (b): the first line in their high
// nibbles, the second in their low ones. `keep` saves the nibble of a cell
// that is not painted.
inline void PaintFillLines(uint8_t *target, uint8_t a, uint8_t b, uint8_t keep) {
  MergeLine(target, keep, static_cast<uint8_t>((a & 0xF0) | (b >> 4)));
  MergeLine(target + PlaneLineBytes, keep, static_cast<uint8_t>((a << 4) | (b & 0x0F)));
}

// A fill-pass cell pair at byte `offset` of the grid row, from two stream
// patterns (the same one twice when only one cell is painted): bytes 0 to 2
// give lines 0 and 1 of planes 0 to 2, bytes 3 to 5 lines 2 and 3.
inline void PaintFillPair(uint8_t *const rowLines[PlaneCount], int32_t offset, bool tall, const uint8_t *left,
                          const uint8_t *right, uint8_t keep) {
  uint8_t *plane0 = rowLines[0] + offset;
  uint8_t *plane1 = rowLines[1] + offset;
  uint8_t *plane2 = rowLines[2] + offset;
  PaintFillLines(plane0, left[0], right[0], keep);
  PaintFillLines(plane1, left[1], right[1], keep);
  PaintFillLines(plane2, left[2], right[2], keep);
  if (!tall) return;
  PaintFillLines(plane0 + 2 * PlaneLineBytes, left[3], right[3], keep);
  PaintFillLines(plane1 + 2 * PlaneLineBytes, left[4], right[4], keep);
  PaintFillLines(plane2 + 2 * PlaneLineBytes, left[5], right[5], keep);
}

// Both cells of the pair that starts at the even `column`: the pattern bytes
// as they are, high nibble to the left cell and low nibble to the right.
void PaintCellPair(DecodeContext *context, int32_t column, int32_t row) {
  const uint8_t *pattern = context->pattern.lines;
  const bool tall = context->mode != 0;
  const int32_t base = row * CellLines(context) * PlaneLineBytes + (column >> 1);
  uint8_t *plane0 = context->planes[0]->bytes + base;
  uint8_t *plane1 = context->planes[1]->bytes + base;
  uint8_t *plane2 = context->planes[2]->bytes + base;

  plane0[0] = pattern[Plane0 + 0];
  plane1[0] = pattern[Plane1 + 0];
  plane2[0] = pattern[Plane2 + 0];
  plane0[PlaneLineBytes] = pattern[Plane0 + 1];
  plane1[PlaneLineBytes] = pattern[Plane1 + 1];
  plane2[PlaneLineBytes] = pattern[Plane2 + 1];
  if (!tall) return;
  plane0[2 * PlaneLineBytes] = pattern[Plane0 + 2];
  plane1[2 * PlaneLineBytes] = pattern[Plane1 + 2];
  plane2[2 * PlaneLineBytes] = pattern[Plane2 + 2];
  plane0[3 * PlaneLineBytes] = pattern[Plane0 + 3];
  plane1[3 * PlaneLineBytes] = pattern[Plane1 + 3];
  plane2[3 * PlaneLineBytes] = pattern[Plane2 + 3];
}

}  // namespace

void PaintCell(DecodeContext *context, int32_t column, int32_t row) {
  const uint8_t *pattern = context->pattern.lines;
  const uint8_t keep = (column & 1) ? KeepLeftNibble : KeepRightNibble;
  const bool tall = context->mode != 0;
  const int32_t base = row * CellLines(context) * PlaneLineBytes + (column >> 1);
  uint8_t *plane0 = context->planes[0]->bytes + base;
  uint8_t *plane1 = context->planes[1]->bytes + base;
  uint8_t *plane2 = context->planes[2]->bytes + base;

  MergeLine(plane0, keep, pattern[Plane0 + 0]);
  MergeLine(plane1, keep, pattern[Plane1 + 0]);
  MergeLine(plane2, keep, pattern[Plane2 + 0]);
  MergeLine(plane0 + PlaneLineBytes, keep, pattern[Plane0 + 1]);
  MergeLine(plane1 + PlaneLineBytes, keep, pattern[Plane1 + 1]);
  MergeLine(plane2 + PlaneLineBytes, keep, pattern[Plane2 + 1]);
  if (!tall) return;
  MergeLine(plane0 + 2 * PlaneLineBytes, keep, pattern[Plane0 + 2]);
  MergeLine(plane1 + 2 * PlaneLineBytes, keep, pattern[Plane1 + 2]);
  MergeLine(plane2 + 2 * PlaneLineBytes, keep, pattern[Plane2 + 2]);
  MergeLine(plane0 + 3 * PlaneLineBytes, keep, pattern[Plane0 + 3]);
  MergeLine(plane1 + 3 * PlaneLineBytes, keep, pattern[Plane1 + 3]);
  MergeLine(plane2 + 3 * PlaneLineBytes, keep, pattern[Plane2 + 3]);
}

// Row by row: an odd first column and an even last column alone, the cell
// pairs between them whole.
void PaintCellRectangle(DecodeContext *context, int32_t firstColumn, int32_t firstRow, int32_t lastColumn,
                        int32_t lastRow) {
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    int32_t column = firstColumn;
    if (column & 1) PaintCell(context, column++, row);
    for (; column < lastColumn; column += 2) PaintCellPair(context, column, row);
    if (column == lastColumn) PaintCell(context, column, row);
  }
}

void PaintFillRow(DecodeContext *context, int32_t row, const uint8_t *patterns) {
  const bool tall = context->mode != 0;
  const int32_t cellLines = CellLines(context);
  const int32_t patternBytes = tall ? LongFillPatternBytes : ShortFillPatternBytes;
  const uint8_t *marks = context->cellMap.cells + row * GridColumns;
  const int32_t base = row * cellLines * PlaneLineBytes;
  uint8_t *const rowLines[PlaneCount] = {context->planes[0]->bytes + base, context->planes[1]->bytes + base,
                                         context->planes[2]->bytes + base};

  for (int32_t pair = 0; pair < GridColumns / 2; ++pair) {
    bool paintLeft = marks[2 * pair] == 0;
    bool paintRight = marks[2 * pair + 1] == 0;
    if (paintLeft && paintRight) {
      PaintFillPair(rowLines, pair, tall, patterns, patterns + patternBytes, KeepNone);
      patterns += 2 * patternBytes;
    } else if (paintLeft || paintRight) {
      PaintFillPair(rowLines, pair, tall, patterns, patterns, paintLeft ? KeepRightNibble : KeepLeftNibble);
      patterns += patternBytes;
    }
  }
}
