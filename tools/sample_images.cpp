// Draws the images behind samples/: a test card, colour bars, gradients and
// a Mandelbrot view, each 640 pixels wide at 200 or 400 lines. Images of the
// eight colours are encoded as they are; the others are for --dither. Prints
// one line per image written: its file name and "exact" or "dither".
#include <cmath>
#include <cstdio>
#include <string>

#include "trv/trv.h"
#include "encoder/digital_colours.h"
#include "tools/png_file.h"

namespace {

constexpr int32_t DisplayHeight = TRV_MAX_LINES;  // drawings are made for square pixels at 400 lines
constexpr int32_t ShortLines = TRV_MAX_LINES / 2;
constexpr double Pi = 3.14159265358979323846;

struct Rgb {
  uint8_t r, g, b;
};

// Colour numbers: blue 1, red 2, green 4.
Rgb Digital(uint8_t colour) {
  uint8_t rgb[3];
  trv_colour_rgb(colour, rgb);
  return {rgb[0], rgb[1], rgb[2]};
}

enum : uint8_t { Black = 0, Blue = 1, Red = 2, Magenta = 3, Green = 4, Cyan = 5, Yellow = 6, White = 7 };

// The classic order of colour bars: brightest first.
constexpr uint8_t BarOrder[] = {White, Yellow, Cyan, Green, Magenta, Red, Blue, Black};

Rgb ColourBars(int32_t x, double y) {
  int32_t bar = x / 80;
  if (y < 280) return Digital(BarOrder[bar]);
  if (y < 320) return Digital(BarOrder[7 - bar]);
  return Digital((x / 20 + static_cast<int32_t>(y) / 20) % 2 ? White : Black);  // castellations
}

// Which of `parts` equal sections across the circle's inner width holds x.
int32_t Section(int32_t x, int32_t parts) {
  int32_t section = (x - 170) * parts / 300;
  return section < 0 ? 0 : section >= parts ? parts - 1 : section;
}

Rgb TestCard(int32_t x, double y) {
  double dx = x - 320.0, dy = y - 200.0;
  double radius = std::sqrt(dx * dx + dy * dy);
  if (std::fabs(radius - 150.0) < 2.5) return Digital(Yellow);
  if (radius < 150.0) {
    if (y >= 120 && y < 180) return Digital(BarOrder[Section(x, 8)]);
    if (y >= 180 && y < 220) {
      int32_t stripe = 1 + Section(x, 4);  // wedges of stripes 1, 2, 3 and 4 pixels wide
      return Digital((x / stripe) % 2 ? White : Black);
    }
    if (y >= 220 && y < 280) return Digital(static_cast<uint8_t>(Section(x, 8)));  // colour numbers 0 to 7
    return Digital(Blue);
  }
  bool corner = (x < 80 || x >= 560) && (y < 80 || y >= 320);
  if (corner) return Digital((x / 8 + static_cast<int32_t>(y) / 8) % 2 ? Red : Cyan);
  if (x < 3 || x >= 637 || y < 3 || y >= 397) return Digital(White);
  if (x % 40 == 0 || static_cast<int32_t>(y) % 40 == 0) return Digital(White);
  return Digital(Black);
}

uint8_t Channel(double value) { return static_cast<uint8_t>(std::lround(255.0 * (value < 0 ? 0 : value > 1 ? 1 : value))); }

Rgb FromHue(double hue, double value) {
  double r = std::fabs(hue * 6 - 3) - 1, g = 2 - std::fabs(hue * 6 - 2), b = 2 - std::fabs(hue * 6 - 4);
  return {Channel(r * value), Channel(g * value), Channel(b * value)};
}

Rgb Gradients(int32_t x, double y) {
  double t = x / 639.0;
  if (y < 200) return FromHue(t, 1.0 - y / 250.0);
  int32_t band = static_cast<int32_t>(y - 200) / 50;
  const double weights[4][3] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  return {Channel(t * weights[band][0]), Channel(t * weights[band][1]), Channel(t * weights[band][2])};
}

Rgb Mandelbrot(int32_t x, double y) {
  constexpr int32_t Iterations = 500;
  double cx = -0.7453 + (x - 320.0) * 0.00004, cy = 0.1127 + (y - 200.0) * 0.00004;
  double zx = 0, zy = 0;
  int32_t n = 0;
  while (n < Iterations && zx * zx + zy * zy < 256.0) {
    double next = zx * zx - zy * zy + cx;
    zy = 2 * zx * zy + cy;
    zx = next;
    ++n;
  }
  if (n == Iterations) return {0, 0, 0};
  double smooth = n + 1 - std::log(std::log(std::sqrt(zx * zx + zy * zy))) / std::log(2.0);
  double t = smooth / 40.0;
  return {Channel(0.5 + 0.5 * std::cos(2 * Pi * (t + 0.0))), Channel(0.5 + 0.5 * std::cos(2 * Pi * (t + 0.33))),
          Channel(0.5 + 0.5 * std::cos(2 * Pi * (t + 0.67)))};
}

struct SampleImage {
  const char *name;
  Rgb (*draw)(int32_t x, double y);
  int32_t height;
  bool dither;
};

constexpr SampleImage Samples[] = {
    {"colour_bars_200", ColourBars, ShortLines, false},
    {"test_card_200", TestCard, ShortLines, false},
    {"test_card_400", TestCard, TRV_MAX_LINES, false},
    {"gradients_200", Gradients, ShortLines, true},
    {"gradients_400", Gradients, TRV_MAX_LINES, true},
    {"mandelbrot_400", Mandelbrot, TRV_MAX_LINES, true},
};

// A 200-line picture's pixels are twice as tall as wide: each line stands
// for two display lines and is drawn at their middle.
RgbImage Draw(const SampleImage *sample) {
  RgbImage image = {TRV_WIDTH, sample->height, {}};
  double scale = static_cast<double>(DisplayHeight) / sample->height;
  for (int32_t line = 0; line < sample->height; ++line)
    for (int32_t x = 0; x < TRV_WIDTH; ++x) {
      Rgb rgb = sample->draw(x, line * scale + (scale - 1) / 2);
      image.rgb.insert(image.rgb.end(), {rgb.r, rgb.g, rgb.b});
    }
  return image;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_images FOLDER\n");
    return 2;
  }
  for (const SampleImage &sample : Samples) {
    std::string path = std::string(argv[1]) + "/" + sample.name + ".png";
    FILE *file = std::fopen(path.c_str(), "wb");
    RgbImage image = Draw(&sample);
    std::string reason;
    if (file == nullptr || !WriteRgbPng(file, &image, nullptr, &reason) || std::fclose(file) != 0) {
      std::fprintf(stderr, "make_sample_images: %s: cannot write %s\n", path.c_str(), reason.c_str());
      return 1;
    }
    std::printf("%s.png %s\n", sample.name, sample.dither ? "dither" : "exact");
  }
  return 0;
}
