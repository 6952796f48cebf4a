// Decoding cell streams into DIBs through DecodePicture, the way GetPicture
// calls it, each stream read from an exact heap copy so that a read past its
// end is caught; how far each read, the decoder itself says.
#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "decoder/decoder.h"
#include "dib/dib_image.h"
#include "plugin/host_requests.h"
#include "support/case_names.h"
#include "support/cell_stream_model.h"
#include "support/crafted_streams.h"
#include "support/decode_harness.h"
#include "support/sample_streams.h"

namespace {

// What one decode left behind, copied out so that it outlives the DIB it came from. The initial
// values describe a decode that made nothing: tests of failures look at status and handlesLeft
// while info and bits stay empty.
struct DecodedPicture {
  int32_t status = -1;
  // Taken from a second decode of the same bytes, since DecodePicture reports no read position.
  size_t bytesRead = 0;
  Bytes info;  // the info block, empty when no DIB was made
  Bytes bits;
  // Noted before FreeDib runs, so it tells what DecodePicture itself handed over. On a broken
  // stream it must be false: the caller then has nothing to free.
  bool handlesLeft = false;  // DecodePicture left a block in the image
  ProgressLog progress;
  // The address of the progress log as it was during the decode, kept as a number because the
  // struct may be moved when Decode returns it.
  intptr_t userData = 0;
};

// Runs the stream twice: through DecodePicture for status, DIB and progress, then through
// DecodeCellStream for the read position alone. The second run gets a null notifier, so the log
// holds the calls of the first run only.
DecodedPicture Decode(const Bytes &stream, bool notify = true) {
  // Exactly the stream's size with no slack, so a memory checker sees a read of even one byte too
  // many. A size of 0 is fine: new[] still gives a pointer that may be passed on and deleted.
  std::unique_ptr<uint8_t[]> data(new uint8_t[stream.size()]);
  std::copy(stream.begin(), stream.end(), data.get());
  DecodedPicture decoded;
  decoded.userData = reinterpret_cast<intptr_t>(&decoded.progress);
  // All null beforehand, so that the checks below can tell a DIB that was made from one that was
  // not.
  DibImage image = {nullptr, nullptr, nullptr, nullptr, 0};
  decoded.status = DecodePicture(BoundedReader(data.get(), stream.size()), notify ? RecordProgress : nullptr,
                                 decoded.userData, &image);
  DecodedPlanes planes;
  DecodeCellStream(BoundedReader(data.get(), stream.size()), {nullptr, nullptr}, &planes);
  decoded.bytesRead = planes.bytesRead;
  FreeDecodedPlanes(&planes);
  // Both blocks are needed: the copies read through the two pointers and take their lengths from
  // the two handles. They have to be made before FreeDib gives the blocks back.
  if (image.header != nullptr && image.bits != nullptr) {
    const uint8_t *info = reinterpret_cast<const uint8_t *>(image.header);
    decoded.info.assign(info, info + GlobalSize(image.infoHandle));
    decoded.bits.assign(image.bits, image.bits + GlobalSize(image.bitsHandle));
  }
  decoded.handlesLeft = image.infoHandle != nullptr || image.bitsHandle != nullptr;
  FreeDib(&image);
  return decoded;
}

// The height worked out from the pixel bytes rather than read from the header, so it tests the
// bits block by itself. 640 pixels, two to a byte, make 320 bytes a row: 64000 bytes are 200
// lines, and no DIB gives 0.
int PictureLines(const DecodedPicture &picture) { return static_cast<int>(picture.bits.size() / ModelDibRowBytes); }

int ColourAt(const DecodedPicture &picture, int x, int y) {
  uint8_t byte = picture.bits[(PictureLines(picture) - 1 - y) * ModelDibRowBytes + x / 2];
  return x % 2 == 0 ? byte >> 4 : byte & 15;
}

// The colours a stream pattern stands for, as the model reads them. The length picks the form: 6
// bytes are a long pattern, anything else is taken as a short one, so pass 3 or 6.
ModelTile TileOf(const Bytes &pattern) {
  ModelInput in{&pattern, 0};
  ModelTile tile;
  ModelTakeTile(&in, pattern.size() == 6, &tile);
  return tile;
}

// Whether the cell shows the tile on its first cellLines lines: 2 in a 200-line picture, 4 in one
// of 400. The row is scaled by the same number, so a wrong cellLines looks at the wrong place as
// well.
bool CellShows(const DecodedPicture &picture, int column, int row, const ModelTile &tile, int cellLines) {
  for (int line = 0; line < cellLines; ++line)
    for (int pixel = 0; pixel < 4; ++pixel)
      if (ColourAt(picture, column * 4 + pixel, row * cellLines + line) != tile.colour[line][pixel]) return false;
  return true;
}

// The whole DIB, header and palette included, against the model.
void ExpectModelPicture(const Bytes &stream, const DecodedPicture &decoded) {
  ModelPicture expected = DecodeWithModel(stream);
  // A stream that the model rejects is a mistake in the test, not in the decoder. The ASSERTs here
  // leave this helper only; the calling test goes on, so loops look at HasFailure themselves.
  ASSERT_EQ(expected.status, StatusOk);
  ASSERT_EQ(decoded.status, StatusOk);
  EXPECT_EQ(decoded.bytesRead, expected.bytesRead);
  EXPECT_EQ(decoded.info, ModelDibInfo(expected.lines));
  // Compared inside EXPECT_TRUE, so that a mismatch prints one message and not up to 128000 bytes
  // of pixels.
  EXPECT_TRUE(decoded.bits == ModelDibBits(expected)) << "pixel bits differ from the model";
}

// The expected pixels are written out by hand, so this test holds the decoder to fixed values
// without leaning on the model's painting. The rectangle marks every cell, so no fill pattern
// follows and the 11 bytes are the whole stream.
TEST(CellStream, ElevenByteStreamPaintsEveryCellFromOneRectangle) {
  DecodedPicture decoded = Decode(ElevenByteStream());
  ASSERT_EQ(decoded.status, StatusOk);
  EXPECT_EQ(decoded.bytesRead, 11u);
  EXPECT_EQ(decoded.info, ModelDibInfo(200)) << "640 x 200, biYPelsPerMeter 1417";
  ASSERT_EQ(PictureLines(decoded), 200);
  for (int y = 0; y < 200; ++y) {
    // colours 0, 4, 2, 7 on a cell's first line and 0, 6, 5, 0 on its second
    const uint8_t pair[2] = {static_cast<uint8_t>(y % 2 == 0 ? 0x04 : 0x06), static_cast<uint8_t>(y % 2 == 0 ? 0x27 : 0x50)};
    for (int x = 0; x < ModelDibRowBytes; ++x)
      ASSERT_EQ(decoded.bits[(199 - y) * ModelDibRowBytes + x], pair[x % 2]) << "line " << y << " byte " << x;
  }
  ExpectFullProgress(decoded.progress, decoded.userData);
}

TEST(CellStream, MixedFormsStreamOfHeaderTwo) {
  Bytes stream = MixedFormsStream();
  // Pins the builder's output: the cell positions and fill numbers below hold only for this very
  // stream.
  ASSERT_EQ(stream.size(), 94426u);
  DecodedPicture decoded = Decode(stream);
  ExpectModelPicture(stream, decoded);
  ASSERT_EQ(PictureLines(decoded), 400);
  EXPECT_EQ(decoded.info, ModelDibInfo(400)) << "square pixels: 2834 in both resolutions";

  ModelTile group = TileOf({0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF});
  Bytes fill = NumberedPatterns(MixedFormsFillCount, 6);
  // Fill pattern i, counted in the order in which the unmarked cells take them: row by row, left
  // to right.
  auto fillTile = [&](size_t i) { return TileOf(Bytes(fill.begin() + 6 * i, fill.begin() + 6 * i + 6)); };
  const std::pair<int, int> groupCells[] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {0, 0}, {159, 0}, {0, 99}, {5, 7}};
  for (auto [column, row] : groupCells)
    EXPECT_TRUE(CellShows(decoded, column, row, group, 4)) << column << "," << row;
  // Row 0 and the first four columns of row 1 belong to the group, so the first fill pattern lands
  // at column 4 of row 1. Columns 4 to 159 take 156 patterns, numbers 0 to 155, and row 2 goes on
  // with number 156 at its own column 4.
  EXPECT_TRUE(CellShows(decoded, 4, 1, fillTile(0), 4)) << "the first fill pattern";
  EXPECT_TRUE(CellShows(decoded, 159, 1, fillTile(155), 4));
  EXPECT_TRUE(CellShows(decoded, 4, 2, fillTile(156), 4));
  EXPECT_TRUE(CellShows(decoded, 159, 99, fillTile(MixedFormsFillCount - 1), 4)) << "the last fill pattern";
  ExpectFullProgress(decoded.progress, decoded.userData);
}

