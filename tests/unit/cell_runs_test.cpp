// The painters of many cells at once, PaintCellRectangle for group regions
// and PaintFillRow for the fill pass, against PaintCell applied one cell at a
// time, on planes full of distinct bytes: the same bytes everywhere.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/decode_context.h"
#include "support/case_names.h"

namespace {

struct Painting {
  std::unique_ptr<DecodeContext> context = std::make_unique<DecodeContext>();
  std::unique_ptr<BitPlane> planes[PlaneCount] = {std::make_unique<BitPlane>(), std::make_unique<BitPlane>(),
                                                  std::make_unique<BitPlane>()};

  explicit Painting(uint8_t mode) {
    for (int plane = 0; plane < PlaneCount; ++plane) {
      for (int i = 0; i < BitPlaneBytes; ++i) planes[plane]->bytes[i] = static_cast<uint8_t>(i * 37 + plane * 101 + 11);
      context->planes[plane] = planes[plane].get();
    }
    context->mode = mode;
    // Nibbles that differ, so that a cell taking its neighbour's nibble shows.
    for (int i = 0; i < 12; ++i) context->pattern.lines[i] = static_cast<uint8_t>(((i + 5) & 15) << 4 | ((3 * i + 1) & 15));
    for (uint8_t &mark : context->cellMap.cells) mark = 0;
  }
};

void ExpectSamePlanes(const Painting &actual, const Painting &expected) {
  for (int plane = 0; plane < PlaneCount; ++plane)
    for (int i = 0; i < BitPlaneBytes; ++i)
      ASSERT_EQ(actual.planes[plane]->bytes[i], expected.planes[plane]->bytes[i]) << "plane " << plane << " byte " << i;
}

struct RectangleCase {
  uint8_t mode;
  int32_t firstColumn, firstRow, lastColumn, lastRow;
};

std::string LabelOf(const RectangleCase &c) {
  return "mode " + std::to_string(c.mode) + ", columns " + std::to_string(c.firstColumn) + " to " +
         std::to_string(c.lastColumn) + ", rows " + std::to_string(c.firstRow) + " to " + std::to_string(c.lastRow);
}

class RectangleCases : public testing::TestWithParam<RectangleCase> {};

TEST_P(RectangleCases, PaintAsEveryCellByItself) {
  const RectangleCase &c = GetParam();
  Painting whole(c.mode);
  Painting cells(c.mode);
  PaintCellRectangle(whole.context.get(), c.firstColumn, c.firstRow, c.lastColumn, c.lastRow);
  for (int32_t row = c.firstRow; row <= c.lastRow; ++row)
    for (int32_t column = c.firstColumn; column <= c.lastColumn; ++column) PaintCell(cells.context.get(), column, row);
  ExpectSamePlanes(whole, cells);
}

// Odd and even first and last columns, one cell, one pair, whole rows, the
// grid's corners, each cell height; rows just below, at and above the width
// from which whole pairs are painted a line at a time (8 pairs).
INSTANTIATE_TEST_SUITE_P(Cases, RectangleCases,
                         testing::Values(RectangleCase{0, 0, 0, 0, 0}, RectangleCase{0, 1, 0, 1, 0},
                                         RectangleCase{0, 2, 3, 3, 3}, RectangleCase{0, 3, 3, 4, 3},
                                         RectangleCase{0, 3, 5, 10, 9}, RectangleCase{0, 4, 5, 11, 9},
                                         RectangleCase{0, 0, 98, 159, 99}, RectangleCase{1, 1, 0, 158, 2},
                                         RectangleCase{1, 159, 0, 159, 99}, RectangleCase{2, 0, 0, 159, 99},
                                         RectangleCase{2, 7, 40, 7, 60}, RectangleCase{0xFE, 150, 97, 159, 99},
                                         RectangleCase{0, 0, 10, 13, 10}, RectangleCase{0, 0, 11, 15, 11},
                                         RectangleCase{2, 1, 12, 18, 14}, RectangleCase{0, 5, 20, 36, 20},
                                         RectangleCase{1, 64, 50, 95, 53}, RectangleCase{2, 3, 0, 20, 1}),
                         NamedByLabel());

// The fill pass's patterns as the stream holds them, painted cell by cell
// the plain way: each read into the context's pattern, then PaintCell.
void PaintFillCellByCell(Painting *painting, int32_t row, const std::vector<uint8_t> &patterns) {
  DecodeContext *context = painting->context.get();
  context->cursor = BoundedReader(patterns.data(), patterns.size());
  for (int32_t column = 0; column < GridColumns; ++column) {
    if (context->cellMap.cells[row * GridColumns + column] != 0) continue;
    ASSERT_TRUE(ReadTilePattern(context));
    PaintCell(context, column, row);
  }
  EXPECT_EQ(context->cursor.next, patterns.data() + patterns.size()) << "every pattern is used";
}

TEST(PaintFillRow, PaintsAsEveryUnmarkedCellByItself) {
  std::mt19937 random(20261220);
  for (uint8_t mode : {0, 2}) {
    for (int32_t row : {0, 41, 99}) {
      for (int marked : {0, 1, 80, 159, 160}) {  // of 160 cells, at random places
        SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " row " << row << ", " << marked << " marked");
        Painting fill(mode);
        Painting cells(mode);
        std::vector<int32_t> columns(GridColumns);
        for (int32_t column = 0; column < GridColumns; ++column) columns[column] = column;
        std::shuffle(columns.begin(), columns.end(), random);
        for (int i = 0; i < marked; ++i) {
          fill.context->cellMap.cells[row * GridColumns + columns[i]] = 1;
          cells.context->cellMap.cells[row * GridColumns + columns[i]] = 1;
        }
        std::vector<uint8_t> patterns((GridColumns - marked) * (mode == 0 ? 3 : 6));
        for (uint8_t &byte : patterns) byte = static_cast<uint8_t>(random());
        PaintFillRow(fill.context.get(), row, patterns.data());
        PaintFillCellByCell(&cells, row, patterns);
        ExpectSamePlanes(fill, cells);
      }
    }
  }
}

}  // namespace
