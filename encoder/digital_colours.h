// Bringing an RGB image to the eight digital colours (colour numbers 0 to 7:
// blue 1, red 2, green 4) with trvtool encode's choices, for trvtool, the web
// viewer's "Make a TRV" and the sample generator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGB image, row-major, three bytes per pixel.
struct RgbImage {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> rgb;
};

struct PixelPosition {
  int32_t x;
  int32_t y;
};

// What an image of 640 x 200 or 640 x 400 pixels becomes on its way to a
// picture.
struct ColourChoices {
  int32_t lines;  // the picture's: 200 or 400, or 0 for the image's height
  bool dither;
  bool hasBackground;  // else transparent pixels are refused
  uint8_t background[3];
};

// One colour number per pixel, row-major; false when a pixel is none of the
// eight colours, with the first such pixel (raster order) in `offending`.
bool MatchDigitalColours(const RgbImage *image, std::vector<uint8_t> *colours, PixelPosition *offending);

// Ordered 4 x 4 Bayer dithering of each channel to 0 or 255.
void DitherToDigitalColours(const RgbImage *image, std::vector<uint8_t> *colours);

// true when a 640 x 400 image (with one alpha byte a pixel) has each line
// twice, as a 200-line picture is shown: --lines 200 then gives that
// picture. Otherwise, for a 640 x 400 image, the first pixel of a pair's
// lower line that differs from the one above it is in `differing`.
bool EachLineTwice(const RgbImage *image, const std::vector<uint8_t> &alpha, PixelPosition *differing);

// The image (640 pixels wide, with one alpha byte a pixel) as colour numbers
// and the picture's lines, as `choices` ask; or the sentence that says why it
// cannot become a picture. `image` and `alpha` are changed on the way.
std::string FitToDigitalColours(const ColourChoices *choices, RgbImage *image, std::vector<uint8_t> *alpha,
                                std::vector<uint8_t> *colours, int32_t *lines);
