// Decodes one benchmark picture a number of times with one decoder, for
// instruction counts under callgrind (bench/count_instructions.sh), which
// counts only inside RunDecodes.
//
//   decode_once memory|file|reference|libpng|libspng PICTURE [COUNT]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_pictures.h"
#include "plugin/plugin_api.h"

namespace {

enum class Decoder { Memory, File, Reference, Libpng, Libspng };

// Ties a decoder to the word that selects it on the command line. A new decoder needs an entry in
// this table, a case in DecodeOnce and its word in the usage text.
struct DecoderName {
  const char *name;
  Decoder decoder;
};
constexpr DecoderName Decoders[] = {
    {"memory", Decoder::Memory}, {"file", Decoder::File}, {"reference", Decoder::Reference}, {"libpng", Decoder::Libpng},
    {"libspng", Decoder::Libspng}};

// Owned by main and lent to each decode, so the first decode and the counted ones use the same two
// buffers. The memory, file and reference decoders never touch them and pass nullptr for their
// output instead.
struct PngOutputs {
  Bytes libpng;
  Bytes libspng;
};

// Brings two kinds of result to one bool: the first three decoders return a status, compared with
// StatusOk, and the PNG ones already return true or false.
bool DecodeOnce(Decoder decoder, const BenchPicture *picture, PngOutputs *output) {
  switch (decoder) {
    case Decoder::Memory: return DecodeWithGetPicture(picture, SourceMemory, nullptr) == StatusOk;
    case Decoder::File: return DecodeWithGetPicture(picture, SourceFile, nullptr) == StatusOk;
    case Decoder::Reference: return DecodeWithReference(picture, nullptr) == StatusOk;
    case Decoder::Libpng: return DecodeWithLibpng(picture, &output->libpng);
    case Decoder::Libspng: return DecodeWithLibspng(picture, &output->libspng);
  }
  return false;
}

// Not inlined, so that callgrind can count exactly this.
__attribute__((noinline)) bool RunDecodes(Decoder decoder, const BenchPicture *picture, PngOutputs *output,
                                          long count) {
  bool done = true;
  // The decode stands left of && so that it runs even after an earlier one failed. With the
  // operands swapped, a failure would skip the remaining decodes and the count would cover fewer
  // than asked for.
  for (long i = 0; i < count; ++i) done = DecodeOnce(decoder, picture, output) && done;
  return done;
}

int Usage() {
  std::fprintf(stderr, "usage: decode_once memory|file|reference|libpng|libspng PICTURE [COUNT]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3 || argc > 4) return Usage();
  const DecoderName *chosen = nullptr;
  for (const DecoderName &entry : Decoders)
    if (std::strcmp(argv[1], entry.name) == 0) chosen = &entry;
  // Text without a leading number gives 0, which the next test turns away, while "12x" is read as
  // 12.
  long count = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 1;
  if (chosen == nullptr || count < 1) return Usage();

  BenchPictures pictures;
  std::string reason;
  if (!MakeBenchPictures(IFTRV_SOURCE_FOLDER, &pictures, &reason)) {
    std::fprintf(stderr, "decode_once: %s\n", reason.c_str());
    FreeBenchPictures(&pictures);
    return 1;
  }
  // Points into `pictures`, so it may be used only until FreeBenchPictures at the end.
  const BenchPicture *picture = nullptr;
  for (const BenchPicture &candidate : pictures.pictures)
    if (candidate.name == argv[2]) picture = &candidate;
  bool done = false;
  if (picture == nullptr) {
    std::fprintf(stderr, "decode_once: %s: no such picture\n", argv[2]);
  } else {
    PngOutputs output;
    // A first decode outside the count: lazy symbol binding and first-use setup.
    done = DecodeOnce(chosen->decoder, picture, &output) && RunDecodes(chosen->decoder, picture, &output, count);
    if (!done) std::fprintf(stderr, "decode_once: %s: the %s decoder failed\n", argv[2], argv[1]);
  }
  FreeBenchPictures(&pictures);
  return done ? 0 : 1;
}
