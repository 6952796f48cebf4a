// Runs the fuzz target over files and folders of inputs without libFuzzer, so
// that every build replays the committed corpus. A broken rule aborts inside
// the target; an input that cannot be read, or no input at all, fails here.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// The files named, and the regular files directly inside the folders named,
// each folder's in name order so that every run replays the same sequence.
bool CollectInputs(int argc, char **argv, std::vector<std::filesystem::path> *inputs) {
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path named = argv[i];
    std::error_code error;
    if (!std::filesystem::is_directory(named, error)) {
      inputs->push_back(named);
      continue;
    }
    std::vector<std::filesystem::path> inside;
    for (const auto &entry : std::filesystem::directory_iterator(named, error))
      if (entry.is_regular_file()) inside.push_back(entry.path());
    if (error) {
      std::fprintf(stderr, "%s: cannot list the folder: %s\n", argv[i], error.message().c_str());
      return false;
    }
    std::sort(inside.begin(), inside.end());
    inputs->insert(inputs->end(), inside.begin(), inside.end());
  }
  return true;
}

bool ReadInput(const std::filesystem::path &path, std::vector<uint8_t> *bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::filesystem::path> inputs;
  if (!CollectInputs(argc, argv, &inputs)) return 1;
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...: no input to replay\n", argv[0]);
    return 1;
  }
  for (const std::filesystem::path &path : inputs) {
    std::vector<uint8_t> bytes;
    if (!ReadInput(path, &bytes)) {
      std::fprintf(stderr, "%s: cannot read the input\n", path.c_str());
      return 1;
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}
