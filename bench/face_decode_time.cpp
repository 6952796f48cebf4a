// Times the library face's trv_decode natively on one file, the yardstick of
// the web benchmark (web_bench.js), which runs it beside the WebAssembly build
// in the same run:
//
//   face_decode_time FILE [ROUNDS] [DECODES_PER_ROUND]
//
// Prints one JSON line: the median and the fastest round, in microseconds per
// decode. Decodes once and refuses to time a stream that does not decode.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "trv/trv.h"

namespace {

bool ReadWholeFile(const char *path, std::vector<unsigned char> *bytes) {
  FILE *file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  unsigned char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->insert(bytes->end(), buffer, buffer + count);
  bool read = std::ferror(file) == 0;
  std::fclose(file);
  return read;
}

// Microseconds per decode over one round.
double TimeRound(const std::vector<unsigned char> *bytes, trv_picture *picture, long decodes) {
  auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < decodes; ++i) trv_decode(bytes->data(), bytes->size(), picture);
  std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / static_cast<double>(decodes);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: face_decode_time FILE [ROUNDS] [DECODES_PER_ROUND]\n");
    return 2;
  }
  long rounds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 15;
  long decodes = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 200;
  std::vector<unsigned char> bytes;
  if (rounds < 1 || decodes < 1 || !ReadWholeFile(argv[1], &bytes)) {
    std::fprintf(stderr, "face_decode_time: %s: cannot read the file, or bad counts\n", argv[1]);
    return 1;
  }
  auto picture = std::make_unique<trv_picture>();
  trv_status status = trv_decode(bytes.data(), bytes.size(), picture.get());
  if (status != TRV_OK) {
    std::fprintf(stderr, "face_decode_time: %s: %s\n", argv[1], trv_status_text(status));
    return 1;
  }
  std::vector<double> times;
  for (long round = 0; round < rounds; ++round) times.push_back(TimeRound(&bytes, picture.get(), decodes));
  std::sort(times.begin(), times.end());
  std::printf("{\"medianMicroseconds\": %.3f, \"fastestMicroseconds\": %.3f, \"rounds\": %ld, \"decodesPerRound\": %ld}\n",
              times[times.size() / 2], times[0], rounds, decodes);
  return 0;
}
