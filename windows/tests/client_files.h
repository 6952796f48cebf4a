// Whole files read and written by the Windows test clients.
#ifndef IFTRV_WINDOWS_TESTS_CLIENT_FILES_H
#define IFTRV_WINDOWS_TESTS_CLIENT_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The file's bytes; none when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::wstring &path) {
  std::vector<uint8_t> bytes;
  FILE *file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return bytes;
  uint8_t chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

inline bool WriteFileBytes(const std::wstring &path, const std::vector<uint8_t> &bytes) {
  FILE *file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, file) == 1;
  return std::fclose(file) == 0 && ok;
}

#endif
