// The picture's geometry and the cell stream's field sizes, shared by the
// decoder, the encoder and the plug-in's probe.
#pragma once

#include <cstdint>

enum : int32_t {
  GridColumns = 160,  // 640 pixels in cells of 4
  GridRows = 100,     // 200 lines in cells of 2, or 400 in cells of 4
  GridCells = GridColumns * GridRows,
  PlaneCount = 3,     // weights 1, 2 and 4: blue, red, green
  StreamEndMark = 0xFF,
};

enum : int32_t {
  CellPixels = 4,      // one nibble of a plane byte
  ShortCellLines = 2,  // mode 0: a 200-line picture
  TallCellLines = 4,   // any other mode: a 400-line picture
  PictureWidth = GridColumns * CellPixels,
  ShortPictureLines = GridRows * ShortCellLines,
  TallPictureLines = GridRows * TallCellLines,
  ShortPatternBytes = 3,     // lines 0 and 1 of each plane
  LongPatternBytes = 6,      // and lines 2 and 3
  PatternLinesPerPlane = 4,  // a TilePattern holds the tallest cell
};

// The first byte of a region entry: its form, above the cell index's top bits.
enum : uint8_t {
  ColumnRunFlag = 0x80,
  RowRunFlag = 0x40,  // looked at only without the column-run flag
};

// A stream's first byte, as a picture's first byte is judged before decoding:
// 0 starts a 200-line picture, 1 to 3 a 400-line one; above 3 is not taken.
enum : uint8_t {
  HighestFirstByte = 3,
};
