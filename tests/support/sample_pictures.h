// The pictures in samples/ and samples/edge/ that have a golden rendering
// beside them, for suites that compare a front end's picture with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SamplePicture {
  std::string label;   // the path inside samples/ without its ending: "edge/header_1"
  std::string stream;  // full paths
  std::string golden;  // 640 x 200 for a 200-line picture
};

inline const std::string &LabelOf(const SamplePicture &sample) { return sample.label; }

// The RGB value (0xRRGGBB) of an eight-colour number, as the golden
// renderings hold it: blue 1, red 2, green 4, each channel 0 or 255.
inline uint32_t DigitalRgb(int colour) {
  return ((colour & 2) ? 0xFF0000u : 0) | ((colour & 4) ? 0x00FF00u : 0) | ((colour & 1) ? 0x0000FFu : 0);
}

// Sorted by label.
std::vector<SamplePicture> ListSamplePictures(const std::string &samplesFolder);
