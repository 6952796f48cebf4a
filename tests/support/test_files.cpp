/*
 * Gives tests a temporary folder that removes itself, whole-file reads and writes, and two counts
 * taken from /proc/self. A test takes a count before and after the calls it checks and compares
 * the two.
 */
#include "support/test_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "iftrv-test-XXXXXX").string();
  // mkdtemp replaces the six X in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code form reports a failed removal through its argument, where a throw from a
  // destructor would end the process.
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string &name, const Bytes &bytes) const {
  std::string full = path_ + "/" + name;
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

Bytes ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int OpenDescriptorCount() {
  int count = 0;
  DIR *folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  while (readdir(folder) != nullptr) ++count;
  // The count includes the . and .. entries and the descriptor opendir itself holds, so compare
  // counts with each other, not with a fixed number.
  closedir(folder);
  return count;
}

int MappingsInFolder(const ScratchFolder &folder) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);)
    if (line.find(folder.path()) != std::string::npos) ++count;
  return count;
}
