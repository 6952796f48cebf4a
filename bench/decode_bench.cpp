// GetPicture against the library face's trv_decode, libpng, libspng, the
// straightforward decoder and memcpy, all in one run so that their ratios
// hold on a busy machine; and the encoder on a picture of the kind that once
// took it 20 times its usual time, beside a busy one. Every decoder's output
// is checked once before anything is timed; a mismatch stops the run.
//
//   decode_bench [benchmark flags] [--checks_only]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_pictures.h"
#include "bench/counting_allocator.h"
#include "decoder/bit_plane.h"
#include "encoder/cell_encoder.h"
#include "platform/platform.h"
#include "plugin/plugin_api.h"
#include "support/crafted_streams.h"
#include "trv/trv.h"

namespace {

// What one picture request may allocate: from a file, the copy of the file
// first; then the three planes and the decoder's record of each cell's
// painter, then the DIB's info block and bits block.
constexpr int32_t PlaneAllocations = 3;
constexpr int32_t WorkAllocations = PlaneAllocations + 1;
constexpr int32_t RequestAllocations = WorkAllocations + 2;

// Names of the timed decoders, the first part of every benchmark's name.
constexpr const char *OursFromMemory = "GetPicture_memory";
constexpr const char *OursFromFile = "GetPicture_file";
constexpr const char *Face = "trv_decode";
constexpr const char *Reference = "reference";
constexpr const char *Libpng = "libpng";
constexpr const char *Libspng = "libspng";
constexpr const char *Memcpy = "memcpy";
constexpr const char *Encode = "encode";

constexpr const char *UsualEncodePicture = "busy_400";

// The streams made to cost the most work per byte (tests/support/
// crafted_streams.h), at the size of the largest input a front end reads,
// and what each may cost against the picture with the longest stream: a
// decoder bound by its input takes about as long for them as reading 16 MiB
// takes. Rectangles over part of the rows cost each entry a look at its
// rows' free cells, so they are given more.
constexpr size_t CraftedBytes = size_t{16} << 20;
constexpr double CraftedBound = 1000;
constexpr double PartialRowsBound = 5000;
constexpr uint32_t PictureSeedForEncoder = 20261221;

bool Fail(const BenchPicture *picture, const char *what) {
  std::fprintf(stderr, "decode_bench: %s: %s; nothing is timed\n", picture->name.c_str(), what);
  return false;
}

bool SameDib(const DibCopy *a, const DibCopy *b) {
  return a->status == StatusOk && b->status == StatusOk && a->info == b->info && a->bits == b->bits;
}

// One GetPicture with the allocations counted; the blocks are freed after.
AllocationLog CountRequestAllocations(const BenchPicture *picture, uint32_t sourceKind) {
  HGLOBAL info = nullptr;
  HGLOBAL bits = nullptr;
  StartCountingAllocations();
  GetPicture(PictureSource(picture, sourceKind), 0, sourceKind, &info, &bits, nullptr, 0);
  AllocationLog log = StopCountingAllocations();
  GlobalFree(info);
  GlobalFree(bits);
  return log;
}

// Exactly the file's copy, the three planes, the painters' record and the
// two DIB blocks, all but the DIB blocks freed again.
bool CheckAllocations(const BenchPicture *picture, uint32_t sourceKind) {
  AllocationLog log = CountRequestAllocations(picture, sourceKind);
  int32_t views = sourceKind == SourceFile ? 1 : 0;
  bool planesFirst = log.allocations == views + RequestAllocations && log.frees == views + WorkAllocations;
  if (views != 0) planesFirst = planesFirst && log.sizes[0] == picture->stream.size();
  for (int32_t i = views; planesFirst && i < views + PlaneAllocations; ++i)
    planesFirst = log.sizes[i] == sizeof(BitPlane);
  std::printf("%-14s GetPicture from %s: %d allocations (", picture->name.c_str(),
              sourceKind == SourceMemory ? "memory" : "file  ", log.allocations);
  for (int32_t i = 0; i < std::min(log.allocations, int32_t{AllocationLogSize}); ++i)
    std::printf("%s%zu", i == 0 ? "" : " ", log.sizes[i]);
  std::printf(" bytes), %d freed before it returns\n", log.frees);
  return planesFirst || Fail(picture, "a request allocates more than its input, planes, painters' record and DIB blocks");
}

// The face's picture as RGB triples, top line first.
Bytes FaceRgb(const trv_picture *decoded) {
  Bytes rgb;
  for (int32_t i = 0; i < decoded->width * decoded->lines; ++i) {
    uint8_t colour[3];
    trv_colour_rgb(decoded->pixels[i], colour);
    rgb.insert(rgb.end(), colour, colour + 3);
  }
  return rgb;
}

// trv_decode gives GetPicture's pixels and takes the whole stream.
bool CheckFace(const BenchPicture *picture, const DibCopy *dib) {
  auto decoded = std::make_unique<trv_picture>();
  if (trv_decode(picture->stream.data(), picture->stream.size(), decoded.get()) != TRV_OK)
    return Fail(picture, "trv_decode refuses the stream");
  if (decoded->stream_bytes != picture->stream.size()) return Fail(picture, "trv_decode's stream length is wrong");
  if (FaceRgb(decoded.get()) != DibRgb(dib)) return Fail(picture, "trv_decode's pixels differ from GetPicture's");
  return true;
}

bool CheckPicture(const BenchPicture *picture) {
  DibCopy reference;
  DibCopy fromMemory;
  DibCopy fromFile;
  DecodeWithReference(picture, &reference);
  DecodeWithGetPicture(picture, SourceMemory, &fromMemory);
  DecodeWithGetPicture(picture, SourceFile, &fromFile);
  if (!SameDib(&fromMemory, &reference)) return Fail(picture, "GetPicture from memory differs from the reference");
  if (!SameDib(&fromFile, &reference)) return Fail(picture, "GetPicture from the file differs from the reference");
  Bytes libpng;
  if (!DecodeWithLibpng(picture, &libpng)) return Fail(picture, "libpng does not read the PNG");
  if (!SamePackedRows(&fromMemory, &libpng)) return Fail(picture, "GetPicture's bits differ from libpng's");
  Bytes libspng;
  if (!DecodeWithLibspng(picture, &libspng)) return Fail(picture, "libspng does not read the PNG");
  if (!SamePackedRows(&fromMemory, &libspng)) return Fail(picture, "GetPicture's bits differ from libspng's");
  return CheckFace(picture, &fromMemory) && CheckAllocations(picture, SourceMemory) &&
         CheckAllocations(picture, SourceFile);
}

bool CheckPictures(const BenchPictures *pictures) {
  for (const BenchPicture &picture : pictures->pictures)
    if (!CheckPicture(&picture)) return false;
  return true;
}

struct CraftedPicture {
  CraftedKind kind;
  BenchPicture picture;  // in memory only
};

// The crafted streams, each decoded once: too long for the reference model
// (the tests hold them to it at 64 KB), they must give a picture, and the
// same one through GetPicture and trv_decode.
bool MakeCraftedPictures(std::vector<CraftedPicture> *crafted) {
  crafted->reserve(std::size(CraftedKinds));
  for (CraftedKind kind : CraftedKinds) {
    crafted->push_back({kind, {CraftedName(kind), CraftedStream(kind, CraftedBytes), "", {}, 0, 0}});
    const BenchPicture *picture = &crafted->back().picture;
    DibCopy dib;
    DecodeWithGetPicture(picture, SourceMemory, &dib);
    if (dib.status != StatusOk) return Fail(picture, "GetPicture refuses the stream");
    if (!CheckFace(picture, &dib)) return false;
  }
  return true;
}

void CountPictures(benchmark::State &state, size_t bytesPerPicture) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytesPerPicture));
}

