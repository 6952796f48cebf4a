// The encoder against the decoder: every picture it writes decodes, through
// the library face, to exactly the pixels it was given, and never costs more
// than fill patterns alone.
#include <gtest/gtest.h>

#include <random>

#include "encoder/cell_encoder.h"
#include "encoder/tests/picture_decoding.h"

namespace {

constexpr int32_t CellWidth = 4;

// A picture the test owns, and the encoder's view of it.
struct TestPicture {
  int32_t height;
  std::vector<uint8_t> pixels;
};

bool EncodeTestPicture(const TestPicture &picture, std::vector<uint8_t> *stream, EncodeFigures *figures) {
  IndexedPicture view = {picture.height, picture.pixels.data(), picture.pixels.size()};
  return EncodeCellStream(&view, stream, figures);
}

TestPicture Blank(int32_t height, uint8_t colour) {
  return {height, std::vector<uint8_t>(static_cast<size_t>(PictureWidth * height), colour)};
}

void FillRectangle(TestPicture *picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
  for (int32_t y = y0; y < y1 && y < picture->height; ++y)
    for (int32_t x = x0; x < x1 && x < PictureWidth; ++x) picture->pixels[static_cast<size_t>(y * PictureWidth + x)] = colour;
}

void AddNoise(TestPicture *picture, std::mt19937 *random, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) picture->pixels[static_cast<size_t>(y * PictureWidth + x)] = (*random)() % 8;
}

TestPicture Noise(int32_t height, std::mt19937 *random) {
  TestPicture picture = Blank(height, 0);
  AddNoise(&picture, random, 0, 0, PictureWidth, height);
  return picture;
}

// Noise whose lower half repeats the upper half: every cell pattern occurs
// exactly twice, and no pair of cells pays for a group of its own.
TestPicture RepeatedTexture(int32_t height, std::mt19937 *random) {
  TestPicture picture = Noise(height, random);
  std::copy(picture.pixels.begin(), picture.pixels.begin() + PictureWidth * height / 2,
            picture.pixels.begin() + PictureWidth * height / 2);
  return picture;
}

// Large flat rectangles over a flat ground, edges off the cell grid.
TestPicture FlatAreas(int32_t height, std::mt19937 *random) {
  TestPicture picture = Blank(height, (*random)() % 8);
  for (int32_t i = 0; i < 12; ++i) {
    int32_t x = (*random)() % PictureWidth, y = (*random)() % height;
    FillRectangle(&picture, x, y, x + 40 + (*random)() % 300, y + 10 + (*random)() % (height / 2), (*random)() % 8);
  }
  return picture;
}

// 1-pixel stripes and checkers in blocks: few patterns, many of each, in
// shapes that rectangles cover only in part.
TestPicture FineDetail(int32_t height, std::mt19937 *random) {
  TestPicture picture = Blank(height, 0);
  for (int32_t by = 0; by < height; by += 8)
    for (int32_t bx = 0; bx < PictureWidth; bx += 8) {
      uint32_t kind = (*random)() % 4;
      uint8_t a = (*random)() % 8, b = (*random)() % 8;
      for (int32_t y = by; y < by + 8; ++y)
        for (int32_t x = bx; x < bx + 8; ++x) {
          bool on = kind == 0 ? x % 2 : kind == 1 ? y % 2 : kind == 2 ? (x + y) % 2 : false;
          picture.pixels[static_cast<size_t>(y * PictureWidth + x)] = on ? a : b;
        }
    }
  return picture;
}

// Cells drawn from a small vocabulary of random patterns, scattered: many
// groups of single cells and short runs. Half the vocabulary repeats lines 0
// and 1 in lines 2 and 3.
TestPicture Vocabulary(int32_t height, std::mt19937 *random) {
  int32_t cellLines = height == ShortPictureLines ? 2 : 4;
  uint8_t words[6][4][CellWidth];
  for (int32_t w = 0; w < 6; ++w)
    for (int32_t line = 0; line < 4; ++line)
      for (int32_t x = 0; x < CellWidth; ++x)
        words[w][line][x] = w % 2 && line >= 2 ? words[w][line - 2][x] : static_cast<uint8_t>((*random)() % 8);
  TestPicture picture = Blank(height, 0);
  for (int32_t row = 0; row < 100; ++row)
    for (int32_t column = 0; column < 160; ++column) {
      uint32_t w = (*random)() % 6;
      for (int32_t line = 0; line < cellLines; ++line)
        for (int32_t x = 0; x < CellWidth; ++x)
          picture.pixels[static_cast<size_t>((row * cellLines + line) * PictureWidth + column * CellWidth + x)] =
              words[w][line][x];
    }
  return picture;
}

