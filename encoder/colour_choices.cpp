// trvtool encode's choices for an image on its way to a picture: its lines,
// its transparency, dithering or the exact colours.
#include <cstdio>
#include <cstring>
#include <string>

#include "decoder/cell_stream_format.h"
#include "encoder/digital_colours.h"

namespace {

constexpr uint8_t Opaque = 255;

std::string HexColour(const uint8_t *rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
  return text;
}

constexpr size_t RgbRowBytes = static_cast<size_t>(PictureWidth) * 3;

// --lines 200 of a 640 x 400 image: each line pair one line of the picture,
// taken only when both lines are the same, pixel for pixel and in opacity.
std::string HalveLines(RgbImage *image, std::vector<uint8_t> *alpha) {
  PixelPosition differing;
  if (!EachLineTwice(image, *alpha, &differing))
    return "lines " + std::to_string(differing.y - 1) + " and " + std::to_string(differing.y) +
           " differ, first at (" + std::to_string(differing.x) + ", " + std::to_string(differing.y) +
           "); --lines 200 takes an image with each line twice, as trvtool convert writes it";
  for (int32_t pair = 0; pair < ShortPictureLines; ++pair) {
    std::memmove(&image->rgb[pair * RgbRowBytes], &image->rgb[2 * pair * RgbRowBytes], RgbRowBytes);
    std::memmove(&(*alpha)[pair * PictureWidth], &(*alpha)[2 * pair * PictureWidth], PictureWidth);
  }
  image->height = ShortPictureLines;
  image->rgb.resize(ShortPictureLines * RgbRowBytes);
  alpha->resize(static_cast<size_t>(ShortPictureLines) * PictureWidth);
  return std::string();
}

// The height that the choices ask of the image, and what becomes of it.
std::string FitLines(const ColourChoices *choices, RgbImage *image, std::vector<uint8_t> *alpha) {
  if (choices->lines == 0 || choices->lines == image->height) return std::string();
  if (choices->lines == TallPictureLines) return "image is 640 x 200; --lines 400 needs 640 x 400";
  return HalveLines(image, alpha);
}

// Transparent pixels need to be told what they become: blended onto the
// background, or refused naming the first one.
std::string Flatten(const ColourChoices *choices, const std::vector<uint8_t> &alpha, RgbImage *image) {
  for (size_t i = 0; i < alpha.size(); ++i) {
    if (alpha[i] == Opaque) continue;
    if (!choices->hasBackground)
      return "has transparent pixels, the first at (" + std::to_string(i % PictureWidth) + ", " +
             std::to_string(i / PictureWidth) + "); give --background COLOUR to say what they become";
    for (size_t channel = 0; channel < 3; ++channel) {
      uint8_t *value = &image->rgb[i * 3 + channel];
      *value = static_cast<uint8_t>((*value * alpha[i] + choices->background[channel] * (Opaque - alpha[i]) + 127) /
                                    Opaque);
    }
  }
  return std::string();
}

}  // namespace

bool EachLineTwice(const RgbImage *image, const std::vector<uint8_t> &alpha, PixelPosition *differing) {
  if (image->height != TallPictureLines) return false;
  for (int32_t pair = 0; pair < ShortPictureLines; ++pair) {
    const uint8_t *upper = &image->rgb[2 * pair * RgbRowBytes], *lower = upper + RgbRowBytes;
    const uint8_t *upperAlpha = &alpha[2 * pair * PictureWidth], *lowerAlpha = upperAlpha + PictureWidth;
    for (int32_t x = 0; x < PictureWidth; ++x)
      if (std::memcmp(upper + 3 * x, lower + 3 * x, 3) != 0 || upperAlpha[x] != lowerAlpha[x]) {
        *differing = {x, 2 * pair + 1};
        return false;
      }
  }
  return true;
}

std::string FitToDigitalColours(const ColourChoices *choices, RgbImage *image, std::vector<uint8_t> *alpha,
                                std::vector<uint8_t> *colours, int32_t *lines) {
  std::string reason = FitLines(choices, image, alpha);
  if (reason.empty()) reason = Flatten(choices, *alpha, image);
  if (!reason.empty()) return reason;
  *lines = image->height;
  if (choices->dither) {
    DitherToDigitalColours(image, colours);
    return std::string();
  }
  PixelPosition offending;
  if (MatchDigitalColours(image, colours, &offending)) return std::string();
  const uint8_t *rgb = &image->rgb[(static_cast<size_t>(offending.y) * PictureWidth + static_cast<size_t>(offending.x)) * 3];
  return "pixel (" + std::to_string(offending.x) + ", " + std::to_string(offending.y) + ") is " + HexColour(rgb) +
         ", not one of the 8 digital colours (#000000 to #FFFFFF with each channel 00 or FF); use --dither";
}
