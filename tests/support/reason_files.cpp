/*
 * Splits each table line at its first tab; a table that cannot be opened gives an empty list.
 */
#include "support/reason_files.h"

#include <fstream>

std::vector<ReasonFile> ListReasonFiles(const std::string &folder) {
  std::vector<ReasonFile> files;
  std::ifstream table(folder + "/table.txt");
  for (std::string line; std::getline(table, line);) {
    size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    std::string name = line.substr(0, tab);
    // The label stops at the first dot: "a.b.trv" gives "a".
    files.push_back({name.substr(0, name.find('.')), folder + "/" + name, line.substr(tab + 1)});
  }
  return files;
}
