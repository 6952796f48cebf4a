#include "encoder/digital_colours.h"

#include <algorithm>
#include <cstring>

#include "decoder/cell_stream_format.h"

namespace {

constexpr int32_t Channels = 3;  // red, green, blue
// The bit of a colour number that lights each channel alone.
constexpr uint8_t ChannelBit[Channels] = {RedBit, GreenBit, BlueBit};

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

// Matching by direct lookup, eight pixels (24 bytes, three 64-bit words) at
// a time in SWAR form. A byte is one of a digital colour's channel values, 0
// or 255, exactly when it is its own top bit times 255. Each word's eight top
// bits are gathered into one byte by a multiplication (byte i's bit to bit
// 56 + i; the multiplier's other products land on distinct lower bits, so
// nothing carries into that byte), and the 24 channel bits, 12 for each four
// pixels, look the colour numbers up in a table of every four pixels' bits.
constexpr size_t PixelsAStep = 8;
constexpr size_t PixelsAKey = 4;
constexpr uint64_t ByteTopBits = 0x8080808080808080ull;
constexpr uint64_t TopBitsToByte = 0x0102040810204080ull;
constexpr int32_t KeyBits = Channels * PixelsAKey;
constexpr int32_t QuadKeys = 1 << KeyBits;

// Words are read and written little-endian, as every machine we build for
// does it.
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the colour matching reads and writes its words little-endian"
#endif
uint64_t LittleEndianWord(const uint8_t *bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Four colour numbers, pixel 0 in the low byte, for each key: pixel p's red,
// green and blue bits at 3p, 3p + 1 and 3p + 2, as the bytes lie in memory.
struct QuadColours {
  uint32_t ofKey[QuadKeys];
};

constexpr QuadColours MakeQuadColours() {
  QuadColours quads = {};
  for (int32_t key = 0; key < QuadKeys; ++key)
    for (size_t pixel = 0; pixel < PixelsAKey; ++pixel) {
      const int32_t bits = key >> (Channels * pixel);
      uint32_t colour = 0;
      for (int32_t channel = 0; channel < Channels; ++channel)
        if (bits >> channel & 1) colour |= ChannelBit[channel];
      quads.ofKey[key] |= colour << (8 * pixel);
    }
  return quads;
}

constexpr QuadColours ColoursOfQuads = MakeQuadColours();
static_assert(ChannelOn == 255, "a channel is on when it is its top bit times 255");

// The top bits of the eight bytes at `bytes` as one byte; the bits of any
// byte other than 0 or 255 are added to `stray`.
uint32_t WordKey(const uint8_t *bytes, uint64_t *stray) {
  uint64_t word = LittleEndianWord(bytes);
  uint64_t topBits = word & ByteTopBits;
  *stray |= word ^ ((topBits >> 7) * 255);
  return static_cast<uint32_t>((topBits >> 7) * TopBitsToByte >> 56);
}

// `steps` times eight pixels into their colour numbers; false, and the
// stretch left to the pixel-by-pixel walk, when any channel is neither 0 nor
// 255.
bool MatchSteps(const uint8_t *rgb, size_t steps, uint8_t *out) {
  uint64_t stray = 0;
  for (size_t step = 0; step < steps; ++step, rgb += Channels * PixelsAStep, out += PixelsAStep) {
    uint32_t bits = WordKey(rgb, &stray) | WordKey(rgb + 8, &stray) << 8 | WordKey(rgb + 16, &stray) << 16;
    uint64_t eight = ColoursOfQuads.ofKey[bits & (QuadKeys - 1)] | uint64_t{ColoursOfQuads.ofKey[bits >> KeyBits]} << 32;
    std::memcpy(out, &eight, sizeof eight);  // pixel 0 first, little-endian
  }
  return stray == 0;
}

size_t PixelCount(const RgbImage *image) {
  return static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
}

}  // namespace

bool MatchDigitalColours(const RgbImage *image, std::vector<uint8_t> *colours, PixelPosition *offending) {
  size_t count = PixelCount(image);
  colours->assign(count, 0);
  const uint8_t *rgb = image->rgb.data();
  uint8_t *out = colours->data();
  size_t matched = 0;
  // A row's steps at a time (one step for an image narrower than that): a
  // stretch whose channels are all 0 or 255 is done; the first other one is
  // walked pixel by pixel below, which finds its first stray pixel.
  size_t stretch = std::max(static_cast<size_t>(image->width) / PixelsAStep, size_t{1}) * PixelsAStep;
  while (count - matched >= stretch && MatchSteps(rgb + Channels * matched, stretch / PixelsAStep, out + matched))
    matched += stretch;
  for (size_t i = matched; i < count; ++i) {
    int32_t colour = ExactColour(&rgb[i * Channels]);
    if (colour < 0) {
      offending->x = static_cast<int32_t>(i % static_cast<size_t>(image->width));
      offending->y = static_cast<int32_t>(i / static_cast<size_t>(image->width));
      return false;
    }
    out[i] = static_cast<uint8_t>(colour);
  }
  return true;
}

void DitherToDigitalColours(const RgbImage *image, std::vector<uint8_t> *colours) {
  colours->assign(PixelCount(image), 0);
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x) {
      size_t i = static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x);
      uint8_t colour = 0;
      for (int32_t channel = 0; channel < Channels; ++channel)
        if (DitheredOn(image->rgb[i * Channels + channel], x, y)) colour |= ChannelBit[channel];
      (*colours)[i] = colour;
    }
}