void TimeGetPicture(benchmark::State &state, const BenchPicture *picture, uint32_t sourceKind) {
  for (auto _ : state) benchmark::DoNotOptimize(DecodeWithGetPicture(picture, sourceKind, nullptr));
  CountPictures(state, picture->stream.size());
}

// The caller's record is made once, as a front end that decodes many
// pictures keeps one.
void TimeFace(benchmark::State &state, const BenchPicture *picture) {
  auto decoded = std::make_unique<trv_picture>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(trv_decode(picture->stream.data(), picture->stream.size(), decoded.get()));
    benchmark::ClobberMemory();
  }
  CountPictures(state, picture->stream.size());
}

void TimeReference(benchmark::State &state, const BenchPicture *picture) {
  for (auto _ : state) benchmark::DoNotOptimize(DecodeWithReference(picture, nullptr));
  CountPictures(state, picture->stream.size());
}

void TimeLibpng(benchmark::State &state, const BenchPicture *picture) {
  Bytes packed;
  DecodeWithLibpng(picture, &packed);  // sizes the output once, outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(DecodeWithLibpng(picture, &packed));
  CountPictures(state, picture->png.size());
}

void TimeLibspng(benchmark::State &state, const BenchPicture *picture) {
  Bytes packed;
  DecodeWithLibspng(picture, &packed);  // sizes the output once, outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(DecodeWithLibspng(picture, &packed));
  CountPictures(state, picture->png.size());
}

