// Two builds of the decoder side by side in one process: GetPicture (from
// memory) and trv_decode of each build's libiftrv.so and libtrv.so.1, in
// interleaved rounds, so that a busy machine slows both alike. Both builds
// must give the same DIB and the same pixels before anything is timed.
//
//   compare_builds BEFORE_BUILD_DIR AFTER_BUILD_DIR ROUNDS PICTURE.trv...
//
// Prints, per picture, the fastest round of each build and before / after.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "trv/trv.h"

namespace {

typedef void *Handle;
// dlsym hands back untyped addresses, so nothing checks these signatures against the libraries;
// they have to match both builds.
typedef int32_t (*GetPictureFunction)(const char *, intptr_t, uint32_t, Handle *, Handle *, void *, intptr_t);
typedef void *(*GlobalLockFunction)(Handle);
typedef size_t (*GlobalSizeFunction)(Handle);
typedef Handle (*GlobalFreeFunction)(Handle);
// Both builds fill the trv_picture of the header compiled in here, so its layout must be the same
// in both.
typedef trv_status (*DecodeFunction)(const void *, size_t, trv_picture *);

constexpr uint32_t SourceMemory = 1;
constexpr int32_t DecodesPerRound = 20;

// One build's entry points. The block functions are kept per build, so that a block is locked and
// freed by the library that made it.
struct Build {
  const char *folder;
  GetPictureFunction getPicture;
  GlobalLockFunction globalLock;
  GlobalSizeFunction globalSize;
  GlobalFreeFunction globalFree;
  DecodeFunction decode;
};

// `found` only ever goes from true to false, so one test after a row of lookups covers them all. A
// library that did not load is not passed to dlsym, where glibc takes null for the default scope
// and could find the name elsewhere.
void *Symbol(void *library, const char *name, bool *found) {
  void *symbol = library != nullptr ? dlsym(library, name) : nullptr;
  *found = *found && symbol != nullptr;
  return symbol;
}

// Each build's libraries in a scope of their own, so that the two sets of
// the same names do not meet.
bool LoadBuild(const char *folder, Build *build) {
  // The handles are not closed: the function pointers in `build` are used until the program ends.
  void *plugin = dlopen((std::string(folder) + "/libiftrv.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  void *face = dlopen((std::string(folder) + "/libtrv.so.1").c_str(), RTLD_NOW | RTLD_LOCAL);
  bool found = true;
  build->folder = folder;
  build->getPicture = reinterpret_cast<GetPictureFunction>(Symbol(plugin, "GetPicture", &found));
  build->globalLock = reinterpret_cast<GlobalLockFunction>(Symbol(plugin, "GlobalLock", &found));
  build->globalSize = reinterpret_cast<GlobalSizeFunction>(Symbol(plugin, "GlobalSize", &found));
  build->globalFree = reinterpret_cast<GlobalFreeFunction>(Symbol(plugin, "GlobalFree", &found));
  build->decode = reinterpret_cast<DecodeFunction>(Symbol(face, "trv_decode", &found));
  if (!found) std::fprintf(stderr, "compare_builds: %s: no libiftrv.so and libtrv.so.1 of this tree\n", folder);
  return found;
}

// One GetPicture; the blocks' bytes are appended to `dib` when it is not null.
int32_t DecodeDib(const Build *build, const std::vector<uint8_t> &stream, std::vector<uint8_t> *dib) {
  Handle info = nullptr;
  Handle bits = nullptr;
  int32_t status = build->getPicture(reinterpret_cast<const char *>(stream.data()), 0, SourceMemory, &info, &bits,
                                     nullptr, 0);
  // Info block first, then bits, so two results can be compared as plain byte strings. The blocks
  // are freed even when `dib` is null, which puts the frees into the measured time.
  for (Handle block : {info, bits}) {
    if (block == nullptr) continue;
    if (dib != nullptr) {
      const uint8_t *bytes = static_cast<const uint8_t *>(build->globalLock(block));
      dib->insert(dib->end(), bytes, bytes + build->globalSize(block));
    }
    build->globalFree(block);
  }
  return status;
}

bool SameOutput(const Build builds[2], const std::vector<uint8_t> &stream, const char *name) {
  std::vector<uint8_t> dibs[2];
  // make_unique zeroes both records, so pixels that neither decoder writes compare equal when the
  // whole arrays are compared below.
  auto pictures = std::make_unique<trv_picture[]>(2);
  for (int32_t i = 0; i < 2; ++i) {
    DecodeDib(&builds[i], stream, &dibs[i]);
    builds[i].decode(stream.data(), stream.size(), &pictures[i]);
  }
  bool same = dibs[0] == dibs[1] && std::equal(pictures[0].pixels, std::end(pictures[0].pixels), pictures[1].pixels);
  if (!same) std::fprintf(stderr, "compare_builds: %s: the builds decode it differently; nothing is timed\n", name);
  return same;
}

// The clock's starting point is arbitrary, so only differences between two calls mean anything. A
// steady clock is not moved by changes to the system time.
double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds per decode. The start value is far above any real time, so the first round replaces it.
struct Fastest {
  double getPicture = 1e9;
  double decode = 1e9;
};

// Round by round, the builds in turn (the first of each round alternating).
void TimeBuilds(const Build builds[2], const std::vector<uint8_t> &stream, int32_t rounds, Fastest fastest[2]) {
  // One record serves all rounds, which keeps its allocation out of the measured time.
  auto picture = std::make_unique<trv_picture>();
  for (int32_t round = 0; round < rounds; ++round) {
    for (int32_t turn = 0; turn < 2; ++turn) {
      // Round 0 runs build 0 and then 1, round 1 runs build 1 and then 0, so neither keeps the
      // advantage of its place.
      int32_t which = (round + turn) % 2;
      const Build *build = &builds[which];
      double start = Seconds();
      for (int32_t i = 0; i < DecodesPerRound; ++i) DecodeDib(build, stream, nullptr);
      // Ends the GetPicture span and starts the trv_decode one.
      double middle = Seconds();
      for (int32_t i = 0; i < DecodesPerRound; ++i) build->decode(stream.data(), stream.size(), picture.get());
      double end = Seconds();
      // The mean over the 20 decodes of a round is what competes; the minimum drops rounds that
      // other work on the machine slowed.
      fastest[which].getPicture = std::min(fastest[which].getPicture, (middle - start) / DecodesPerRound);
      fastest[which].decode = std::min(fastest[which].decode, (end - middle) / DecodesPerRound);
    }
  }
}

// The iterators read the buffer directly and leave the stream's state alone, so the result tells
// whether the file opened. An empty file returns true; main tests for that itself.
bool ReadFile(const char *path, std::vector<uint8_t> *bytes) {
  std::ifstream file(path, std::ios::binary);
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return file.good() || file.eof();
}

// Without a slash, npos + 1 wraps to 0 and the whole path is the name.
std::string BaseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

// Returns 2 for wrong usage and 1 when a build, a picture or the comparison fails.
int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: compare_builds BEFORE_BUILD_DIR AFTER_BUILD_DIR ROUNDS PICTURE.trv...\n");
    return 2;
  }
  Build builds[2];
  if (!LoadBuild(argv[1], &builds[0]) || !LoadBuild(argv[2], &builds[1])) return 1;
  // atoi gives 0 for text that is no number; at least one round is needed, or the start values of
  // Fastest would be printed.
  int32_t rounds = std::max(1, std::atoi(argv[3]));
  std::printf("| picture | GetPicture before µs | after µs | before / after | trv_decode before µs | after µs |"
              " before / after |\n|---|--:|--:|--:|--:|--:|--:|\n");
  for (int i = 4; i < argc; ++i) {
    std::vector<uint8_t> stream;
    if (!ReadFile(argv[i], &stream) || stream.empty()) {
      std::fprintf(stderr, "compare_builds: %s: cannot read the picture\n", argv[i]);
      return 1;
    }
    // Runs picture by picture, so a failure here ends the table after the rows already printed.
    if (!SameOutput(builds, stream, argv[i])) return 1;
    Fastest fastest[2];
    TimeBuilds(builds, stream, rounds, fastest);
    // Times are turned from seconds into microseconds. A ratio above 1 means that the second build
    // is faster: 50 µs before and 40 µs after print 1.25.
    std::printf("| %s | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f |\n", BaseName(argv[i]).c_str(),
                fastest[0].getPicture * 1e6, fastest[1].getPicture * 1e6, fastest[0].getPicture / fastest[1].getPicture,
                fastest[0].decode * 1e6, fastest[1].decode * 1e6, fastest[0].decode / fastest[1].decode);
  }
  return 0;
}
