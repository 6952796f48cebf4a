// PaintCell on planes full of distinct bytes: exactly the cell's nibbles of
// exactly its lines change, in every plane, and nothing else.
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "decoder/decode_context.h"
#include "support/case_names.h"

namespace {

struct PaintFixture {
  std::unique_ptr<DecodeContext> context = std::make_unique<DecodeContext>();
  std::unique_ptr<BitPlane> planes[PlaneCount] = {std::make_unique<BitPlane>(), std::make_unique<BitPlane>(),
                                                  std::make_unique<BitPlane>()};
  BitPlane background[PlaneCount];

  PaintFixture() {
    for (int plane = 0; plane < PlaneCount; ++plane) {
      for (int i = 0; i < BitPlaneBytes; ++i) background[plane].bytes[i] = static_cast<uint8_t>(i * 37 + plane * 101 + 11);
      *planes[plane] = background[plane];
      context->planes[plane] = planes[plane].get();
    }
  }

  // Twelve pattern lines whose two nibbles differ, so that the parity's
  // choice of nibble shows.
  void SetPattern(uint8_t seed) {
    for (int i = 0; i < 12; ++i)
      context->pattern.lines[i] = static_cast<uint8_t>((((seed + i) & 15) << 4) | ((seed + 3 * i + 5) & 15));
  }
};

struct PaintCase {
  uint8_t mode;
  int32_t column;
  int32_t row;
  int32_t firstByte;  // of the cell's top line in every plane
  int lines;
};

std::string LabelOf(const PaintCase &c) {
  return "mode " + std::to_string(c.mode) + ", column " + std::to_string(c.column) + ", row " + std::to_string(c.row);
}

class PaintCellCases : public testing::TestWithParam<PaintCase> {};

TEST_P(PaintCellCases, ChangesOnlyTheCellsNibbles) {
  const PaintCase &c = GetParam();
  PaintFixture fixture;
  fixture.SetPattern(c.mode + 1);
  fixture.context->mode = c.mode;
  PaintCell(fixture.context.get(), c.column, c.row);

  const uint8_t own = c.column % 2 == 0 ? 0xF0 : 0x0F;
  for (int plane = 0; plane < PlaneCount; ++plane) {
    std::set<int> painted;
    for (int line = 0; line < c.lines; ++line) {
      int at = c.firstByte + line * PlaneLineBytes;
      painted.insert(at);
      uint8_t patternLine = fixture.context->pattern.lines[plane * 4 + line];
      uint8_t expected = static_cast<uint8_t>((fixture.background[plane].bytes[at] & ~own) | (patternLine & own));
      EXPECT_EQ(fixture.planes[plane]->bytes[at], expected) << "plane " << plane << " line " << line;
    }
    for (int i = 0; i < BitPlaneBytes; ++i) {
      if (painted.count(i)) continue;
      ASSERT_EQ(fixture.planes[plane]->bytes[i], fixture.background[plane].bytes[i]) << "plane " << plane << " byte " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaintCellCases,
    testing::Values(PaintCase{0, 0, 0, 0, 2},                   // high nibbles of bytes 0 and 80
                    PaintCase{0, 1, 0, 0, 2},                   // low nibbles of the same bytes
                    PaintCase{0, 159, 0, 79, 2},                // pixels 636 to 639
                    PaintCase{0, 6, 99, 15840 + 3, 2},          // lines 198 and 199
                    PaintCase{0, 159, 99, 15840 + 79, 2},       // the last byte of a 200-line picture
                    PaintCase{1, 0, 0, 0, 4},
                    PaintCase{1, 6, 99, 31680 + 3, 4},          // lines 396 to 399
                    PaintCase{1, 159, 99, 31680 + 79, 4},       // up to byte 31,999
                    PaintCase{2, 159, 99, 31680 + 79, 4},       // any mode but 0 paints as 1
                    PaintCase{0xFF, 42, 17, 17 * 320 + 21, 4},
                    PaintCase{0, 43, 17, 17 * 160 + 21, 2}),    // lines 2 and 3 of the pattern leave no trace
    NamedByLabel());

TEST(PaintCell, NeighboursKeepTheirNibblesAndRepaintingReplaces) {
  PaintFixture fixture;
  DecodeContext *context = fixture.context.get();
  context->mode = 1;
  fixture.SetPattern(3);
  TilePattern left = context->pattern;
  PaintCell(context, 10, 4);
  fixture.SetPattern(9);
  PaintCell(context, 11, 4);
  fixture.SetPattern(6);
  PaintCell(context, 10, 4);  // painted again: the new pattern in every nibble
  TilePattern again = context->pattern;
  fixture.SetPattern(9);
  TilePattern right = context->pattern;
  for (int plane = 0; plane < PlaneCount; ++plane) {
    for (int line = 0; line < 4; ++line) {
      uint8_t byte = fixture.planes[plane]->bytes[4 * 320 + 5 + line * PlaneLineBytes];
      EXPECT_EQ(byte & 0xF0, again.lines[plane * 4 + line] & 0xF0) << "plane " << plane << " line " << line;
      EXPECT_EQ(byte & 0x0F, right.lines[plane * 4 + line] & 0x0F) << "plane " << plane << " line " << line;
      EXPECT_NE(again.lines[plane * 4 + line] & 0xF0, left.lines[plane * 4 + line] & 0xF0);
    }
  }
}

}  // namespace
