// Cell streams that every build decodes besides the sample pictures: the
// native build writes them and what it makes of them as golden files, once
// that is the model's DIB byte for byte, and the Windows host compares what
// iftrv.spi and iftrv.sph make of the same streams with them byte for byte,
// as the web viewer's tests do with what its module makes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/plugin_api.h"
#include "support/crafted_streams.h"
#include "support/sample_streams.h"

// No group at all: 16000 three-byte fill patterns, 640 x 200.
inline Bytes FillOnlyStream() { return Join({{0xFF}, NumberedPatterns(16000, 3)}); }

// Header 1: 3-byte group pattern in 4-line cells, a rectangle of 21 rows by
// 11 columns and the two corner cells, then 15767 six-byte fill patterns.
inline Bytes HeaderOneStream() {
  return Join({{0x01, 0x9A, 0xBC, 0xDE, 0x06, 0x4A, 20, 30, 0xFF, 0x00, 0x00, 0x9F, 0x63, 0xFF, 0xFF},
               NumberedPatterns(15767, 6)});
}

// The whole grid, then a single cell outside it that must be skipped.
inline Bytes OutsideCellStream() {
  return {0x00, 0x11, 0x22, 0x33, 0x00, 0x00, 0x9F, 0x63, 0xFF, 200, 150, 0xFF, 0xFF};
}

// Streams that end before they are complete: only a file has an end that
// the decoder can see, a memory image must hold the whole stream.
inline Bytes CutElevenByteStream() {
  Bytes stream = ElevenByteStream();
  stream.resize(7);
  return stream;
}
inline Bytes CutFillStream() { return Join({{0xFF}, NumberedPatterns(100, 3)}); }

struct GoldenStream {
  const char *name;  // of its golden files
  Bytes (*build)();
  int32_t status;  // what GetPicture answers
};

constexpr GoldenStream GoldenStreams[] = {
    {"eleven-bytes", ElevenByteStream, StatusOk},
    {"mixed-forms", MixedFormsStream, StatusOk},
    {"compact-tall", CompactTallStream, StatusOk},
    {"compact-short", CompactShortStream, StatusOk},
    {"fill-only", FillOnlyStream, StatusOk},
    {"header-one", HeaderOneStream, StatusOk},
    {"outside-cell", OutsideCellStream, StatusOk},
    {"cut-eleven-bytes", CutElevenByteStream, StatusBrokenData},
    {"cut-fill", CutFillStream, StatusBrokenData},
    {"groups-2048", OneCellGroups<2048>, StatusOk},
    {"groups-2049", OneCellGroups<2049>, StatusOk},
    {"height-change-after-first-group", HeightChangeAfterFirstGroup, StatusOk},
    {"full-rectangles", CraftedTestStream<CraftedKind::FullRectangles>, StatusOk},
    {"full-rectangles-after-height", CraftedTestStream<CraftedKind::FullRectanglesAfterHeight>, StatusOk},
    {"partial-rows", CraftedTestStream<CraftedKind::PartialRows>, StatusOk},
    {"group-per-rectangle", CraftedTestStream<CraftedKind::GroupPerRectangle>, StatusOk},
    {"single-cells-over-and-over", CraftedTestStream<CraftedKind::SingleCellsOverAndOver>, StatusOk},
    {"tiny-groups", CraftedTestStream<CraftedKind::TinyGroups>, StatusOk},
};
