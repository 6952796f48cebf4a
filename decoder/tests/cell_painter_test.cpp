// The painter's rows, PaintPainterRow and PaintFillRow, against the plain
// way of painting each cell's nibbles line by line, on planes full of
// distinct bytes: the row's bytes as the plain way leaves them, and not one
// byte outside the row changed.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/decode_context.h"
#include "support/case_names.h"

namespace {

struct Planes {
  std::unique_ptr<BitPlane> planes[PlaneCount] = {std::make_unique<BitPlane>(), std::make_unique<BitPlane>(),
                                                  std::make_unique<BitPlane>()};
  Planes() {
    for (int plane = 0; plane < PlaneCount; ++plane)
      for (int i = 0; i < BitPlaneBytes; ++i) planes[plane]->bytes[i] = static_cast<uint8_t>(i * 37 + plane * 101 + 11);
  }
  PaintTarget Target(bool tall) { return {{planes[0]->bytes, planes[1]->bytes, planes[2]->bytes}, tall}; }
};

// A pattern's 3 or 6 stream bytes, its 4-bit line `line` of plane `plane`.
uint8_t StreamLine(const uint8_t *pattern, bool longForm, int plane, int line) {
  uint8_t byte = pattern[(longForm && line >= 2 ? PlaneCount : 0) + plane];
  return line % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// The cell (column, grid row) painted the plain way: each of its lines'
// nibbles in each plane.
void PaintCellPlainly(Planes *planes, bool tall, int column, int row, const uint8_t *pattern, bool longForm) {
  const int lines = tall ? 4 : 2;
  for (int plane = 0; plane < PlaneCount; ++plane) {
    for (int line = 0; line < lines; ++line) {
      uint8_t &byte = planes->planes[plane]->bytes[(row * lines + line) * PlaneLineBytes + column / 2];
      uint8_t value = StreamLine(pattern, longForm, plane, line);
      byte = column % 2 == 0 ? static_cast<uint8_t>((byte & 0x0F) | value << 4) : static_cast<uint8_t>((byte & 0xF0) | value);
    }
  }
}

void ExpectSamePlanes(const Planes &actual, const Planes &expected) {
  for (int plane = 0; plane < PlaneCount; ++plane)
    for (int i = 0; i < BitPlaneBytes; ++i)
      ASSERT_EQ(actual.planes[plane]->bytes[i], expected.planes[plane]->bytes[i]) << "plane " << plane << " byte " << i;
}

struct RowCase {
  const char *name;
  bool tall;
  int row;
  // Painter numbers of the row's 160 cells, as runs: {number, cells}; 0 takes a fill pattern.
  std::vector<std::pair<uint16_t, int>> runs;
  int fillStep;  // bytes from one fill pattern to the next: 3 or 6, 6 with 3-byte reads for units
};

const char *LabelOf(const RowCase &c) { return c.name; }

class PainterRows : public testing::TestWithParam<RowCase> {};

TEST_P(PainterRows, PaintAsEveryCellByItself) {
  const RowCase &c = GetParam();
  std::mt19937 random(20270104);
  std::vector<uint16_t> numbers;
  for (auto [number, cells] : c.runs) numbers.insert(numbers.end(), cells, number);
  ASSERT_EQ(numbers.size(), size_t{GridColumns});
  std::vector<uint8_t> patternBytes(4 * LongPatternBytes);  // numbers 1 to 3, 6 bytes each
  for (uint8_t &byte : patternBytes) byte = static_cast<uint8_t>(random());
  std::vector<PairLines> patterns(4);
  for (int number = 1; number < 4; ++number) patterns[number] = StreamPairLines(&patternBytes[number * 6], c.tall);
  std::vector<uint8_t> fill(GridColumns * 6);
  for (uint8_t &byte : fill) byte = static_cast<uint8_t>(random());

  Planes painted;
  Planes plainly;
  PaintTarget target = painted.Target(c.tall);
  PaintPainterRow(&target, c.row, numbers.data(), patterns.data(), fill.data(), c.fillStep);
  const uint8_t *next = fill.data();
  for (int column = 0; column < GridColumns; ++column) {
    if (numbers[column] == FillPainter) {
      PaintCellPlainly(&plainly, c.tall, column, c.row, next, c.tall);
      next += c.fillStep;
    } else {
      PaintCellPlainly(&plainly, c.tall, column, c.row, &patternBytes[numbers[column] * 6], c.tall);
    }
  }
  ExpectSamePlanes(painted, plainly);
}

// Runs of one painter shorter than, at and beyond the widths from which
// they are stored a line at a time (4 and 8 pairs), odd and even ends,
// fill cells alone and in pairs, each cell height, the first and last row.
INSTANTIATE_TEST_SUITE_P(
    Cases, PainterRows,
    testing::Values(RowCase{"AllOnePainterShortRow0", false, 0, {{1, 160}}, 3},
                    RowCase{"AllOnePainterTallRow99", true, 99, {{2, 160}}, 6},
                    RowCase{"RunsOfEveryLength", false, 41,
                            {{1, 2}, {2, 4}, {1, 6}, {3, 8}, {2, 10}, {1, 14}, {2, 16}, {3, 18}, {1, 17}, {2, 1},
                             {0, 1}, {3, 63}},
                            3},
                    RowCase{"RunsOfEveryLengthTall", true, 41,
                            {{1, 2}, {2, 4}, {1, 6}, {3, 8}, {2, 10}, {1, 14}, {2, 16}, {3, 18}, {1, 17}, {2, 1},
                             {0, 1}, {3, 63}},
                            6},
                    RowCase{"FillCellsAmongPainters", true, 7,
                            {{0, 1}, {1, 1}, {0, 2}, {2, 3}, {0, 3}, {3, 9}, {0, 5}, {1, 136}},
                            6},
                    RowCase{"UnitRowsTakeHalfOfEachFillPattern", false, 199,
                            {{0, 3}, {1, 1}, {2, 20}, {0, 40}, {3, 96}},
                            6},
                    RowCase{"OddRunEdges", false, 99, {{1, 1}, {2, 157}, {3, 1}, {0, 1}}, 3}),
    NamedByLabel());

TEST(PaintFillRow, PaintsAsEveryCellByItself) {
  std::mt19937 random(20270105);
  for (bool tall : {false, true}) {
    for (int row : {0, 41, 99}) {
      SCOPED_TRACE(testing::Message() << (tall ? "tall" : "short") << " row " << row);
      const int patternBytes = tall ? 6 : 3;
      std::vector<uint8_t> fill(GridColumns * patternBytes);
      for (uint8_t &byte : fill) byte = static_cast<uint8_t>(random());
      Planes painted;
      Planes plainly;
      PaintTarget target = painted.Target(tall);
      PaintFillRow(&target, row, fill.data());
      for (int column = 0; column < GridColumns; ++column)
        PaintCellPlainly(&plainly, tall, column, row, &fill[column * patternBytes], tall);
      ExpectSamePlanes(painted, plainly);
    }
  }
}

}  // namespace
