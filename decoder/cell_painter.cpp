// The cell painter: the only writer of the planes.
//
// Algorithm. Groups paint over each other (our encoder's large groups run
// across the cells of later ones: one to three paintings a cell), and a
// damaged or hostile stream may repaint the whole picture with every
// four bytes. Only a cell's last painter decides its bytes, so painting is
// deferred: the group list is read for each cell's last painter first
// (CellPainters: a painter number per cell and a pattern per number), and
// the fill pass then paints every cell once, row by row, in whole plane
// bytes, from its last group's pattern or from its own fill pattern, which
// it reads in raster order. The planes come out byte for byte as painting
// each entry in turn would leave them. A cell's last painter is found one of
// two ways (decoder/cell_stream.cpp, decoder/last_painters.cpp):
//
// - Recorded as the list is read: each entry stores its group's number in
//   its cells, the later over the earlier. That costs each entry its area,
//   so it takes a list only while the stores stay below 8 times the grid,
//   its groups at most 2,048 and its cell height one.
// - Found backwards, for every other list: the groups from the last to the
//   first, each entry taking only the cells no later one took, with bit
//   rows of the free cells and a sparse table of their ORs, so that an
//   entry over cells already taken costs O(1) beyond reading it, and one
//   that takes cells looks at its rows: each cell is taken once, so the
//   work is in proportion to the stream's length and the grid. Groups of
//   both heights make the grid one of 2-line units, which both heights
//   cover whole.
//
// Optimisations.
// - One pattern form, PairLines: a pattern's lines for all three planes in
//   two 64-bit words, read straight from the stream, each line in the high
//   nibble of its byte (SWAR: one word carries six plane bytes). A cell
//   pair's plane bytes are then one OR of the left cell's words and the
//   right one's shifted by 4, stored a byte at a time.
// - Runs of pairs with one painter are found from two pairs on, two pairs
//   a test, and stored line by line, each line's byte broadcast into a 4-
//   or 8-byte word (SWAR again) and stored with overlapping stores
//   (decoder/byte_fill.h), where that costs less than pair by pair.
// - Aliasing: a store through a byte pointer may, as far as the compiler
//   knows, change any object, so the plane pointers, the reader and the
//   visitors' fields are locals or copies that such stores cannot reach;
//   otherwise they would be read again after every store.
// - Store-to-load forwarding: a pattern's 3 or 6 stream bytes are read by
//   loads of the exact sizes and put together in registers; copied into a
//   larger zeroed word they would be read back from memory before the
//   processor could forward the parts it had just stored.
// - A row whose cells all take fill patterns is painted from them alone,
//   without reading its numbers: a picture of fill patterns is nothing else.
// The commits that brought each of these give its measurements.
#include <cstddef>
#include <cstring>

#include "decoder/byte_fill.h"
#include "decoder/decode_context.h"

