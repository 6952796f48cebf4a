// The cell painter: merges patterns into cells' nibbles of the planes. It is
// the only writer of the planes, and runs for every cell of the picture.
#include <cstddef>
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

// Plane `Plane`'s bytes of a cell pair, from the pair's line words (each
// PairLines' layout, both nibbles filled).
template <bool Tall, int32_t Plane>
inline void PaintPlanePair(uint8_t *target, uint64_t lines01, uint64_t lines23) {
  target[0] = static_cast<uint8_t>(lines01 >> (8 * Plane));
  target[PlaneLineBytes] = static_cast<uint8_t>(lines01 >> (8 * (PlaneCount + Plane)));
  if (!Tall) return;
  target[2 * PlaneLineBytes] = static_cast<uint8_t>(lines23 >> (8 * Plane));
  target[3 * PlaneLineBytes] = static_cast<uint8_t>(lines23 >> (8 * (PlaneCount + Plane)));
}

// A cell pair in whole plane bytes: the left cell's lines in the high
// nibbles, the right one's in the low. The cell height is a template
// argument, so that the pass over a row tests it once rather than at every
// pair.
template <bool Tall>
inline void PaintWholePair(const Brush *brush, ptrdiff_t base, const PairLines &left, const PairLines &right) {
  const uint64_t lines01 = left.words[0] | right.words[0] >> 4;
  const uint64_t lines23 = Tall ? left.words[1] | right.words[1] >> 4 : 0;
  PaintPlanePair<Tall, 0>(brush->planes[0] + base, lines01, lines23);
  PaintPlanePair<Tall, 1>(brush->planes[1] + base, lines01, lines23);
  PaintPlanePair<Tall, 2>(brush->planes[2] + base, lines01, lines23);
}

// `count` (at least sizeof(Word)) equal bytes, the low byte of `value`,
// from `target` on, a Word at a time.
template <typename Word>
inline void StoreSpan(uint8_t *target, uint64_t value, ptrdiff_t count) {
  constexpr Word EveryByte = static_cast<Word>(~Word{0}) / 0xFF;  // 0x01 in each byte
  StoreWords(target, static_cast<Word>(static_cast<uint8_t>(value) * EveryByte), count);
}

// Plane `Plane`'s lines of `pairs` pairs that all take one pattern, the
// pairs' line words as PaintPlanePair's.
template <bool Tall, int32_t Plane, typename Word>
inline void PaintPlaneRun(uint8_t *target, ptrdiff_t pairs, uint64_t lines01, uint64_t lines23) {
  StoreSpan<Word>(target, lines01 >> (8 * Plane), pairs);
  StoreSpan<Word>(target + PlaneLineBytes, lines01 >> (8 * (PlaneCount + Plane)), pairs);
  if (!Tall) return;
  StoreSpan<Word>(target + 2 * PlaneLineBytes, lines23 >> (8 * Plane), pairs);
  StoreSpan<Word>(target + 3 * PlaneLineBytes, lines23 >> (8 * (PlaneCount + Plane)), pairs);
}

template <bool Tall, typename Word>
inline void PaintRunLines(const Brush *brush, ptrdiff_t base, ptrdiff_t pairs, uint64_t lines01, uint64_t lines23) {
  PaintPlaneRun<Tall, 0, Word>(brush->planes[0] + base, pairs, lines01, lines23);
  PaintPlaneRun<Tall, 1, Word>(brush->planes[1] + base, pairs, lines01, lines23);
  PaintPlaneRun<Tall, 2, Word>(brush->planes[2] + base, pairs, lines01, lines23);
}

constexpr int32_t WordRunPairs = 8;  // from here on a run's lines are stored 8 bytes at a time
constexpr int32_t LineRunPairs = 4;  // from here on 4 bytes at a time; a shorter run pair by pair

// A run of pairs whose cells all have one group's pattern: a short run pair
// by pair (its bytes worked out once), a longer one line by line in the
// widest stores it fills, where broadcasting each line's byte costs less
// than the stores it saves.
template <bool Tall>
inline void PaintRun(const Brush *brush, ptrdiff_t base, ptrdiff_t pairs, const PairLines &pattern) {
  const uint64_t lines01 = pattern.words[0] | pattern.words[0] >> 4;
  const uint64_t lines23 = Tall ? pattern.words[1] | pattern.words[1] >> 4 : 0;
  if (pairs >= WordRunPairs) {
    PaintRunLines<Tall, uint64_t>(brush, base, pairs, lines01, lines23);
  } else if (pairs >= LineRunPairs) {
    PaintRunLines<Tall, uint32_t>(brush, base, pairs, lines01, lines23);
  } else {
    for (ptrdiff_t pair = base; pair < base + pairs; ++pair) {
      PaintPlanePair<Tall, 0>(brush->planes[0] + pair, lines01, lines23);
      PaintPlanePair<Tall, 1>(brush->planes[1] + pair, lines01, lines23);
      PaintPlanePair<Tall, 2>(brush->planes[2] + pair, lines01, lines23);
    }
  }
}

