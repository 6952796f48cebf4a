// The digital colours: exact matching with the first offending pixel named,
// and ordered dithering.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>

#include "trv/trv.h"
#include "encoder/digital_colours.h"

namespace {

RgbImage Rgb(int32_t width, int32_t height, std::initializer_list<uint8_t> first) {
  RgbImage image = {width, height, std::vector<uint8_t>(static_cast<size_t>(width * height * 3), 0)};
  std::copy(first.begin(), first.end(), image.rgb.begin());
  return image;
}

TEST(DigitalColours, ExactValuesMapToTheirColourNumbers) {
  // blue 1, red 2, green 4
  RgbImage image = Rgb(8, 1, {0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0,
                              255, 255, 255});
  std::vector<uint8_t> colours;
  PixelPosition offending;
  ASSERT_TRUE(MatchDigitalColours(&image, &colours, &offending));
  EXPECT_EQ(colours, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  for (uint8_t colour = 0; colour < 8; ++colour) {
    uint8_t rgb[3];
    trv_colour_rgb(colour, rgb);
    EXPECT_TRUE(std::equal(rgb, rgb + 3, &image.rgb[colour * 3u])) << int(colour);
  }
}

TEST(DigitalColours, NamesTheFirstPixelOffThePalette) {
  RgbImage image = Rgb(4, 3, {});
  image.rgb[(2 * 4 + 1) * 3 + 1] = 254;  // (1, 2)
  image.rgb[(2 * 4 + 3) * 3] = 128;      // (3, 2), later in raster order
  std::vector<uint8_t> colours;
  PixelPosition offending;
  ASSERT_FALSE(MatchDigitalColours(&image, &colours, &offending));
  EXPECT_EQ(offending.x, 1);
  EXPECT_EQ(offending.y, 2);
}

// Seeded digital colours over the whole image, and their colour numbers.
RgbImage RandomDigital(int32_t width, int32_t height, std::vector<uint8_t> *expected) {
  RgbImage image = Rgb(width, height, {});
  std::mt19937 random(static_cast<uint32_t>(width * 1000 + height));
  expected->resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < expected->size(); ++i) {
    (*expected)[i] = static_cast<uint8_t>(random() % 8);
    trv_colour_rgb((*expected)[i], &image.rgb[3 * i]);
  }
  return image;
}

// Matching works eight pixels at a time a row long, then pixel by pixel for
// the rest: sizes that end in each way all give every pixel's colour.
TEST(DigitalColours, EveryPixelMatchedAtAnyWidth) {
  for (auto [width, height] : {std::pair{640, 400}, {640, 200}, {13, 5}, {7, 3}, {8, 1}, {1, 1}, {17, 1}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    std::vector<uint8_t> expected;
    RgbImage image = RandomDigital(width, height, &expected);
    std::vector<uint8_t> colours;
    PixelPosition offending;
    ASSERT_TRUE(MatchDigitalColours(&image, &colours, &offending));
    EXPECT_EQ(colours, expected);
  }
}

// One channel of one pixel off the palette, wherever it lies in the eight
// pixels matched together and whatever its value: that pixel is named.
TEST(DigitalColours, NamesAStrayChannelAnywhere) {
  struct Stray {
    int32_t x, y, channel;
    uint8_t value;
  };
  const Stray strays[] = {{0, 0, 0, 1},     {7, 0, 2, 254},   {8, 0, 1, 128},  {5, 3, 0, 127},
                          {639, 0, 2, 1},   {0, 1, 1, 254},   {321, 17, 0, 64}, {636, 399, 1, 191},
                          {639, 399, 2, 128}, {2, 399, 0, 126}};
  std::vector<uint8_t> expected;
  for (const Stray &stray : strays) {
    SCOPED_TRACE(std::to_string(stray.x) + ", " + std::to_string(stray.y));
    RgbImage image = RandomDigital(640, 400, &expected);
    image.rgb[3 * (static_cast<size_t>(stray.y) * 640 + static_cast<size_t>(stray.x)) + static_cast<size_t>(stray.channel)] =
        stray.value;
    std::vector<uint8_t> colours;
    PixelPosition offending = {-1, -1};
    ASSERT_FALSE(MatchDigitalColours(&image, &colours, &offending));
    EXPECT_EQ(offending.x, stray.x);
    EXPECT_EQ(offending.y, stray.y);
  }
}

TEST(DigitalColours, BayerDitherKeepsPaletteColoursAndSpreadsMidTones) {
  RgbImage image = Rgb(8, 8, {});
  for (size_t i = 0; i < image.rgb.size(); i += 3) {
    image.rgb[i] = 255;      // red on everywhere
    image.rgb[i + 1] = 128;  // green half on
    image.rgb[i + 2] = 0;    // blue off
  }
  std::vector<uint8_t> colours;
  DitherToDigitalColours(&image, &colours);
  int32_t greenCount = 0;
  for (uint8_t pixel : colours) {
    EXPECT_EQ(pixel & 3, 2) << "red always, blue never";
    greenCount += pixel >> 2;
  }
  EXPECT_EQ(greenCount, 32) << "half of every 4 x 4 block";
}

}  // namespace