// A list that ends at once marks nothing and names no header, and the picture then takes the short
// form: 200 lines and 3 bytes a cell. One end byte and 16000 * 3 fill bytes make 48001.
TEST(CellStream, EmptyGroupListReadsExactly16000ShortPatterns) {
  Bytes stream = Join({{0xFF}, NumberedPatterns(16000, 3)});
  DecodedPicture decoded = Decode(stream);
  ExpectModelPicture(stream, decoded);
  EXPECT_EQ(decoded.bytesRead, 48001u);
  EXPECT_EQ(PictureLines(decoded), 200);

  DecodedPicture longer = Decode(Join({stream, Bytes(100, 0x5A)}));
  EXPECT_EQ(longer.bytesRead, 48001u) << "bytes after the last fill pattern are never read";
  EXPECT_EQ(longer.bits, decoded.bits);

  // One byte short leaves the last fill pattern incomplete. The picture is then refused as a
  // whole, not handed over with one cell missing.
  stream.pop_back();
  DecodedPicture shorter = Decode(stream);
  EXPECT_EQ(shorter.status, StatusBrokenData);
  EXPECT_FALSE(shorter.handlesLeft);
}

// One group of header 0 with pattern 12 34 56, the given region and single
// cell lists, then the same fill pattern FF 00 0F for every other cell.
struct RegionCase {
  const char *name;
  // The bytes of the group's region list, without the FF that ends it; the test adds that.
  Bytes regions;
  // Column and row byte of each single cell, likewise without the ending FF.
  Bytes singles;
  // The cells that must end up with the group's pattern, both ends inclusive and already clipped
  // to the grid. Ranges may overlap.
  std::vector<std::array<int, 4>> painted;  // first column, first row, last column, last row
};