// The memory bound: copying what a decode reads and writes, no work between.
void TimeMemcpy(benchmark::State &state, const BenchPicture *picture) {
  size_t bytes = picture->stream.size() + picture->dibBytes;
  Bytes source(bytes, 0x5A);
  Bytes target(bytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), bytes);
    benchmark::ClobberMemory();
  }
  CountPictures(state, bytes);
}

std::string BenchName(const char *decoder, const BenchPicture *picture) { return std::string(decoder) + "/" + picture->name; }

// Per picture, the seven side by side, so that drift in the machine's speed
// touches them alike.
void RegisterBenchmarks(const BenchPictures *pictures) {
  for (const BenchPicture &picture : pictures->pictures) {
    const BenchPicture *p = &picture;
    benchmark::RegisterBenchmark(BenchName(OursFromMemory, p).c_str(), TimeGetPicture, p, SourceMemory)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName(OursFromFile, p).c_str(), TimeGetPicture, p, SourceFile)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName(Face, p).c_str(), TimeFace, p)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName(Reference, p).c_str(), TimeReference, p)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName(Libpng, p).c_str(), TimeLibpng, p)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName(Libspng, p).c_str(), TimeLibspng, p)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName(Memcpy, p).c_str(), TimeMemcpy, p)->Unit(benchmark::kMicrosecond);
  }
}

void RegisterCraftedBenchmarks(const std::vector<CraftedPicture> *crafted) {
  for (const CraftedPicture &c : *crafted) {
    const BenchPicture *p = &c.picture;
    benchmark::RegisterBenchmark(BenchName(OursFromMemory, p).c_str(), TimeGetPicture, p, SourceMemory)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(BenchName(Face, p).c_str(), TimeFace, p)->Unit(benchmark::kMillisecond);
  }
}

// The pictures that the encoder is timed on, the usual case last.
struct EncodePicture {
  std::string name;
  int32_t lines;
  Bytes pixels;        // one colour number per pixel
  size_t streamBytes;  // what the encoder wrote in the check
};

IndexedPicture EncoderView(const EncodePicture *picture) {
  return {picture->lines, picture->pixels.data(), picture->pixels.size()};
}

// Seeded noise whose lower half repeats the upper half: every cell pattern
// occurs exactly twice, which no group can make cheaper than fill patterns.
Bytes RepeatedTexture() {
  std::mt19937 random(PictureSeedForEncoder);
  Bytes pixels(PictureWidth * TallPictureLines);
  size_t half = pixels.size() / 2;
  for (size_t i = 0; i < half; ++i) pixels[i] = static_cast<uint8_t>(random() % DigitalColourCount);
  std::copy(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(half),
            pixels.begin() + static_cast<std::ptrdiff_t>(half));
  return pixels;
}

// The encoder must give back the pixels it was given.
bool CheckEncoder(EncodePicture *picture) {
  std::vector<uint8_t> stream;
  auto decoded = std::make_unique<trv_picture>();
  IndexedPicture view = EncoderView(picture);
  bool same = EncodeCellStream(&view, &stream, nullptr) &&
              trv_decode(stream.data(), stream.size(), decoded.get()) == TRV_OK &&
              std::equal(picture->pixels.begin(), picture->pixels.end(), decoded->pixels);
  picture->streamBytes = stream.size();
  if (!same) std::fprintf(stderr, "decode_bench: encode %s: the stream does not decode to the picture\n",
                          picture->name.c_str());
  return same;
}