namespace {

constexpr int32_t RowPairs = GridColumns / 2;
constexpr int32_t WordRunPairs = 8;  // a run of this many pairs or more is stored 8 bytes a line at a time
constexpr int32_t LineRunPairs = 4;  // from this many, 4 bytes a line at a time; a shorter run pair by pair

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
inline void PaintWholePair(uint8_t *const planes[PlaneCount], ptrdiff_t base, const PairLines &left,
                           const PairLines &right) {
  const uint64_t lines01 = left.words[0] | right.words[0] >> 4;
  const uint64_t lines23 = Tall ? left.words[1] | right.words[1] >> 4 : 0;
  PaintPlanePair<Tall, 0>(planes[0] + base, lines01, lines23);
  PaintPlanePair<Tall, 1>(planes[1] + base, lines01, lines23);
  PaintPlanePair<Tall, 2>(planes[2] + base, lines01, lines23);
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
inline void PaintRunLines(uint8_t *const planes[PlaneCount], ptrdiff_t base, ptrdiff_t pairs, uint64_t lines01,
                          uint64_t lines23) {
  PaintPlaneRun<Tall, 0, Word>(planes[0] + base, pairs, lines01, lines23);
  PaintPlaneRun<Tall, 1, Word>(planes[1] + base, pairs, lines01, lines23);
  PaintPlaneRun<Tall, 2, Word>(planes[2] + base, pairs, lines01, lines23);
}

// A run of pairs whose cells all have one painter: a short run pair by
// pair (its bytes worked out once), a longer one line by line in the
// widest stores it fills, where broadcasting each line's byte costs less
// than the stores it saves.
template <bool Tall>
inline void PaintRun(uint8_t *const planes[PlaneCount], ptrdiff_t base, ptrdiff_t pairs, const PairLines &pattern) {
  const uint64_t lines01 = pattern.words[0] | pattern.words[0] >> 4;
  const uint64_t lines23 = Tall ? pattern.words[1] | pattern.words[1] >> 4 : 0;
  if (pairs >= WordRunPairs) {
    PaintRunLines<Tall, uint64_t>(planes, base, pairs, lines01, lines23);
  } else if (pairs >= LineRunPairs) {
    PaintRunLines<Tall, uint32_t>(planes, base, pairs, lines01, lines23);
  } else {
    for (ptrdiff_t pair = base; pair < base + pairs; ++pair) {
      PaintPlanePair<Tall, 0>(planes[0] + pair, lines01, lines23);
      PaintPlanePair<Tall, 1>(planes[1] + pair, lines01, lines23);
      PaintPlanePair<Tall, 2>(planes[2] + pair, lines01, lines23);
    }
  }
}

inline uint32_t PairNumbers(const uint16_t *numbers, ptrdiff_t pair) {
  uint32_t both;
  std::memcpy(&both, numbers + 2 * pair, sizeof both);
  return both;
}

// The first pair after `pair` whose numbers are not `both`: the next pair
// alone (most runs are one pair), then two pairs at a time.
inline ptrdiff_t RunEnd(const uint16_t *numbers, ptrdiff_t pair, uint32_t both) {
  ptrdiff_t end = pair + 1;
  if (end == RowPairs || PairNumbers(numbers, end) != both) return end;
  const uint64_t twice = both | uint64_t{both} << 32;
  for (++end; end + 2 <= RowPairs; end += 2) {
    uint64_t next;
    std::memcpy(&next, numbers + 2 * end, sizeof next);
    if (next != twice) break;
  }
  if (end < RowPairs && PairNumbers(numbers, end) == both) ++end;
  return end;
}

// The pattern of one cell: its painter's, or for FillPainter the next fill
// pattern, after which `fill` moves on by `fillStep`.
template <bool Tall>
inline PairLines CellPattern(const PairLines *patterns, uint16_t number, const uint8_t **fill, int32_t fillStep) {
  if (number != FillPainter) return patterns[number];
  PairLines pattern = StreamPairLines(*fill, Tall);  // 6 bytes for 4-line cells
  *fill += fillStep;
  return pattern;
}

// The planes starting at row `row` of `target`, so that a pair's index is
// its byte offset. A local copy, so that the pointers stay in registers
// while the row's bytes are stored.
struct RowPlanes {
  uint8_t *planes[PlaneCount];
};

inline RowPlanes RowPlanesOf(const PaintTarget *target, int32_t row) {
  const ptrdiff_t rowBytes = row * (target->tall ? TallCellLines : ShortCellLines) * PlaneLineBytes;
  return {{target->planes[0] + rowBytes, target->planes[1] + rowBytes, target->planes[2] + rowBytes}};
}

template <bool Tall>
void PaintPainterRow(RowPlanes row, const uint16_t *numbers, const PairLines *patterns, const uint8_t *fill,
                     int32_t fillStep) {
  for (ptrdiff_t pair = 0; pair < RowPairs;) {
    const uint32_t both = PairNumbers(numbers, pair);
    const uint16_t left = static_cast<uint16_t>(both);
    const uint16_t right = static_cast<uint16_t>(both >> 16);
    if (left == right && left != FillPainter) {
      const ptrdiff_t end = RunEnd(numbers, pair, both);
      PaintRun<Tall>(row.planes, pair, end - pair, patterns[left]);
      pair = end;
      continue;
    }
    const PairLines leftPattern = CellPattern<Tall>(patterns, left, &fill, fillStep);
    const PairLines rightPattern = CellPattern<Tall>(patterns, right, &fill, fillStep);
    PaintWholePair<Tall>(row.planes, pair, leftPattern, rightPattern);
    ++pair;
  }
}

// A row of fill patterns: a pair's plane bytes put together from the two
// patterns' stream bytes, the left one's nibbles high. With 64-bit
// registers through PairLines, as every other row; with 32-bit ones byte by
// byte, which takes there a third less time than PairLines' words, two
// registers each.
template <bool Tall>
void PaintFillRow(RowPlanes row, const uint8_t *fill) {
  constexpr int32_t FillBytes = Tall ? LongPatternBytes : ShortPatternBytes;
  for (ptrdiff_t pair = 0; pair < RowPairs; ++pair, fill += 2 * FillBytes) {
    const uint8_t *left = fill;
    const uint8_t *right = fill + FillBytes;
    if constexpr (sizeof(uintptr_t) >= sizeof(uint64_t)) {
      PaintWholePair<Tall>(row.planes, pair, StreamPairLines(left, Tall), StreamPairLines(right, Tall));
    } else {
      for (int32_t plane = 0; plane < PlaneCount; ++plane) {
        for (int32_t half = 0; half < (Tall ? 2 : 1); ++half) {
          const uint8_t a = left[half * PlaneCount + plane];
          const uint8_t b = right[half * PlaneCount + plane];
          uint8_t *target = row.planes[plane] + pair + 2 * half * PlaneLineBytes;
          target[0] = static_cast<uint8_t>((a & 0xF0) | (b >> 4));
          target[PlaneLineBytes] = static_cast<uint8_t>((a << 4) | (b & 0x0F));
        }
      }
    }
  }
}

}  // namespace

void PaintPainterRow(const PaintTarget *target, int32_t row, const uint16_t *numbers, const PairLines *patterns,
                     const uint8_t *fill, int32_t fillStep) {
  if (target->tall)
    PaintPainterRow<true>(RowPlanesOf(target, row), numbers, patterns, fill, fillStep);
  else
    PaintPainterRow<false>(RowPlanesOf(target, row), numbers, patterns, fill, fillStep);
}

void PaintFillRow(const PaintTarget *target, int32_t row, const uint8_t *fill) {
  if (target->tall)
    PaintFillRow<true>(RowPlanesOf(target, row), fill);
  else
    PaintFillRow<false>(RowPlanesOf(target, row), fill);
}