const char *LabelOf(const RegionCase &c) { return c.name; }

const Bytes GroupPattern = {0x12, 0x34, 0x56};
// Colour 1 across a cell's first line and colour 5 across its second. It has no colour 0, so a
// cell that nobody painted cannot pass for a filled one.
const Bytes FillPattern = {0xFF, 0x00, 0x0F};

class RegionForms : public testing::TestWithParam<RegionCase> {};

// Checks painting and marking apart: the pixels show which cells were painted, the number of fill
// patterns read shows which were marked.
TEST_P(RegionForms, PaintAndMarkExactlyTheirCells) {
  const RegionCase &c = GetParam();
  // A set, since a cell covered twice is marked once. In OverlapsMarkedOnce the 5 x 5 rectangle
  // and the run of 8 share 3 cells: 25 + 8 - 3 = 30, which leaves 15970 fill patterns.
  std::set<std::pair<int, int>> cells;
  for (const std::array<int, 4> &range : c.painted)
    for (int row = range[1]; row <= range[3]; ++row)
      for (int column = range[0]; column <= range[2]; ++column) cells.insert({column, row});
  // The three FF bytes end, in turn, the regions, the single cells and the list of groups; the
  // last stands where the next group's header would.
  Bytes groups = Join({{0x00}, GroupPattern, c.regions, {0xFF}, c.singles, {0xFF}, {0xFF}});
  Bytes stream = Join({groups, Repeat(FillPattern, ModelColumns * ModelRows - cells.size())});

  DecodedPicture decoded = Decode(stream);
  ASSERT_EQ(decoded.status, StatusOk);
  EXPECT_EQ(decoded.bytesRead, stream.size()) << "one fill pattern for each cell left unmarked";
  ModelTile group = TileOf(GroupPattern);
  ModelTile fill = TileOf(FillPattern);
  for (int row = 0; row < ModelRows; ++row)
    for (int column = 0; column < ModelColumns; ++column)
      ASSERT_TRUE(CellShows(decoded, column, row, cells.count({column, row}) ? group : fill, 2)) << column << "," << row;

  // A decoder that marked one cell too many would need one pattern less and would still accept the
  // shortened stream.
  stream.pop_back();
  EXPECT_EQ(Decode(stream).status, StatusBrokenData) << "no cell beyond those marked gets away without a pattern";
}

