// Streams made to cost a decoder the most work per byte: group lists whose
// entries repaint the picture, or parts of it, over and over. Valid
// pictures all: the tests decode them (small) against the model, the
// benchmark times them (large) against the longest real stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/cell_stream_model.h"
#include "support/sample_streams.h"

enum class CraftedKind {
  FullRectangles,             // one group: the rectangle of the whole grid, again and again
  FullRectanglesAfterHeight,  // the same after an empty group of the other cell height, 6-byte patterns
  PartialRows,                // rows 1 to 98, columns 1 to 158, again and again; the edge cells filled
  GroupPerRectangle,          // a group of its own for every whole-grid rectangle
  SingleCellsOverAndOver,     // one group: every cell as a single cell, round after round
  TinyGroups,                 // groups of one single cell each, round after round of the grid
};

constexpr CraftedKind CraftedKinds[] = {CraftedKind::FullRectangles,    CraftedKind::FullRectanglesAfterHeight,
                                        CraftedKind::PartialRows,       CraftedKind::GroupPerRectangle,
                                        CraftedKind::SingleCellsOverAndOver, CraftedKind::TinyGroups};

inline const char *CraftedName(CraftedKind kind) {
  switch (kind) {
    case CraftedKind::FullRectangles: return "full_rectangles";
    case CraftedKind::FullRectanglesAfterHeight: return "full_rectangles_after_height";
    case CraftedKind::PartialRows: return "partial_rows";
    case CraftedKind::GroupPerRectangle: return "group_per_rectangle";
    case CraftedKind::SingleCellsOverAndOver: return "single_cells_over_and_over";
    case CraftedKind::TinyGroups: return "tiny_groups";
  }
  return "";
}

// A pattern byte that changes with `i`, so that which painter came last shows.
inline uint8_t CraftedPatternByte(size_t i, int k) { return static_cast<uint8_t>(i * 29 + k * 83 + 7); }

// The stream of `kind`, at most about `bytes` long (its entries repeated as
// often as fits).
inline Bytes CraftedStream(CraftedKind kind, size_t bytes) {
  Bytes stream;
  stream.reserve(bytes + 64);
  auto pattern = [&](size_t i, int length) {
    for (int k = 0; k < length; ++k) stream.push_back(CraftedPatternByte(i, k));
  };
  auto repeat = [&](const Bytes &entry, size_t tail) {
    while (stream.size() + entry.size() + tail <= bytes) stream.insert(stream.end(), entry.begin(), entry.end());
  };
  const Bytes wholeGrid = {0x00, 0x00, 0xFF, 0xFF};  // index 0, last column and row beyond the grid
  switch (kind) {
    case CraftedKind::FullRectangles:
      stream.push_back(0x00);
      pattern(0, 3);
      repeat(wholeGrid, 3);
      stream.insert(stream.end(), {0xFF, 0xFF, 0xFF});
      break;
    case CraftedKind::FullRectanglesAfterHeight:
      stream.push_back(0x00);
      pattern(0, 3);
      stream.insert(stream.end(), {0xFF, 0xFF, 0x02});
      pattern(1, 6);
      repeat(wholeGrid, 3);
      stream.insert(stream.end(), {0xFF, 0xFF, 0xFF});
      break;
    case CraftedKind::PartialRows: {
      constexpr size_t EdgeCells = 16000 - 98 * 158;
      stream.push_back(0x00);
      pattern(0, 3);
      repeat({0x00, 0xA1, 0x9E, 0x62}, 3 + 3 * EdgeCells);  // index 161: row 1, column 1
      stream.insert(stream.end(), {0xFF, 0xFF, 0xFF});
      stream = Join({stream, NumberedPatterns(EdgeCells, 3)});
      break;
    }
    case CraftedKind::GroupPerRectangle:
      for (size_t group = 0; stream.size() + 11 <= bytes; ++group) {
        stream.push_back(0x00);
        pattern(group, 3);
        stream.insert(stream.end(), {0x00, 0x00, 0x9F, 0x63, 0xFF, 0xFF});
      }
      stream.push_back(0xFF);
      break;
    case CraftedKind::SingleCellsOverAndOver:
    case CraftedKind::TinyGroups: {
      // Every round of the grid paints all of its cells again; a round
      // that the size cuts short leaves the rest to the fill pass.
      const bool tiny = kind == CraftedKind::TinyGroups;
      const size_t entryBytes = tiny ? 8 : 2;
      std::vector<bool> marked(16000);
      size_t unmarked = 16000;
      if (!tiny) {
        stream.push_back(0x00);
        pattern(0, 3);
        stream.push_back(0xFF);
      }
      for (size_t entry = 0; stream.size() + entryBytes + 3 + 3 * (unmarked - (marked[entry * 7 % 16000] ? 0 : 1)) <= bytes;
           ++entry) {
        // Cells 7 apart, so that each round takes them in another order.
        const size_t cell = entry * 7 % 16000;
        const uint8_t column = static_cast<uint8_t>(cell % 160);
        const uint8_t row = static_cast<uint8_t>(cell / 160);
        if (tiny) {
          stream.push_back(0x00);
          pattern(entry, 3);
          stream.insert(stream.end(), {0xFF, column, row, 0xFF});
        } else {
          stream.insert(stream.end(), {column, row});
        }
        if (!marked[cell]) --unmarked;
        marked[cell] = true;
      }
      if (!tiny) stream.push_back(0xFF);  // the end of the single cells
      stream.push_back(0xFF);
      stream = Join({stream, NumberedPatterns(unmarked, 3)});
      break;
    }
  }
  return stream;
}