// The repeated texture, and the busy 400-line picture's pixels as the usual case.
bool MakeEncodePictures(const BenchPictures *pictures, std::vector<EncodePicture> *encoded) {
  encoded->push_back({"repeated_texture", TallPictureLines, RepeatedTexture(), 0});
  auto decoded = std::make_unique<trv_picture>();
  for (const BenchPicture &picture : pictures->pictures) {
    if (picture.name != UsualEncodePicture) continue;
    if (trv_decode(picture.stream.data(), picture.stream.size(), decoded.get()) != TRV_OK) break;
    size_t pixels = static_cast<size_t>(decoded->width) * static_cast<size_t>(decoded->lines);
    encoded->push_back({picture.name, decoded->lines, Bytes(decoded->pixels, decoded->pixels + pixels), 0});
  }
  if (encoded->size() != 2) {
    std::fprintf(stderr, "decode_bench: %s does not decode\n", UsualEncodePicture);
    return false;
  }
  for (EncodePicture &picture : *encoded)
    if (!CheckEncoder(&picture)) return false;
  return true;
}

std::string EncodeName(const EncodePicture *picture) { return std::string(Encode) + "/" + picture->name; }

void TimeEncoder(benchmark::State &state, const EncodePicture *picture) {
  std::vector<uint8_t> stream;
  IndexedPicture view = EncoderView(picture);
  for (auto _ : state) benchmark::DoNotOptimize(EncodeCellStream(&view, &stream, nullptr));
}

void RegisterEncodeBenchmarks(const std::vector<EncodePicture> *pictures) {
  for (const EncodePicture &picture : *pictures)
    benchmark::RegisterBenchmark(EncodeName(&picture).c_str(), TimeEncoder, &picture)->Unit(benchmark::kMicrosecond);
}

// The console output as usual, and the fastest time per iteration of every
// benchmark kept for the summary (the fastest repetition is the one the
// machine disturbed least; with aggregates only, the median).
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      bool repetition = run.run_type == Run::RT_Iteration;
      if (!repetition && run.aggregate_name != "median") continue;
      double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      std::map<std::string, double> &times = repetition ? fastest_ : medians_;
      auto found = times.find(run.run_name.function_name);
      if (found == times.end() || seconds < found->second) times[run.run_name.function_name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per picture, or 0 when the benchmark did not run.
  double Fastest(const std::string &name) const {
    for (const std::map<std::string, double> *times : {&fastest_, &medians_}) {
      auto found = times->find(name);
      if (found != times->end()) return found->second;
    }
    return 0;
  }

 private:
  std::map<std::string, double> fastest_;
  std::map<std::string, double> medians_;
};

double Ratio(double numerator, double denominator) { return denominator > 0 ? numerator / denominator : 0; }

void PrintSummary(const SummaryReporter *reporter, const BenchPictures *pictures) {
  std::printf("\n| picture | stream bytes | GetPicture memory µs | GetPicture file µs | trv_decode µs | pictures/s |"
              " stream MB/s | reference µs | libpng µs | libspng µs | memcpy µs | libspng / ours |"
              " libspng / trv_decode | libpng / ours | reference / ours | ours / memcpy |\n");
  std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
  for (const BenchPicture &picture : pictures->pictures) {
    double ours = reporter->Fastest(BenchName(OursFromMemory, &picture));
    if (ours == 0) continue;  // filtered out of this run
    double file = reporter->Fastest(BenchName(OursFromFile, &picture));
    double face = reporter->Fastest(BenchName(Face, &picture));
    double reference = reporter->Fastest(BenchName(Reference, &picture));
    double libpng = reporter->Fastest(BenchName(Libpng, &picture));
    double libspng = reporter->Fastest(BenchName(Libspng, &picture));
    double copy = reporter->Fastest(BenchName(Memcpy, &picture));
    std::printf("| %s | %zu | %.1f | %.1f | %.1f | %.0f | %.0f | %.1f | %.1f | %.1f | %.2f | %.2f | %.2f | %.1f | %.1f |"
                " %.1f |\n",
                picture.name.c_str(), picture.stream.size(), ours * 1e6, file * 1e6, face * 1e6, Ratio(1, ours),
                Ratio(static_cast<double>(picture.stream.size()), ours) / 1e6, reference * 1e6, libpng * 1e6,
                libspng * 1e6, copy * 1e6, Ratio(libspng, ours), Ratio(libspng, face), Ratio(libpng, ours),
                Ratio(reference, ours), Ratio(ours, copy));
  }
}