// A region starts with two bytes, high byte first: the low 14 bits are row * 160 + column, bit 15
// makes it a column run, bit 14 a row run, neither a rectangle. So 00 A1 is 161, row 1 and column
// 1. A rectangle adds its last column and last row, a run only its one end. Ends past the grid are
// clipped; an inverted range paints nothing, yet its bytes are used up, as the entry after it
// proves. An FF ends the list only in an entry's first byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionForms,
    testing::Values(
        RegionCase{"OneCellRectangle", {0x00, 0xA1, 0x01, 0x01}, {}, {{1, 1, 1, 1}}},
        RegionCase{"OneCellRowRun", {0x40, 0xA1, 0x01}, {}, {{1, 1, 1, 1}}},
        RegionCase{"OneCellColumnRun", {0x80, 0xA1, 0x01}, {}, {{1, 1, 1, 1}}},
        RegionCase{"ColumnRunIgnoresTheRowFlag", {0xC0, 0xA1, 0x03}, {}, {{1, 1, 1, 3}}},
        RegionCase{"RectangleOverRowsAndColumns", {0x00, 0xA1, 0x03, 0x02}, {}, {{1, 1, 3, 2}}},
        RegionCase{"FullRowRun", {0x40, 0x00, 0x9F}, {}, {{0, 0, 159, 0}}},
        RegionCase{"FullColumnRun", {0x80, 0x00, 0x63}, {}, {{0, 0, 0, 99}}},
        RegionCase{"SecondIndexByteFFIsData", {0x00, 0xFF, 0x5F, 0x01}, {}, {{95, 1, 95, 1}}},
        RegionCase{"RectangleColumnsInvertedThenNextEntry", {0x00, 0xA5, 0x02, 0x03, 0x40, 0x00, 0x00}, {}, {{0, 0, 0, 0}}},
        RegionCase{"RectangleRowsInvertedThenNextEntry", {0x01, 0xE5, 0x09, 0x01, 0x80, 0x00, 0x00}, {}, {{0, 0, 0, 0}}},
        RegionCase{"RowRunInvertedThenSingleCell", {0x40, 0x0A, 0x05}, {0x03, 0x04}, {{3, 4, 3, 4}}},
        RegionCase{"ColumnRunInverted", {0x80, 0xA1, 0x00}, {}, {}},
        RegionCase{"RectangleBeyondBothEdges", {0x3D, 0xDE, 0xFF, 0xFF}, {0x9F, 0xFF}, {{158, 98, 159, 99}}},
        RegionCase{"RegionsStartingPastTheGrid", {0x3E, 0x80, 0x9F, 0x63, 0xBF, 0xFF, 0x63, 0x7E, 0x80, 0x9F, 0x3F, 0xFF, 0x00, 0x00}, {}, {}},
        RegionCase{"RowRunBeyondTheLastColumn", {0x43, 0xB6, 0xC8}, {}, {{150, 5, 159, 5}}},
        RegionCase{"ColumnRunBeyondTheLastRow", {0xB8, 0x47, 0x96}, {}, {{7, 90, 7, 99}}},
        RegionCase{"SingleCellsOutsideTheGrid", {}, {0xA0, 0x00, 0x00, 0x64, 0xFE, 0xFF, 0x9F, 0x63}, {{159, 99, 159, 99}}},
        RegionCase{"OverlapsMarkedOnce", {0x00, 0x00, 0x04, 0x04, 0x40, 0xA2, 0x09}, {0x03, 0x03, 0x03, 0x03}, {{0, 0, 4, 4}, {2, 1, 9, 1}}}),
    NamedByLabel());

