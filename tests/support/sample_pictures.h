// The pictures in samples/ and samples/edge/ that have a golden rendering
// beside them, for suites that compare a front end's picture with it.
#pragma once

#include <string>
#include <vector>

struct SamplePicture {
  std::string label;   // the path inside samples/ without its ending: "edge/header_1"
  std::string stream;  // full paths
  std::string golden;  // 640 x 200 for a 200-line picture
};

inline const std::string &LabelOf(const SamplePicture &sample) { return sample.label; }

// Sorted by label.
std::vector<SamplePicture> ListSamplePictures(const std::string &samplesFolder);
