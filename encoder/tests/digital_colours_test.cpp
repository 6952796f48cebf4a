// The digital colours: exact matching with the first offending pixel named,
// and ordered dithering.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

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
