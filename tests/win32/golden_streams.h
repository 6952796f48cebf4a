// Cell streams that both builds decode: the native build writes the DIB
// blocks it makes of them as golden files, and the Windows host compares
// what iftrv.spi makes of the same streams with them byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/plugin_api.h"

typedef std::vector<uint8_t> Bytes;

// Deterministic pattern bytes for the fill pass, the same on every platform.
inline void AppendFillPatterns(Bytes *stream, size_t count, size_t patternBytes, uint32_t seed) {
  uint32_t state = seed;
  for (size_t i = 0; i < count * patternBytes; ++i) {
    state = state * 1664525u + 1013904223u;
    stream->push_back(static_cast<uint8_t>(state >> 24));
  }
}

// One rectangle over the whole grid, no fill pattern: 640 x 200.
inline Bytes RectangleStream() { return {0x00, 0x12, 0x34, 0x56, 0x00, 0x00, 0x9F, 0x63, 0xFF, 0xFF, 0xFF}; }

// Header 2: a rectangle, a row run, a column run and a single cell mark 266
// cells; 15734 six-byte fill patterns follow: 640 x 400.
inline Bytes MixedGroupStream() {
  Bytes stream = {0x02, 0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF, 0x00, 0xA1, 0x03, 0x02, 0x40, 0x00,
                  0x9F, 0x80, 0x00, 0x63, 0xFF, 0x05, 0x07, 0xFF, 0xFF};
  AppendFillPatterns(&stream, 15734, 6, 1);
  return stream;
}

// No group at all: 16000 three-byte fill patterns, 640 x 200.
inline Bytes FillOnlyStream() {
  Bytes stream = {0xFF};
  AppendFillPatterns(&stream, 16000, 3, 2);
  return stream;
}

// Header 1: 3-byte group pattern in 4-line cells, a rectangle of 21 rows by
// 11 columns and the two corner cells, then 15767 six-byte fill patterns.
inline Bytes HeaderOneStream() {
  Bytes stream = {0x01, 0x9A, 0xBC, 0xDE, 0x06, 0x4A, 20, 30, 0xFF, 0x00, 0x00, 0x9F, 0x63, 0xFF, 0xFF};
  AppendFillPatterns(&stream, 15767, 6, 3);
  return stream;
}

// The whole grid, then a single cell outside it that must be skipped.
inline Bytes OutsideCellStream() {
  return {0x00, 0x11, 0x22, 0x33, 0x00, 0x00, 0x9F, 0x63, 0xFF, 200, 150, 0xFF, 0xFF};
}

// Streams that end before they are complete: only a file has an end that
// the decoder can see, a memory image must hold the whole stream.
inline Bytes CutRectangleStream() { return {0x00, 0x12, 0x34, 0x56, 0x00, 0x00, 0x9F}; }
inline Bytes CutFillStream() {
  Bytes stream = {0xFF};
  AppendFillPatterns(&stream, 100, 3, 4);
  return stream;
}

struct GoldenStream {
  const char *name;  // golden files: <name>.info.bin and <name>.bits.bin
  Bytes (*build)();
  int32_t status;  // what GetPicture answers; golden files only for StatusOk
  int32_t height;  // picture lines when decoded
};

constexpr GoldenStream GoldenStreams[] = {
    {"rectangle", RectangleStream, StatusOk, 200},
    {"mixed-groups", MixedGroupStream, StatusOk, 400},
    {"fill-only", FillOnlyStream, StatusOk, 200},
    {"header-one", HeaderOneStream, StatusOk, 400},
    {"outside-cell", OutsideCellStream, StatusOk, 200},
    {"cut-rectangle", CutRectangleStream, StatusBrokenData, 0},
    {"cut-fill", CutFillStream, StatusBrokenData, 0},
};
