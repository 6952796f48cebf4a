/*
 * Packs each cell's pixels into one number, so that equal patterns compare equal, and unpacks it
 * again into pattern bytes. CellPattern and PatternNibble share one formula for a nibble's place,
 * so a change to either must be made in both.
 */
#include "encoder/cell_patterns.h"

namespace {

constexpr int32_t NibbleBits = 4;

uint32_t PatternNibble(PatternKey key, int32_t plane, int32_t line) {
  return static_cast<uint32_t>(key >> (NibbleBits * (plane * PatternLinesPerPlane + line))) & 0xF;
}

PatternKey CellPattern(const IndexedPicture *picture, int32_t cellLines, int32_t column, int32_t row) {
  PatternKey key = 0;
  for (int32_t line = 0; line < cellLines; ++line) {
    const uint8_t *pixels =
        picture->pixels + static_cast<size_t>((row * cellLines + line) * PictureWidth + column * CellPixels);
    for (int32_t plane = 0; plane < PlaneCount; ++plane) {
      uint32_t nibble = 0;
      // Pixels 1, 0, 3, 2 give nibble 1010 in plane 0 and 0011 in plane 1.
      for (int32_t x = 0; x < CellPixels; ++x) nibble = nibble << 1 | ((pixels[x] >> plane) & 1u);
      key |= static_cast<PatternKey>(nibble) << (NibbleBits * (plane * PatternLinesPerPlane + line));
    }
  }
  return key;
}

}  // namespace

// Relies on the checks EncodeCellStream makes first: any height but 200 is read as 4-line cells.
void ReadCellPatterns(const IndexedPicture *picture, CellPatterns *patterns) {
  patterns->cellLines = picture->height == ShortPictureLines ? ShortCellLines : TallCellLines;
  for (int32_t row = 0; row < GridRows; ++row)
    for (int32_t column = 0; column < GridColumns; ++column)
      patterns->keys[row * GridColumns + column] = CellPattern(picture, patterns->cellLines, column, row);
}

bool RepeatsFirstTwoLines(PatternKey key) {
  for (int32_t plane = 0; plane < PlaneCount; ++plane)
    if (PatternNibble(key, plane, 2) != PatternNibble(key, plane, 0) ||
        PatternNibble(key, plane, 3) != PatternNibble(key, plane, 1))
      return false;
  return true;
}

int32_t WritePatternBytes(PatternKey key, int32_t patternBytes, uint8_t *out) {
  for (int32_t byte = 0; byte < patternBytes; ++byte) {
    int32_t plane = byte % PlaneCount;
    int32_t firstLine = byte / PlaneCount * 2;  // bytes 0 to 2: lines 0, 1; bytes 3 to 5: lines 2, 3
    out[byte] = static_cast<uint8_t>(PatternNibble(key, plane, firstLine) << 4 |
                                     PatternNibble(key, plane, firstLine + 1));
  }
  return patternBytes;
}
