// The files of tests/support/reasons/ and the one sentence that every front
// end gives for each (its table.txt), so that the same file is told the same
// way everywhere.
#pragma once

#include <string>
#include <vector>

struct ReasonFile {
  std::string label;     // the file's name without its ending: "png_renamed"
  std::string path;      // full path
  std::string sentence;  // empty for the picture that opens (200 lines)
};

inline const std::string &LabelOf(const ReasonFile &file) { return file.label; }

// In the table's order; `folder` is tests/support/reasons.
std::vector<ReasonFile> ListReasonFiles(const std::string &folder);
