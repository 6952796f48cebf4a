/*
 * Pairs each .trv or .tr4 file in a folder and its edge subfolder with the PNG of the same stem
 * beside it, and returns the pairs in label order.
 */
#include "support/sample_pictures.h"

#include <algorithm>
#include <filesystem>

std::vector<SamplePicture> ListSamplePictures(const std::string &samplesFolder) {
  std::vector<SamplePicture> samples;
  for (const std::string folder : {"", "edge"}) {
    std::filesystem::path root = std::filesystem::path(samplesFolder) / folder;
    // A missing folder adds nothing, so absent samples give a shorter list and not an exception.
    if (!std::filesystem::is_directory(root)) continue;
    for (const auto &entry : std::filesystem::directory_iterator(root)) {
      std::string ending = entry.path().extension().string();
      std::filesystem::path golden = std::filesystem::path(entry.path()).replace_extension(".png");
      if ((ending != ".trv" && ending != ".tr4") || !std::filesystem::exists(golden)) continue;
      std::string label = (folder.empty() ? "" : folder + "/") + entry.path().stem().string();
      samples.push_back({label, entry.path().string(), golden.string()});
    }
  }
  // directory_iterator promises no order; sorting keeps the list the same from run to run.
  std::sort(samples.begin(), samples.end(),
            [](const SamplePicture &a, const SamplePicture &b) { return a.label < b.label; });
  return samples;
}
