/*
 * Each of a colour's low three bits switches one RGB channel fully: 6 gives 255, 255, 0.
 */
#include "encoder/cell_encoder.h"

namespace {

enum : uint8_t {
  BlueBit = 1,
  RedBit = 2,
  GreenBit = 4,
  ChannelOn = 255,
};

}  // namespace

void DigitalColourRgb(uint8_t colour, uint8_t rgb[3]) {
  rgb[0] = colour & RedBit ? ChannelOn : 0;
  rgb[1] = colour & GreenBit ? ChannelOn : 0;
  rgb[2] = colour & BlueBit ? ChannelOn : 0;
}
