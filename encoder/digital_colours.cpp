#include "encoder/cell_encoder.h"

namespace {

enum : uint8_t {
  BlueBit = 1,
  RedBit = 2,
  GreenBit = 4,
  ChannelOn = 255,
};

constexpr int32_t BayerSize = 4;
constexpr int32_t BayerLevels = BayerSize * BayerSize;
// The classic 4 x 4 threshold order: neighbours differ as much as possible.
constexpr uint8_t BayerOrder[BayerSize][BayerSize] = {
    {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// On when the channel lies above the cell's threshold, (order + 1/2) / 16 of 255.
bool DitheredOn(uint8_t value, int32_t x, int32_t y) {
  return value * 2 * BayerLevels > (2 * BayerOrder[y % BayerSize][x % BayerSize] + 1) * ChannelOn;
}

// The colour number of an exact palette colour, or -1.
int32_t ExactColour(const uint8_t *rgb) {
  int32_t colour = 0;
  const uint8_t bits[] = {RedBit, GreenBit, BlueBit};
  for (int32_t channel = 0; channel < 3; ++channel) {
    if (rgb[channel] == ChannelOn)
      colour |= bits[channel];
    else if (rgb[channel] != 0)
      return -1;
  }
  return colour;
}

void SizePicture(const RgbImage *image, IndexedPicture *picture) {
  picture->height = image->height;
  picture->pixels.assign(static_cast<size_t>(image->width) * static_cast<size_t>(image->height), 0);
}

}  // namespace

void DigitalColourRgb(uint8_t colour, uint8_t rgb[3]) {
  rgb[0] = colour & RedBit ? ChannelOn : 0;
  rgb[1] = colour & GreenBit ? ChannelOn : 0;
  rgb[2] = colour & BlueBit ? ChannelOn : 0;
}

bool MatchDigitalColours(const RgbImage *image, IndexedPicture *picture, PixelPosition *offending) {
  SizePicture(image, picture);
  for (size_t i = 0; i < picture->pixels.size(); ++i) {
    int32_t colour = ExactColour(&image->rgb[i * 3]);
    if (colour < 0) {
      offending->x = static_cast<int32_t>(i % static_cast<size_t>(image->width));
      offending->y = static_cast<int32_t>(i / static_cast<size_t>(image->width));
      return false;
    }
    picture->pixels[i] = static_cast<uint8_t>(colour);
  }
  return true;
}

void DitherToDigitalColours(const RgbImage *image, IndexedPicture *picture) {
  SizePicture(image, picture);
  const uint8_t bits[] = {RedBit, GreenBit, BlueBit};
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x) {
      size_t i = static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x);
      uint8_t colour = 0;
      for (int32_t channel = 0; channel < 3; ++channel)
        if (DitheredOn(image->rgb[i * 3 + channel], x, y)) colour |= bits[channel];
      picture->pixels[i] = colour;
    }
}
