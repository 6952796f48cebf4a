// Names for the cases of a parameterised suite, as the test log and CTest
// show them: each case's own label in letters, digits and '_', so that a name
// says which case it is and stays the same from build to build (a dump of the
// parameter's bytes does neither: it holds addresses).
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

// `label` with every run of other characters turned into one '_', none at
// either end: "1-byte file 00" is "1_byte_file_00".
inline std::string CaseNameOf(std::string_view label) {
  std::string name;
  bool pendingGap = false;
  for (char c : label) {
    bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!kept) {
      pendingGap = true;
      continue;
    }
    if (pendingGap && !name.empty()) name += '_';
    pendingGap = false;
    name += c;
  }
  return name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P: the label that
// `LabelOf(const Case &)`, declared beside the case's type, gives. gtest
// refuses a suite whose labels leave two cases the same name.
struct NamedByLabel {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case> &info) const {
    return CaseNameOf(LabelOf(info.param));
  }
};
