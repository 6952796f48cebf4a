#include "encoder/digital_colours.h"

#include <cstring>

#include "decoder/cell_stream_format.h"

namespace {

constexpr int32_t Channels = 3;  // red, green, blue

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
  for (int32_t colour = 0; colour < DigitalColourCount; ++colour) {
    DigitalRgb palette = DigitalColour(static_cast<uint8_t>(colour));
    if (rgb[0] == palette.red && rgb[1] == palette.green && rgb[2] == palette.blue) return colour;
  }
  return -1;
}

// The bit of the colour number that lights each channel alone, as the
// library's palette says.
struct ChannelBits {
  uint8_t ofChannel[Channels];
};

ChannelBits PaletteChannelBits() {
  ChannelBits bits = {};
  for (int32_t channel = 0; channel < Channels; ++channel) {
    uint8_t rgb[Channels] = {};
    rgb[channel] = ChannelOn;
    bits.ofChannel[channel] = static_cast<uint8_t>(ExactColour(rgb));
  }
  return bits;
}

size_t PixelCount(const RgbImage *image) {
  return static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
}

}  // namespace

bool MatchDigitalColours(const RgbImage *image, std::vector<uint8_t> *colours, PixelPosition *offending) {
  colours->assign(PixelCount(image), 0);
  for (size_t i = 0; i < colours->size(); ++i) {
    int32_t colour = ExactColour(&image->rgb[i * 3]);
    if (colour < 0) {
      offending->x = static_cast<int32_t>(i % static_cast<size_t>(image->width));
      offending->y = static_cast<int32_t>(i / static_cast<size_t>(image->width));
      return false;
    }
    (*colours)[i] = static_cast<uint8_t>(colour);
  }
  return true;
}

void DitherToDigitalColours(const RgbImage *image, std::vector<uint8_t> *colours) {
  const ChannelBits bits = PaletteChannelBits();
  colours->assign(PixelCount(image), 0);
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x) {
      size_t i = static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x);
      uint8_t colour = 0;
      for (int32_t channel = 0; channel < Channels; ++channel)
        if (DitheredOn(image->rgb[i * Channels + channel], x, y)) colour |= bits.ofChannel[channel];
      (*colours)[i] = colour;
    }
}
