// Writes what libiftrv.so makes of each golden stream and of each sample
// picture into a folder, for the Windows host to hold iftrv.spi and
// iftrv.sph to the same: for every case NAME the stream (NAME.trv), the
// notifications it gave (NAME.progress, the values in order), and for a
// picture that decodes its two DIB blocks (NAME.info.bin, NAME.bits.bin);
// index.txt lists "NAME STATUS" a line. The streams are decoded from the
// written files, so that cut streams end where their files end. Every
// picture's blocks must be the reference model's first.
//
// usage: windows_golden_writer FOLDER SAMPLES_FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "plugin/plugin_api.h"
#include "support/cell_stream_model.h"
#include "support/decode_harness.h"
#include "support/sample_pictures.h"
#include "tests/windows/golden_streams.h"

namespace {

bool WriteFile(const std::string &path, const void *bytes, size_t size) {
  FILE *file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(bytes, 1, size, file) == size;
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "windows_golden_writer: %s: cannot write\n", path.c_str());
  return written;
}

Bytes BlockBytes(HGLOBAL block) {
  const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(block));
  Bytes copy(bytes, bytes + GlobalSize(block));
  GlobalUnlock(block);
  return copy;
}

// The whole block as GlobalSize gives it: the byte size the plug-in asked
// for, when it is the model's.
bool WriteBlock(const std::string &name, const Bytes &block, const Bytes &model, const std::string &path) {
  if (block != model) {
    std::fprintf(stderr, "windows_golden_writer: %s: the plug-in's block differs from the model's\n", name.c_str());
    return false;
  }
  return WriteFile(path, block.data(), block.size());
}

// false when a file cannot be written, or when the status is not `expected`.
bool WriteGolden(const std::string &name, const Bytes &stream, const std::string &folder, FILE *index,
                 int32_t expected) {
  std::string base = folder + "/" + name;
  if (!WriteFile(base + ".trv", stream.data(), stream.size())) return false;
  ProgressLog log;
  HGLOBAL info = nullptr;
  HGLOBAL bits = nullptr;
  int32_t status = GetPicture((base + ".trv").c_str(), 0, SourceFile, &info, &bits, RecordProgress,
                              reinterpret_cast<intptr_t>(&log));
  std::string progress;
  for (int32_t value : ProgressValues(log)) progress += std::to_string(value) + " ";
  bool done = WriteFile(base + ".progress", progress.data(), progress.size());
  if (status == StatusOk) {
    ModelPicture model = DecodeWithModel(stream);
    done = done && WriteBlock(name, BlockBytes(info), ModelDibInfo(model.lines), base + ".info.bin") &&
           WriteBlock(name, BlockBytes(bits), ModelDibBits(model), base + ".bits.bin");
  }
  if (info != nullptr) GlobalFree(info);
  if (bits != nullptr) GlobalFree(bits);
  std::fprintf(index, "%s %d\n", name.c_str(), status);
  if (status != expected) {
    std::fprintf(stderr, "windows_golden_writer: %s: GetPicture answered %d, expected %d\n", name.c_str(), status,
                 expected);
    return false;
  }
  return done;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: windows_golden_writer FOLDER SAMPLES_FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  FILE *index = error ? nullptr : std::fopen((folder + "/index.txt").c_str(), "w");
  if (index == nullptr) {
    std::fprintf(stderr, "windows_golden_writer: %s: cannot write index.txt\n", argv[1]);
    return 1;
  }
  bool done = true;
  for (const GoldenStream &golden : GoldenStreams)
    done = WriteGolden(golden.name, golden.build(), folder, index, golden.status) && done;
  std::vector<SamplePicture> samples = ListSamplePictures(argv[2]);
  if (samples.empty()) {
    std::fprintf(stderr, "windows_golden_writer: %s: no sample pictures\n", argv[2]);
    done = false;
  }
  for (const SamplePicture &sample : samples) {
    std::string name = "sample-" + sample.label;
    for (char &c : name)
      if (c == '/') c = '-';
    done = WriteGolden(name, ReadWholeFile(sample.stream), folder, index, StatusOk) && done;
  }
  if (std::fclose(index) != 0) done = false;
  return done ? 0 : 1;
}