// Flat areas with patches of noise and a band of detail.
TestPicture Mixed(int32_t height, std::mt19937 *random) {
  TestPicture picture = FlatAreas(height, random);
  TestPicture detail = FineDetail(height, random);
  std::copy(detail.pixels.begin(), detail.pixels.begin() + PictureWidth * 40, picture.pixels.begin() + PictureWidth * 20);
  for (int32_t i = 0; i < 5; ++i) {
    int32_t x = (*random)() % 560, y = (*random)() % (height - 40);
    AddNoise(&picture, random, x, y, x + 1 + (*random)() % 80, y + 1 + (*random)() % 40);
  }
  return picture;
}

struct RoundTripCase {
  const char *name;
  TestPicture (*make)(int32_t height, std::mt19937 *random);
};

constexpr RoundTripCase Kinds[] = {{"Noise", Noise},           {"FlatAreas", FlatAreas}, {"FineDetail", FineDetail},
                                   {"Vocabulary", Vocabulary}, {"Mixed", Mixed},
                                   {"RepeatedTexture", RepeatedTexture}};

class RoundTrip : public testing::TestWithParam<std::tuple<RoundTripCase, int32_t, uint32_t>> {};

TEST_P(RoundTrip, DecodesToTheSamePixelsAndNeverCostsMoreThanFill) {
  const auto &[kind, height, seed] = GetParam();
  std::mt19937 random(seed);
  TestPicture picture = kind.make(height, &random);
  std::vector<uint8_t> stream;
  EncodeFigures figures;
  ASSERT_TRUE(EncodeTestPicture(picture, &stream, &figures));
  EXPECT_EQ(figures.streamBytes, stream.size());
  EXPECT_EQ(figures.allFillBytes, AllFillStreamBytes(height));
  EXPECT_LE(stream.size(), figures.allFillBytes);

  StreamShape shape = ReadStreamShape(stream);
  ASSERT_EQ(shape.problem, "");
  EXPECT_EQ(shape.bytesRead, stream.size()) << "no byte after the last fill pattern";
  EXPECT_EQ(shape.groups, figures.groupCount);
  EXPECT_EQ(shape.fillPatterns, 16000 - figures.groupedCells);
  if (height == TallPictureLines) {
    EXPECT_GE(shape.groups, 1) << "the height follows the last group header";
  }

  DecodedPicture decoded = DecodeStream(stream);
  ASSERT_EQ(decoded.status, TRV_OK);
  ASSERT_EQ(decoded.height, height);
  ASSERT_EQ(decoded.pixels.size(), picture.pixels.size());
  for (size_t i = 0; i < picture.pixels.size(); ++i)
    ASSERT_EQ(decoded.pixels[i], picture.pixels[i]) << "pixel (" << i % PictureWidth << ", " << i / PictureWidth << ")";
  std::printf("[ figures  ] %s %d: %zu bytes against %zu all-fill, %d groups\n", kind.name, height, stream.size(),
              figures.allFillBytes, figures.groupCount);
}

INSTANTIATE_TEST_SUITE_P(Pictures, RoundTrip,
                         testing::Combine(testing::ValuesIn(Kinds), testing::Values(200, 400), testing::Values(1u, 2u)),
                         [](const testing::TestParamInfo<RoundTrip::ParamType> &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "_seed" +
                                  std::to_string(std::get<2>(info.param));
                         });

std::vector<uint8_t> Encode(const TestPicture &picture) {
  std::vector<uint8_t> stream;
  EncodeFigures figures;
  EXPECT_TRUE(EncodeTestPicture(picture, &stream, &figures));
  return stream;
}

