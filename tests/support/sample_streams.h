// Cell streams that several tests decode, and helpers to write more.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "support/test_files.h"

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes &part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

inline Bytes Repeat(const Bytes &pattern, size_t count) {
  Bytes repeated;
  for (size_t i = 0; i < count; ++i) repeated.insert(repeated.end(), pattern.begin(), pattern.end());
  return repeated;
}

// `count` fill patterns of `size` bytes, each different from its neighbours.
inline Bytes NumberedPatterns(size_t count, size_t size) {
  Bytes patterns;
  for (size_t i = 0; i < count; ++i)
    for (size_t k = 0; k < size; ++k) patterns.push_back(static_cast<uint8_t>(i * (2 * k + 7) + 31 * k + 1));
  return patterns;
}

// One rectangle over the whole grid: 640 x 200, no fill pattern.
inline Bytes ElevenByteStream() { return {0x00, 0x12, 0x34, 0x56, 0x00, 0x00, 0x9F, 0x63, 0xFF, 0xFF, 0xFF}; }

// The colour number of pixel `x` on stored line `line` of ElevenByteStream's
// picture: its pattern 12 34 56 gives 0, 4, 2, 7 on a cell's first line and
// 0, 6, 5, 0 on its second (planes of weight 1, 2 and 4; left pixel in bit 3).
inline int ElevenByteStreamColour(int x, int line) {
  static constexpr int Colours[2][4] = {{0, 4, 2, 7}, {0, 6, 5, 0}};
  return Colours[line % 2][x % 4];
}

// Every region form in one group of header 2: 266 cells marked, 15734 fill
// patterns of 6 bytes, 94426 bytes in all.
constexpr size_t MixedFormsFillCount = 15734;
inline Bytes MixedFormsStream() {
  return Join({{0x02, 0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF},
               {0x00, 0xA1, 0x03, 0x02},
               {0x40, 0x00, 0x9F},
               {0x80, 0x00, 0x63},
               {0xFF},
               {0x05, 0x07},
               {0xFF},
               {0xFF},
               NumberedPatterns(MixedFormsFillCount, 6)});
}

// Short streams that pass through every state of the grammar (headers 2, 0
// and 1, each region form, single cells, a short fill pass of 6-byte
// patterns), small enough to cut at every length.
inline Bytes CompactTallStream() {
  return Join({{0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66},
               {0x00, 0x00, 0x9F, 0x62},  // rectangle: rows 0 to 98
               {0x7D, 0xE0, 0x95},        // row run: row 99, columns 0 to 149
               {0xBE, 0x76, 0x63},        // column run: column 150 of row 99
               {0xC0, 0x00, 0x00},        // column run with both flags: cell (0, 0) again
               {0xFF, 0x97, 0x63, 0x98, 0x63, 0xFF},
               {0x00, 0x77, 0x88, 0x99, 0x00, 0xA1, 0x01, 0x01, 0xFF, 0x99, 0x63, 0xFF},
               {0x01, 0xAA, 0xBB, 0xCC, 0xFF, 0xFF},
               {0xFF},
               NumberedPatterns(6, 6)});  // columns 154 to 159 of row 99
}

// The same forms ending with a group of header 0: 3-byte fill, 200 lines.
inline Bytes CompactShortStream() {
  return Join({{0x01, 0x12, 0x34, 0x56, 0x00, 0x00, 0x9F, 0x62, 0xFF, 0x97, 0x63, 0xFF},
               {0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x7D, 0xE0, 0x95, 0xBE, 0x76, 0x63, 0xFF, 0x98, 0x63, 0xFF},
               {0x00, 0x77, 0x88, 0x99, 0xFF, 0x99, 0x63, 0xFF},
               {0xFF},
               NumberedPatterns(6, 3)});
}