constexpr uint16_t NoPainter = 0;  // the id of a cell that no group painted
constexpr int32_t RowPairs = GridColumns / 2;

inline uint32_t PairIds(const uint16_t *ids, ptrdiff_t pair) {
  uint32_t both;
  std::memcpy(&both, ids + 2 * pair, sizeof both);
  return both;
}

// The first pair after `pair` whose ids are not `both`: the next pair
// alone (most runs are one pair), then two pairs at a time.
inline ptrdiff_t RunEnd(const uint16_t *ids, ptrdiff_t pair, uint32_t both) {
  ptrdiff_t end = pair + 1;
  if (end == RowPairs || PairIds(ids, end) != both) return end;
  const uint64_t twice = both | uint64_t{both} << 32;
  for (++end; end + 2 <= RowPairs; end += 2) {
    uint64_t next;
    std::memcpy(&next, ids + 2 * end, sizeof next);
    if (next != twice) break;
  }
  if (end < RowPairs && PairIds(ids, end) == both) ++end;
  return end;
}

// The pattern of one cell: its group's when it has an id, else the next
// unmarked pattern, after which `unmarked` moves on by `unmarkedStep`.
template <bool Tall>
inline PairLines CellPattern(const PairLines *patterns, uint16_t id, const uint8_t **unmarked, int32_t unmarkedStep) {
  if (id != NoPainter) return patterns[id];
  PairLines pattern = StreamPairLines(*unmarked, Tall);  // 6 bytes for 4-line cells
  *unmarked += unmarkedStep;
  return pattern;
}

// One grid row, every cell pair in whole plane bytes: a cell with a group's
// id takes that group's pattern, a cell without one `unmarked`, advanced by
// `unmarkedStep` bytes after each such cell (0: the same pattern for all).
// Pairs whose cells all have one group's id are painted together (PaintRun),
// their bytes worked out once.
template <bool Tall>
void PaintRowOnce(const DecodeContext *context, Brush brushCopy, int32_t row, const uint8_t *unmarked,
                  int32_t unmarkedStep) {
  // A copy of the caller's brush, so that the plane pointers stay in
  // registers (as far as the compiler knows a store into a plane could
  // change what a pointer points at), its planes starting at the row, so
  // that a pair's index is its byte offset.
  for (uint8_t *&plane : brushCopy.planes) plane += row * brushCopy.cellRowBytes;
  const Brush *brush = &brushCopy;
  // A 400-line picture's ids are copied out of the bytes about to be
  // painted; a 200-line picture's lie behind its lines, out of the way.
  uint16_t copied[Tall ? GridColumns : 1];
  const uint16_t *ids = RecordedIds(&context->record.ids, row);
  if (Tall) ids = static_cast<const uint16_t *>(std::memcpy(copied, ids, sizeof copied));
  const PairLines *patterns = context->record.patterns;
  for (ptrdiff_t pair = 0; pair < RowPairs;) {
    const uint32_t both = PairIds(ids, pair);
    const uint16_t left = static_cast<uint16_t>(both);
    const uint16_t right = static_cast<uint16_t>(both >> 16);
    if (left == right && left != NoPainter) {
      const ptrdiff_t end = RunEnd(ids, pair, both);
      PaintRun<Tall>(brush, pair, end - pair, patterns[left]);
      pair = end;
      continue;
    }
    const PairLines leftPattern = CellPattern<Tall>(patterns, left, &unmarked, unmarkedStep);
    const PairLines rightPattern = CellPattern<Tall>(patterns, right, &unmarked, unmarkedStep);
    PaintWholePair<Tall>(brush, pair, leftPattern, rightPattern);
    ++pair;
  }
}

void PaintRowOnce(const DecodeContext *context, int32_t row, const uint8_t *unmarked, int32_t unmarkedStep) {
  Brush brush = BrushFor(context, context->record.tall);
  if (brush.tall)
    PaintRowOnce<true>(context, brush, row, unmarked, unmarkedStep);
  else
    PaintRowOnce<false>(context, brush, row, unmarked, unmarkedStep);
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
  // Id 0's pattern stands in for the stream's bytes: colour 0 for every
  // unmarked cell. Each row's ids become its marks before its painting
  // can cover them.
  const uint8_t *colourZero = reinterpret_cast<const uint8_t *>(&context->record.patterns[0]);
  for (int32_t row = 0; row < GridRows; ++row) {
    const uint16_t *ids = RecordedIds(&context->record.ids, row);
    uint8_t *marks = context->cellMap.cells + row * GridColumns;
    for (int32_t column = 0; column < GridColumns; ++column) marks[column] = ids[column] != NoPainter;
    PaintRowOnce(context, row, colourZero, 0);
  }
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