// The first rectangle covers cells 0 to 9 both ways. The second starts at 03 25, which is 805 = 5
// * 160 + 5, and covers 5 to 14. They share 25 cells, and the single cell 12, 12 lies within the
// second, so 175 cells are marked.
TEST(CellStream, LaterGroupsRepaintOverlappingCells) {
  Bytes first = {0x11, 0x22, 0x33};
  Bytes second = {0x44, 0x55, 0x66};
  Bytes stream = Join({{0x00}, first, {0x00, 0x00, 0x09, 0x09, 0xFF, 0x0C, 0x0C, 0xFF},
                       {0x00}, second, {0x03, 0x25, 0x0E, 0x0E, 0xFF, 0x0C, 0x0C, 0xFF},
                       {0xFF}, Repeat(FillPattern, 16000 - (100 + 100 - 25))});
  DecodedPicture decoded = Decode(stream);
  ExpectModelPicture(stream, decoded);
  EXPECT_EQ(decoded.bytesRead, stream.size());
  EXPECT_TRUE(CellShows(decoded, 0, 0, TileOf(first), 2));
  EXPECT_TRUE(CellShows(decoded, 5, 5, TileOf(second), 2)) << "the later group wins";
  EXPECT_TRUE(CellShows(decoded, 9, 9, TileOf(second), 2));
  EXPECT_TRUE(CellShows(decoded, 14, 14, TileOf(second), 2));
  EXPECT_TRUE(CellShows(decoded, 12, 12, TileOf(second), 2)) << "a single cell painted by both groups";
  EXPECT_TRUE(CellShows(decoded, 15, 14, TileOf(FillPattern), 2));
}

// Header 1 is the one whose group patterns and fill patterns differ in length: 3 bytes for the
// group, 6 for each of the 15999 cells left over.
TEST(CellStream, HeaderOneTakesShortGroupPatternsWithTallCellsAndLongFill) {
  Bytes fill = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45};
  Bytes stream = Join({{0x01, 0x12, 0x34, 0x56, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, Repeat(fill, 15999)});
  DecodedPicture decoded = Decode(stream);
  ExpectModelPicture(stream, decoded);
  EXPECT_EQ(decoded.bytesRead, stream.size());
  ASSERT_EQ(PictureLines(decoded), 400);
  EXPECT_TRUE(CellShows(decoded, 0, 0, TileOf({0x12, 0x34, 0x56, 0x12, 0x34, 0x56}), 4))
      << "lines 2 and 3 repeat lines 0 and 1";
  EXPECT_TRUE(CellShows(decoded, 1, 0, TileOf(fill), 4));
  EXPECT_TRUE(CellShows(decoded, 159, 99, TileOf(fill), 4));
}

// Groups of the given headers, each painting one cell of its own; the last
// header decides the fill patterns' length and the picture's height.
struct HeightCase {
  // In stream order, which matters: {2, 0} and {0, 2} give different pictures.
  std::vector<uint8_t> headers;
  int lines;
  // Bytes of one fill pattern, 3 or 6.
  size_t fillBytes;
};

// Builds a name such as "headers 02 00" from the case itself. Each piece is a blank, two digits
// and the final zero, which fills hex exactly.
std::string LabelOf(const HeightCase &c) {
  std::string label = "headers";
  for (uint8_t header : c.headers) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", header);
    label += hex;
  }
  return label;
}

class LastGroupHeader : public testing::TestWithParam<HeightCase> {};

TEST_P(LastGroupHeader, DecidesTheHeightAndTheFillPatterns) {
  const HeightCase &c = GetParam();
  Bytes stream;
  // Group i has an empty region list and the one single cell at column i of row 0. No two groups
  // share a cell, so the cells left to fill are 16000 less the number of groups.
  for (size_t i = 0; i < c.headers.size(); ++i) {
    uint8_t header = c.headers[i];
    // Group patterns are long from header 2 up, whereas fill patterns are long from header 1 up;
    // that is why c.fillBytes is not used here.
    stream = Join({stream, {header}, NumberedPatterns(1, header >= 2 ? 6 : 3), {0xFF, static_cast<uint8_t>(i), 0x00, 0xFF}});
  }
  size_t fillCount = 16000 - c.headers.size();
  stream = Join({stream, {0xFF}, NumberedPatterns(fillCount, c.fillBytes)});
  DecodedPicture decoded = Decode(stream);
  ExpectModelPicture(stream, decoded);
  EXPECT_EQ(decoded.bytesRead, stream.size());
  EXPECT_EQ(PictureLines(decoded), c.lines);
  // With one byte gone the last pattern is incomplete. Had the decoder taken short patterns where
  // long ones are due, it would not have missed the byte.
  stream.pop_back();
  EXPECT_EQ(Decode(stream).status, StatusBrokenData);
}

