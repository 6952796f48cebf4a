// Scratch files for tests: a private temporary folder per test, and counts of
// what a process holds open, to prove that calls release what they take.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;

  const std::string &path() const { return path_; }
  // Writes `bytes` to `name` inside the folder and returns its full path.
  std::string Write(const std::string &name, const Bytes &bytes) const;

 private:
  std::string path_;
};

Bytes ReadWholeFile(const std::string &path);

// Open descriptors of this process, from /proc/self.
int OpenDescriptorCount();
// Views of files inside the folder that this process still has mapped. (The
// count of all regions moves with a sanitizer's own allocator.)
int MappingsInFolder(const ScratchFolder &folder);
