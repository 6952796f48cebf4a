// The encoder's view of a picture: one tile pattern per cell of the grid.
#pragma once

#include <cstdint>

#include "decoder/cell_stream_format.h"
#include "encoder/cell_encoder.h"

// A cell's pattern as one number: the 4-bit line l of plane p at bits
// 4 * (p * 4 + l), the cell's leftmost pixel in the nibble's top bit. Lines 2
// and 3 stay 0 in a 200-line picture.
typedef uint64_t PatternKey;

struct CellPatterns {
  int32_t cellLines;  // 2 or 4
  PatternKey keys[GridCells];
};

void ReadCellPatterns(const IndexedPicture *picture, CellPatterns *patterns);

// True when lines 2 and 3 of every plane repeat lines 0 and 1, so that a
// 4-line cell can be painted from the 3-byte pattern form.
bool RepeatsFirstTwoLines(PatternKey key);

// Writes the 3-byte form (lines 0 and 1) or the 6-byte form; returns the
// number of bytes written.
int32_t WritePatternBytes(PatternKey key, int32_t patternBytes, uint8_t *out);