// FE is the largest header there can be, as FF ends the list. The cases with several headers put
// the deciding one last, after headers of the other height.
INSTANTIATE_TEST_SUITE_P(Cases, LastGroupHeader,
                         testing::Values(HeightCase{{0}, 200, 3}, HeightCase{{1}, 400, 6}, HeightCase{{2}, 400, 6},
                                         HeightCase{{3}, 400, 6}, HeightCase{{0xFE}, 400, 6},
                                         HeightCase{{2, 0}, 200, 3}, HeightCase{{1, 3, 0}, 200, 3},
                                         HeightCase{{0, 2}, 400, 6}, HeightCase{{0, 1}, 400, 6},
                                         HeightCase{{0x80, 0, 0x7F}, 400, 6}),
                         NamedByLabel());

// Whether every pixel of lines firstLine to lastLine, both included, has the given colour.
bool LinesAreAll(const DecodedPicture &picture, int firstLine, int lastLine, int colour) {
  for (int y = firstLine; y <= lastLine; ++y)
    for (int x = 0; x < ModelWidth; ++x)
      if (ColourAt(picture, x, y) != colour) return false;
  return true;
}

TEST(CellStream, MixedHeadersLeaveUnpaintedLinesAtColourZero) {
  // Tall cells of rows 50 to 99 lie below a 200-line picture; no fill comes
  // for them, so lines 100 to 199 are never painted.
  Bytes lowerTallHalf = Join({{0x01, 0x12, 0x34, 0x56, 0x1F, 0x40, 0x9F, 0x63, 0xFF, 0xFF},
                              {0x00, 0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF},
                              Repeat({0xFF, 0xFF, 0xFF}, 8000)});
  // 1F 40 is 8000, the first cell of row 50. The second group paints no cell and is there only to
  // make 0 the last header. The 8000 cells marked by the tall group get no fill pattern although
  // none of their lines is in the picture: marking goes by cell, not by line.
  DecodedPicture shortPicture = Decode(lowerTallHalf);
  ExpectModelPicture(lowerTallHalf, shortPicture);
  ASSERT_EQ(PictureLines(shortPicture), 200);
  EXPECT_TRUE(LinesAreAll(shortPicture, 0, 99, 7));
  EXPECT_TRUE(LinesAreAll(shortPicture, 100, 199, 0));

  // Short cells of rows 0 to 49 cover lines 0 to 99 of a 400-line picture;
  // the tall fill cells of rows 50 to 99 start at line 200.
  Bytes upperShortHalf = Join({{0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x9F, 0x31, 0xFF, 0xFF},
                               {0x02, 0x12, 0x34, 0x56, 0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF},
                               Repeat({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8000)});
  DecodedPicture tallPicture = Decode(upperShortHalf);
  ExpectModelPicture(upperShortHalf, tallPicture);
  ASSERT_EQ(PictureLines(tallPicture), 400);
  EXPECT_TRUE(LinesAreAll(tallPicture, 0, 99, 7));
  EXPECT_TRUE(LinesAreAll(tallPicture, 100, 199, 0));
  EXPECT_TRUE(LinesAreAll(tallPicture, 200, 399, 7));
}

// Hosts may pass no callback. That must change neither the header nor a single pixel, for a tall
// and a short picture alike.
TEST(CellStream, NullNotifierGivesTheSamePicture) {
  for (const Bytes &stream : {MixedFormsStream(), CompactShortStream()}) {
    DecodedPicture notified = Decode(stream);
    DecodedPicture silent = Decode(stream, false);
    ASSERT_EQ(silent.status, StatusOk);
    EXPECT_EQ(silent.info, notified.info);
    EXPECT_TRUE(silent.bits == notified.bits);
    EXPECT_TRUE(silent.progress.calls.empty());
  }
}

TEST(CellStream, CompactStreamsMatchTheModel) {
  for (const Bytes &stream : {CompactTallStream(), CompactShortStream()}) {
    DecodedPicture decoded = Decode(stream);
    ExpectModelPicture(stream, decoded);
    EXPECT_EQ(decoded.bytesRead, stream.size());
    ExpectFullProgress(decoded.progress, decoded.userData);
  }
}

// 7 kinds of headers, each within the grid and beyond it, 24 streams each: 336 in all. The seed is
// fixed, but all streams draw from one generator, so a failing one comes up again only when those
// before it are built too.
TEST(CellStream, MatchesTheModelOnRandomStreams) {
  constexpr int StreamsPerKind = 24;
  std::mt19937 random(20240611);
  int kindNumber = 0;
  for (RandomHeaders headers : {RandomHeaders::Zero, RandomHeaders::One, RandomHeaders::Two, RandomHeaders::Three,
                                RandomHeaders::AnyLong, RandomHeaders::NoGroups, RandomHeaders::Mixed}) {
    for (bool outOfGrid : {false, true}) {
      for (int i = 0; i < StreamsPerKind; ++i) {
        // Even kind numbers stay within the grid and odd ones leave it; half the number, rounded
        // down, is the place in the list of headers.
        SCOPED_TRACE(testing::Message() << "kind " << kindNumber << " stream " << i);
        Bytes stream = ExactRandomCellStream(&random, {headers, outOfGrid});
        // Every fourth stream gets 7 bytes too many. The model's bytesRead, compared in
        // ExpectModelPicture, shows whether the decoder stopped before them.
        if (i % 4 == 3) stream.insert(stream.end(), 7, 0xFF);  // never read
        DecodedPicture decoded = Decode(stream, false);
        ExpectModelPicture(stream, decoded);
        // Stops at the first bad stream, so that its trace is not buried under hundreds of others.
        if (HasFailure()) return;
      }
      ++kindNumber;
    }
  }
}

// The calls made before the stream ran out are the schedule's first ones;
// 30 always ends it.
void ExpectCutProgress(const DecodedPicture &decoded);

// Hundreds and thousands of groups whose regions overlap, so that most cells
// are painted many times over, by groups of one height or of both; whole,
// and cut in the group list and in the fill pass.
TEST(CellStream, MatchesTheModelWhereGroupsPaintOverEachOther) {
  std::mt19937 random(20261221);
  for (RandomHeaders headers : {RandomHeaders::Zero, RandomHeaders::Two, RandomHeaders::Mixed}) {
    for (int mostGroups : {300, 3000}) {
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "headers " << static_cast<int>(headers) << ", up to " << mostGroups
                                        << " groups, stream " << i);
        Bytes stream = ExactRandomCellStream(&random, {headers, i == 2, false, mostGroups});
        DecodedPicture decoded = Decode(stream, false);
        ExpectModelPicture(stream, decoded);
        // The second cut takes 1, 2 or 3 bytes off the end, depending on i, so the data stops at
        // different places within the last patterns.
        for (size_t length : {stream.size() / 3, stream.size() - 1 - static_cast<size_t>(i)}) {
          Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
          DecodedPicture cutDecoded = Decode(cut);
          // The status comes from the model, run on the same cut bytes, so both must give the same
          // answer wherever the cut falls.
          EXPECT_EQ(cutDecoded.status, DecodeWithModel(cut).status) << "cut to " << length;
          EXPECT_FALSE(cutDecoded.handlesLeft);
          ExpectCutProgress(cutDecoded);
        }
        if (HasFailure()) return;
      }
    }
  }
}