// The crafted streams at the size the tests decode against the model, whose
// plain painting costs each entry all the cells it names: 64 KB, a quarter
// of that in the sanitizers' build, whose slower code would take a minute.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizedBuild = true;
#elif defined(__has_feature)
constexpr bool SanitizedBuild = __has_feature(address_sanitizer);
#else
constexpr bool SanitizedBuild = false;
#endif
constexpr size_t CraftedTestBytes = (SanitizedBuild ? 16 : 64) * 1024;
template <CraftedKind Kind>
Bytes CraftedTestStream() {
  return CraftedStream(Kind, CraftedTestBytes);
}

// `Groups` groups of one single cell each, cells 7 apart, then a fill
// pattern for every other cell: at the number of groups the decoder's
// recording holds (2,048) and one more.
template <int Groups>
Bytes OneCellGroups() {
  Bytes stream;
  for (int group = 0; group < Groups; ++group) {
    const int cell = group * 7 % 16000;
    stream.insert(stream.end(), {0x00, CraftedPatternByte(group, 0), CraftedPatternByte(group, 1),
                                 CraftedPatternByte(group, 2), 0xFF, static_cast<uint8_t>(cell % 160),
                                 static_cast<uint8_t>(cell / 160), 0xFF});
  }
  return Join({stream, {0xFF}, NumberedPatterns(16000 - Groups, 3)});
}

// A group of 2-line cells, then groups of 4-line ones painting over it and
// beside it, so that the cell height changes right after the first group;
// then the fill patterns (6 bytes) of the cells no group painted.
inline Bytes HeightChangeAfterFirstGroup() {
  Bytes stream = Join({{0x00, 0x12, 0x34, 0x56, 0x00, 0x00, 0x9F, 0x31, 0xFF, 0x05, 0x63, 0xFF},  // rows 0 to 49; cell (5, 99)
                       {0x02, 0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34},
                       {0x0C, 0x8A, 0x64, 0x50, 0x80, 0x03, 0x63, 0xFF, 0xFF},  // columns 10 to 100 of rows 20 to 80; column 3
                       {0x09, 0x21, 0x0F, 0xE3, 0xC4, 0xA5, 0x86},
                       {0x78, 0x98, 0x9F, 0xFF, 0x9F, 0x00, 0xFF},  // row 90 from column 88; cell (159, 0)
                       {0xFF}, NumberedPatterns(16000, 6)});
  stream.resize(DecodeWithModel(stream).bytesRead);
  return stream;
}