TEST(CellEncoder, FlatPictureIsOneRectangle) {
  // header, 3-byte pattern, one rectangle, two list ends, the group list end
  EXPECT_EQ(Encode(Blank(200, 5)), (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x9F, 0x63, 0xFF, 0xFF, 0xFF}));
  // 400 lines: lines 2 and 3 repeat, so header 1 keeps the 3-byte pattern.
  EXPECT_EQ(Encode(Blank(400, 6)), (std::vector<uint8_t>{0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x9F, 0x63, 0xFF, 0xFF, 0xFF}));
}

TEST(CellEncoder, UsesEveryRegionFormWhereItPays) {
  TestPicture picture = Blank(200, 1);
  FillRectangle(&picture, 0, 50, PictureWidth, 52, 2);    // cell row 25: a row run
  FillRectangle(&picture, 300, 0, 304, 200, 4);           // cell column 75: a column run
  for (int32_t i = 0; i < 10; ++i) FillRectangle(&picture, 16 + 40 * i, 120 + 4 * i, 20 + 40 * i, 122 + 4 * i, 7);
  std::vector<uint8_t> stream = Encode(picture);
  StreamShape shape = ReadStreamShape(stream);
  ASSERT_EQ(shape.problem, "");
  EXPECT_EQ(shape.groups, 4);
  EXPECT_EQ(shape.fillPatterns, 0);
  EXPECT_EQ(shape.rectangles, 1) << "the ground, across the cells of the later groups";
  EXPECT_GE(shape.rowRuns, 1);
  EXPECT_GE(shape.columnRuns, 1);
  EXPECT_EQ(shape.singleCells, 10);
  EXPECT_LT(stream.size(), 80u);
  EXPECT_EQ(DecodeStream(stream).pixels, picture.pixels);
}

// Noise needs no group, yet its stream must start with a header that readers
// take (0 to 3), never with the end mark.
TEST(CellEncoder, NoiseCostsExactlyTheAllFillSizeAndStartsWithAHeader) {
  for (int32_t height : {200, 400}) {
    std::mt19937 random(7);
    std::vector<uint8_t> stream = Encode(Noise(height, &random));
    EXPECT_EQ(stream.size(), AllFillStreamBytes(height)) << height;
    EXPECT_LE(stream[0], 3) << height;
  }
  EXPECT_EQ(AllFillStreamBytes(200), 48007u);
  EXPECT_EQ(AllFillStreamBytes(400), 96006u);
}

// Only the group that a 400-line picture needs for its height.
TEST(CellEncoder, RepeatedTextureTakesNoGroupOfPairs) {
  for (int32_t height : {200, 400}) {
    std::mt19937 random(11);
    TestPicture picture = RepeatedTexture(height, &random);
    std::vector<uint8_t> stream;
    EncodeFigures figures;
    ASSERT_TRUE(EncodeTestPicture(picture, &stream, &figures));
    EXPECT_EQ(figures.groupCount, 1) << height;
    EXPECT_EQ(figures.groupedCells, height == TallPictureLines ? 2 : 0) << height;
    EXPECT_EQ(DecodeStream(stream).pixels, picture.pixels) << height;
  }
}

TEST(CellEncoder, FourLineCellsThatDifferInLinesTwoAndThreeTakeHeaderTwo) {
  TestPicture picture = Blank(400, 0);
  for (int32_t y = 0; y < 400; y += 4) FillRectangle(&picture, 0, y + 2, PictureWidth, y + 4, 3);
  std::vector<uint8_t> stream = Encode(picture);
  ASSERT_EQ(stream.size(), 14u);
  EXPECT_EQ(stream[0], 0x02);
  EXPECT_EQ(DecodeStream(stream).pixels, picture.pixels);
}

TEST(CellEncoder, RefusesWhatNoStreamCanHold) {
  std::vector<uint8_t> stream;
  EncodeFigures figures;
  TestPicture tooTall = Blank(300, 0);
  TestPicture colourEight = Blank(200, 0);
  colourEight.pixels[1234] = 8;
  TestPicture short200 = {200, std::vector<uint8_t>(640 * 199, 0)};
  for (const TestPicture *picture : {&tooTall, &colourEight, &short200})
    EXPECT_FALSE(EncodeTestPicture(*picture, &stream, &figures));
}

}  // namespace