// Streams at the turns of the decoder's ways of finding each cell's last
// painter (the groups its recording holds, and one more; a change of cell
// height right after the first group), and streams made to repaint the
// picture over and over; each byte for byte against the model, and cut
// short in the middle.
struct ModelCase {
  const char *name;
  // A function rather than the bytes, so that a stream is built only when its test runs, not when
  // the cases are listed.
  Bytes (*build)();
};

const char *LabelOf(const ModelCase &c) { return c.name; }

class TurningStreams : public testing::TestWithParam<ModelCase> {};

// The whole stream first, then its first half. The half has to fail cleanly: broken data, no read
// past the cut, and progress that still comes to its end.
TEST_P(TurningStreams, MatchTheModel) {
  Bytes stream = GetParam().build();
  DecodedPicture decoded = Decode(stream);
  ExpectModelPicture(stream, decoded);
  EXPECT_EQ(decoded.bytesRead, stream.size());
  ExpectFullProgress(decoded.progress, decoded.userData);
  Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
  DecodedPicture cutDecoded = Decode(cut);
  EXPECT_EQ(cutDecoded.status, StatusBrokenData);
  EXPECT_LE(cutDecoded.bytesRead, cut.size());
  ExpectCutProgress(cutDecoded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TurningStreams,
    testing::Values(ModelCase{"Groups2048", OneCellGroups<2048>}, ModelCase{"Groups2049", OneCellGroups<2049>},
                    ModelCase{"HeightChangeAfterFirstGroup", HeightChangeAfterFirstGroup},
                    ModelCase{"FullRectangles", CraftedTestStream<CraftedKind::FullRectangles>},
                    ModelCase{"FullRectanglesAfterHeight", CraftedTestStream<CraftedKind::FullRectanglesAfterHeight>},
                    ModelCase{"PartialRows", CraftedTestStream<CraftedKind::PartialRows>},
                    ModelCase{"GroupPerRectangle", CraftedTestStream<CraftedKind::GroupPerRectangle>},
                    ModelCase{"SingleCellsOverAndOver", CraftedTestStream<CraftedKind::SingleCellsOverAndOver>},
                    ModelCase{"TinyGroups", CraftedTestStream<CraftedKind::TinyGroups>}),
    NamedByLabel());

void ExpectCutProgress(const DecodedPicture &decoded) {
  std::vector<int32_t> values = ProgressValues(decoded.progress);
  std::vector<int32_t> schedule = FullProgressSchedule();
  // At least one regular call and the closing 30. This also keeps end() - 1 and back() below
  // within the values.
  ASSERT_GE(values.size(), 2u);
  // Strictly fewer calls than a full decode makes. It also guards the std::equal below, which
  // takes the schedule's length on trust.
  ASSERT_LT(values.size(), schedule.size());
  // All calls but the last must be the schedule's first ones, in order; the closing 30 is checked
  // by itself, since it cuts the schedule short.
  EXPECT_TRUE(std::equal(values.begin(), values.end() - 1, schedule.begin()));
  EXPECT_EQ(values.back(), 30);
}

// Cuts at every length from 0 to one byte less than the whole, so the data ends once inside every
// kind of entry the streams hold. Each length costs two decodes, so the work grows with the square
// of the stream's size: keep the streams here small.
TEST(CellStream, EveryTruncationIsBrokenData) {
  for (const Bytes &stream : {ElevenByteStream(), CompactTallStream(), CompactShortStream()}) {
    for (size_t length = 0; length < stream.size(); ++length) {
      SCOPED_TRACE(testing::Message() << "stream of " << stream.size() << " cut to " << length);
      DecodedPicture decoded = Decode(Bytes(stream.begin(), stream.begin() + length));
      ASSERT_EQ(decoded.status, StatusBrokenData);
      EXPECT_FALSE(decoded.handlesLeft);
      EXPECT_LE(decoded.bytesRead, length);
      ExpectCutProgress(decoded);
    }
  }
}

// A cut can strike after work memory was taken; FindLastPainters, for one, returns early with its
// block still allocated and leaves it to the caller to free. Such blocks must be gone by the time
// the decode returns.
TEST(CellStream, CutStreamsLeaveNoMemoryBehind) {
  Bytes stream = CompactTallStream();
  for (size_t length : {size_t{0}, size_t{9}, stream.size() - 1}) {
    Bytes cut(stream.begin(), stream.begin() + length);
    // Decode's result is dropped inside the lambda, so its own buffers are freed before the heap
    // is compared.
    EXPECT_TRUE(LeavesNoHeapBehind([&] { Decode(cut, false); })) << "cut to " << length;
  }
}

}  // namespace