// Each crafted stream's time as a multiple of the longest real stream's.
void PrintCraftedSummary(const SummaryReporter *reporter, const BenchPictures *pictures,
                         const std::vector<CraftedPicture> *crafted) {
  const BenchPicture *longest = &pictures->pictures.front();
  for (const BenchPicture &picture : pictures->pictures)
    if (picture.stream.size() > longest->stream.size()) longest = &picture;
  double longestPicture = reporter->Fastest(BenchName(OursFromMemory, longest));
  double longestFace = reporter->Fastest(BenchName(Face, longest));
  std::printf("\n| crafted stream | bytes | GetPicture ms | trv_decode ms | GetPicture / %s | trv_decode / %s |"
              " at most |\n|---|--:|--:|--:|--:|--:|--:|\n",
              longest->name.c_str(), longest->name.c_str());
  for (const CraftedPicture &c : *crafted) {
    double picture = reporter->Fastest(BenchName(OursFromMemory, &c.picture));
    double face = reporter->Fastest(BenchName(Face, &c.picture));
    if (picture == 0 || longestPicture == 0) continue;  // filtered out of this run
    std::printf("| %s | %zu | %.2f | %.2f | %.0f | %.0f | %.0f |\n", c.picture.name.c_str(), c.picture.stream.size(),
                picture * 1e3, face * 1e3, Ratio(picture, longestPicture), Ratio(face, longestFace),
                c.kind == CraftedKind::PartialRows ? PartialRowsBound : CraftedBound);
  }
}

void PrintEncodeSummary(const SummaryReporter *reporter, const std::vector<EncodePicture> *pictures) {
  double usual = reporter->Fastest(EncodeName(&pictures->back()));
  std::printf("\n| encoded picture | stream bytes | encode µs | against %s |\n|---|--:|--:|--:|\n",
              pictures->back().name.c_str());
  for (const EncodePicture &picture : *pictures) {
    double seconds = reporter->Fastest(EncodeName(&picture));
    if (seconds == 0) continue;  // filtered out of this run
    std::printf("| %s | %zu | %.0f | %.2f |\n", picture.name.c_str(), picture.streamBytes, seconds * 1e6,
                Ratio(seconds, usual));
  }
}

bool TakeFlag(int *argc, char **argv, const char *flag) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strcmp(argv[i], flag) != 0) continue;
    std::copy(argv + i + 1, argv + *argc, argv + i);
    --*argc;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  bool checksOnly = TakeFlag(&argc, argv, "--checks_only");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  BenchPictures pictures;
  std::string reason;
  bool ready = MakeBenchPictures(IFTRV_SOURCE_FOLDER, &pictures, &reason);
  if (!ready) std::fprintf(stderr, "decode_bench: %s\n", reason.c_str());
  std::vector<EncodePicture> encoded;
  std::vector<CraftedPicture> crafted;
  ready = ready && CheckPictures(&pictures) && MakeEncodePictures(&pictures, &encoded) && MakeCraftedPictures(&crafted);
  if (ready && !checksOnly) {
    RegisterBenchmarks(&pictures);
    RegisterCraftedBenchmarks(&crafted);
    RegisterEncodeBenchmarks(&encoded);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(&reporter, &pictures);
    PrintCraftedSummary(&reporter, &pictures, &crafted);
    PrintEncodeSummary(&reporter, &encoded);
  }
  FreeBenchPictures(&pictures);
  benchmark::Shutdown();
  return ready ? 0 : 1;
}
