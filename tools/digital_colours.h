// Bringing an RGB image to the eight digital colours (colour numbers 0 to 7:
// blue 1, red 2, green 4), for trvtool encode and the sample generator.
#pragma once

#include <cstdint>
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

// One colour number per pixel, row-major; false when a pixel is none of the
// eight colours, with the first such pixel (raster order) in `offending`.
bool MatchDigitalColours(const RgbImage *image, std::vector<uint8_t> *colours, PixelPosition *offending);

// Ordered 4 x 4 Bayer dithering of each channel to 0 or 255.
void DitherToDigitalColours(const RgbImage *image, std::vector<uint8_t> *colours);
