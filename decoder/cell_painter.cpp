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

inline Brush BrushFor(const DecodeContext *context, bool tall) {
  return {{context->planes[0]->bytes, context->planes[1]->bytes, context->planes[2]->bytes},
          context->pattern,
          (tall ? TallCellLines : ShortCellLines) * PlaneLineBytes,
          tall};
}

inline Brush BrushOf(const DecodeContext *context) { return BrushFor(context, context->mode != 0); }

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

namespace {

// Line `line` of a cell pair's plane byte from the two cells' pattern bytes
// of that plane and line pair (the even line in the high nibble, the odd one
// in the low).
template <int32_t Line>
inline uint8_t PairLine(uint8_t left, uint8_t right) {
  return static_cast<uint8_t>(Line % 2 == 0 ? (left & 0xF0) | (right >> 4) : (left << 4) | (right & 0x0F));
}

// A pattern in the stream's form as one number, byte i at bits 8i to 8i+7:
// a fill pattern's 3 or 6 bytes, read exactly, or a recorded one's 8.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a pattern's byte i is read into bits 8i to 8i+7");

// Put together from a 4- and a 2-byte read (a 2- and a 1-byte one for 3
// bytes): a copy into a larger zeroed word would be read back before the
// processor can forward its parts.
template <bool Tall>
inline uint64_t FillPatternValue(const uint8_t *bytes) {
  if (Tall) {
    uint32_t low;
    uint16_t high;
    std::memcpy(&low, bytes, sizeof low);
    std::memcpy(&high, bytes + sizeof low, sizeof high);
    return low | uint64_t{high} << 32;
  }
  uint16_t low;
  std::memcpy(&low, bytes, sizeof low);
  return low | uint64_t{bytes[sizeof low]} << 16;
}

inline uint64_t RecordedPatternValue(const uint8_t *recorded) {
  uint64_t value;
  std::memcpy(&value, recorded, sizeof value);
  return value;
}

// Plane `Plane`'s bytes of a cell pair, from the pair's bytes of all planes.
template <bool Tall, int32_t Plane>
inline void PaintPlanePair(uint8_t *target, uint64_t even, uint64_t odd) {
  target[0] = static_cast<uint8_t>(even >> (8 * Plane));
  target[PlaneLineBytes] = static_cast<uint8_t>(odd >> (8 * Plane));
  if (!Tall) return;
  target[2 * PlaneLineBytes] = static_cast<uint8_t>(even >> (8 * (PlaneCount + Plane)));
  target[3 * PlaneLineBytes] = static_cast<uint8_t>(odd >> (8 * (PlaneCount + Plane)));
}

// A cell pair in whole plane bytes from the two cells' patterns: all twelve
// plane bytes at once, pattern byte b of the left cell giving the high
// nibbles of byte b of `even` (lines 0 and 2 of its plane) and of `odd`
// (lines 1 and 3), the right cell's the low nibbles. The cell height is a
// template argument, so that the pass over a row tests it once rather than
// at every pair.
template <bool Tall>
inline void PaintWholePair(const Brush *brush, int32_t base, uint64_t left, uint64_t right) {
  constexpr uint64_t HighNibbles = 0xF0F0F0F0F0F0;
  constexpr uint64_t LowNibbles = 0x0F0F0F0F0F0F;
  const uint64_t even = (left & HighNibbles) | ((right >> 4) & LowNibbles);
  const uint64_t odd = ((left << 4) & HighNibbles) | (right & LowNibbles);
  PaintPlanePair<Tall, 0>(brush->planes[0] + base, even, odd);
  PaintPlanePair<Tall, 1>(brush->planes[1] + base, even, odd);
  PaintPlanePair<Tall, 2>(brush->planes[2] + base, even, odd);
}

// The pairs [firstPair, firstPair + pairs) of one grid row, all from one
// recorded pattern: line by line, as PaintPairRun.
template <bool Tall>
inline void PaintRecordedRun(const Brush *brush, int32_t rowBase, int32_t firstPair, int32_t pairs,
                             const uint8_t *pattern) {
  for (int32_t plane = 0; plane < PlaneCount; ++plane) {
    uint8_t *target = brush->planes[plane] + rowBase + firstPair;
    const uint8_t lines01 = pattern[plane];
    const uint8_t lines23 = pattern[PlaneCount + plane];
    FillBytes(target, PairLine<0>(lines01, lines01), pairs);
    FillBytes(target + PlaneLineBytes, PairLine<1>(lines01, lines01), pairs);
    if (!Tall) continue;
    FillBytes(target + 2 * PlaneLineBytes, PairLine<0>(lines23, lines23), pairs);
    FillBytes(target + 3 * PlaneLineBytes, PairLine<1>(lines23, lines23), pairs);
  }
}

constexpr uint16_t NoPainter = 0;  // the id of a cell that no group painted
constexpr int32_t LongRecordedRun = 4;  // from here on a run of one group's pairs is painted line by line

inline uint32_t PairIds(const uint16_t *ids, int32_t pair) {
  uint32_t both;
  std::memcpy(&both, ids + 2 * pair, sizeof both);
  return both;
}

// Whether the LongRecordedRun pairs from `pair` on all have one id, tested
// two pairs at a time.
inline bool StartsLongRun(const uint16_t *ids, int32_t pair) {
  static_assert(LongRecordedRun == 4, "two words of two pairs each");
  if (pair + LongRecordedRun > GridColumns / 2) return false;
  uint64_t first;
  uint64_t second;
  std::memcpy(&first, ids + 2 * pair, sizeof first);
  std::memcpy(&second, ids + 2 * pair + 4, sizeof second);
  return first == second && static_cast<uint32_t>(first) == static_cast<uint32_t>(first >> 32) &&
         static_cast<uint16_t>(first) == static_cast<uint16_t>(first >> 16);
}

// The pattern of one cell: its group's when it has an id, else the next
// unmarked pattern, after which `unmarked` moves on by `unmarkedStep`.
template <bool Tall>
inline uint64_t CellPattern(const uint8_t (*patterns)[RecordedPatternBytes], uint16_t id, const uint8_t **unmarked,
                            int32_t unmarkedStep) {
  if (id != NoPainter) return RecordedPatternValue(patterns[id]);
  uint64_t pattern = FillPatternValue<Tall>(*unmarked);
  *unmarked += unmarkedStep;
  return pattern;
}

// One grid row, every cell pair in whole plane bytes: a cell with a group's
// id takes that group's pattern, a cell without one `unmarked`, advanced by
// `unmarkedStep` bytes after each such cell (0: the same pattern for all). A
// run of pairs from one group is painted line by line.
template <bool Tall>
void PaintRowOnce(const DecodeContext *context, const Brush *brush, int32_t row, const uint8_t *unmarked,
                  int32_t unmarkedStep) {
  // A 400-line picture's ids are copied out of the bytes about to be
  // painted; a 200-line picture's lie behind its lines, out of the way.
  uint16_t copied[Tall ? GridColumns : 1];
  const uint16_t *ids = RecordedIds(&context->record.ids, row);
  if (Tall) ids = static_cast<const uint16_t *>(std::memcpy(copied, ids, sizeof copied));
  const int32_t rowBase = row * brush->cellRowBytes;
  const uint8_t(*patterns)[RecordedPatternBytes] = context->record.patterns;
  for (int32_t pair = 0; pair < GridColumns / 2;) {
    const uint16_t left = ids[2 * pair];
    const uint16_t right = ids[2 * pair + 1];
    if (left != NoPainter && StartsLongRun(ids, pair)) {
      const uint32_t both = PairIds(ids, pair);
      int32_t end = pair + LongRecordedRun;
      while (end < GridColumns / 2 && PairIds(ids, end) == both) ++end;
      PaintRecordedRun<Tall>(brush, rowBase, pair, end - pair, patterns[left]);
      pair = end;
      continue;
    }
    uint64_t leftPattern = CellPattern<Tall>(patterns, left, &unmarked, unmarkedStep);
    uint64_t rightPattern = CellPattern<Tall>(patterns, right, &unmarked, unmarkedStep);
    PaintWholePair<Tall>(brush, rowBase + pair, leftPattern, rightPattern);
    ++pair;
  }
}

void PaintRowOnce(const DecodeContext *context, int32_t row, const uint8_t *unmarked, int32_t unmarkedStep) {
  Brush brush = BrushFor(context, context->record.tall);
  if (brush.tall)
    PaintRowOnce<true>(context, &brush, row, unmarked, unmarkedStep);
  else
    PaintRowOnce<false>(context, &brush, row, unmarked, unmarkedStep);
}

}  // namespace

void PlaceRecordedIds(DecodeContext *context, bool tall) {
  PaintingRecord *record = &context->record;
  record->tall = tall;
  for (int32_t half = 0; half < 2; ++half) {
    uint8_t *bytes = tall ? context->planes[0]->bytes + half * RecordedRowsPerHalf * RecordedRowBytes
                          : context->planes[half]->bytes + ShortPictureBytes;
    record->ids.halves[half] = reinterpret_cast<uint16_t *>(bytes);
  }
}

void PaintRecordedRow(DecodeContext *context, int32_t row, const uint8_t *patterns) {
  PaintRowOnce(context, row, patterns, context->record.tall ? LongPatternBytes : ShortPatternBytes);
}

void PaintRecordedCells(DecodeContext *context) {
  for (int32_t row = 0; row < GridRows; ++row) PaintRowOnce(context, row, context->record.patterns[0], 0);
  // Behind a 200-line picture the ids would show through the 400-line
  // cells that may follow, which must find the zeros of unpainted lines.
  if (!context->record.tall)
    for (int32_t plane = 0; plane < 2; ++plane)
      std::memset(context->planes[plane]->bytes + ShortPictureBytes, 0, RecordedRowsPerHalf * RecordedRowBytes);
  context->record.deferred = false;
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
