// The format's facts, written once for the decoder, the encoder, the plug-in's
// probe and the library face: the picture's geometry, the cell stream's field
// sizes, the first-byte rule and the eight colours. The stream's layout is
// drawn at the top of decoder/group_list.h.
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

inline bool IsPictureFirstByte(uint8_t first) { return first <= HighestFirstByte; }

// The height that a picture with this first byte has, when every group
// header equals it.
inline int32_t FirstByteLines(uint8_t first) { return first == 0 ? ShortPictureLines : TallPictureLines; }

// The eight digital colours: bit 0 of a colour number lights blue, bit 1 red,
// bit 2 green, each fully or not at all; planes 0, 1 and 2 carry those bits.
enum : uint8_t {
  BlueBit = 1,
  RedBit = 2,
  GreenBit = 4,
  ChannelOn = 255,
};

enum : int32_t {
  DigitalColourCount = 8,
};

struct DigitalRgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// The colour of colour number `colour` (0 to 7).
constexpr DigitalRgb DigitalColour(uint8_t colour) {
  return {static_cast<uint8_t>(colour & RedBit ? ChannelOn : 0), static_cast<uint8_t>(colour & GreenBit ? ChannelOn : 0),
          static_cast<uint8_t>(colour & BlueBit ? ChannelOn : 0)};
}
