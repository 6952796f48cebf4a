// Writes the two DIB blocks that libiftrv.so makes of each golden stream
// into a folder, for the Windows host to compare with what iftrv.spi makes.
//
// usage: win32_golden_writer FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "plugin/plugin_api.h"
#include "tests/windows/golden_streams.h"

namespace {

// The whole block as GlobalSize gives it: the byte size the plug-in asked for.
bool WriteBlock(HGLOBAL block, const std::string &path) {
  const void *bytes = GlobalLock(block);
  FILE *file = std::fopen(path.c_str(), "wb");
  bool written = bytes != nullptr && file != nullptr &&
                 std::fwrite(bytes, 1, GlobalSize(block), file) == GlobalSize(block);
  if (file != nullptr && std::fclose(file) != 0) written = false;
  GlobalUnlock(block);
  if (!written) std::fprintf(stderr, "win32_golden_writer: %s: cannot write\n", path.c_str());
  return written;
}

bool WriteGolden(const GoldenStream &golden, const std::string &folder) {
  if (golden.status != StatusOk) return true;  // no blocks to compare
  Bytes stream = golden.build();
  HGLOBAL info = nullptr;
  HGLOBAL bits = nullptr;
  int32_t status =
      GetPicture(reinterpret_cast<const char *>(stream.data()), 0, SourceMemory, &info, &bits, nullptr, 0);
  bool done = status == golden.status;
  if (!done) std::fprintf(stderr, "win32_golden_writer: %s: GetPicture answered %d\n", golden.name, status);
  std::string base = folder + "/" + golden.name;
  if (done) done = WriteBlock(info, base + ".info.bin") && WriteBlock(bits, base + ".bits.bin");
  if (info != nullptr) GlobalFree(info);
  if (bits != nullptr) GlobalFree(bits);
  return done;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: win32_golden_writer FOLDER\n");
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  if (error) {
    std::fprintf(stderr, "win32_golden_writer: %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  bool done = true;
  for (const GoldenStream &golden : GoldenStreams) done = WriteGolden(golden, argv[1]) && done;
  return done ? 0 : 1;
}
