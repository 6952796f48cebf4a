// The cell painter: merges the current pattern into one cell's nibble of each
// plane. Runs once per painted cell, so it is straight-line work.
#include "decoder/decode_context.h"

namespace {

constexpr int32_t ShortCellRowBytes = 2 * PlaneLineBytes;  // a grid row of 2-line cells
constexpr int32_t TallCellRowBytes = 4 * PlaneLineBytes;   // a grid row of 4-line cells
constexpr uint8_t KeepRightNibble = 0x0F;  // an even column owns the high nibble
constexpr uint8_t KeepLeftNibble = 0xF0;   // an odd column owns the low nibble

// Pattern bytes: plane p, line l at p * 4 + l.
enum : int32_t { Plane0 = 0, Plane1 = 4, Plane2 = 8 };

inline void MergeLine(uint8_t *target, uint8_t keep, uint8_t patternLine) {
  *target = static_cast<uint8_t>((*target & keep) | (patternLine & ~keep));
}

}  // namespace

void PaintCell(DecodeContext *context, int32_t column, int32_t row) {
  const uint8_t *pattern = context->pattern.lines;
  const uint8_t keep = (column & 1) ? KeepLeftNibble : KeepRightNibble;
  const bool tall = context->mode != 0;
  const int32_t base = row * (tall ? TallCellRowBytes : ShortCellRowBytes) + (column >> 1);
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
