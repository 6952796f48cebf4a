// How GetPicture scales across threads beside the library face's trv_decode,
// the same decoder without the plug-in's global memory blocks: each decoder
// on 1 thread and on N, in interleaved rounds, the best round of each kept.
// A thread's scaling is the pictures a second on N threads over N times those
// on 1; the last column is GetPicture's scaling over trv_decode's. Every
// picture is decoded and checked by both first.
//
//   thread_bench [THREADS [ROUNDS [DECODES_PER_THREAD]]]   (default 8 20 400)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_pictures.h"
#include "plugin/plugin_api.h"
#include "trv/trv.h"

namespace {

constexpr const char *Pictures[] = {"test_card_200", "gradients_400", "busy_400", "all_fill"};

enum Decoder { DecoderGetPicture, DecoderFace, DecoderCount };

void Decode(Decoder decoder, const BenchPicture *picture, trv_picture *decoded) {
  if (decoder == DecoderGetPicture)
    DecodeWithGetPicture(picture, SourceMemory, nullptr);
  else
    trv_decode(picture->stream.data(), picture->stream.size(), decoded);
}

// Pictures a second with `threads` threads, each decoding `decodes` times;
// the clock runs from the moment all threads are ready until the last ends.
double Throughput(Decoder decoder, const BenchPicture *picture, int32_t threads, int32_t decodes) {
  std::atomic<int32_t> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  for (int32_t t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      auto decoded = std::make_unique<trv_picture>();  // each thread's own record, as a front end keeps one
      ++ready;
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      for (int32_t i = 0; i < decodes; ++i) Decode(decoder, picture, decoded.get());
    });
  while (ready.load() != threads) std::this_thread::yield();
  auto start = std::chrono::steady_clock::now();
  go.store(true, std::memory_order_release);
  for (std::thread &worker : workers) worker.join();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return threads * static_cast<double>(decodes) / took.count();
}

bool BothDecode(const BenchPicture *picture) {
  DibCopy dib;
  auto decoded = std::make_unique<trv_picture>();
  return DecodeWithGetPicture(picture, SourceMemory, &dib) == StatusOk &&
         trv_decode(picture->stream.data(), picture->stream.size(), decoded.get()) == TRV_OK &&
         decoded->stream_bytes == picture->stream.size();
}

}  // namespace

int main(int argc, char **argv) {
  int32_t threads = argc > 1 ? std::atoi(argv[1]) : 8;
  int32_t rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  int32_t decodes = argc > 3 ? std::atoi(argv[3]) : 400;
  if (threads < 2 || rounds < 1 || decodes < 1) {
    std::fprintf(stderr, "usage: thread_bench [THREADS (2 or more) [ROUNDS [DECODES_PER_THREAD]]]\n");
    return 2;
  }
  BenchPictures pictures;
  std::string reason;
  if (!MakeBenchPictures(IFTRV_SOURCE_FOLDER, &pictures, &reason)) {
    std::fprintf(stderr, "thread_bench: %s\n", reason.c_str());
    return 1;
  }
  std::printf("| picture | GetPicture 1 thread /s | GetPicture %d threads /s | trv_decode 1 thread /s | trv_decode %d threads /s |"
              " GetPicture scaling | trv_decode scaling | GetPicture / trv_decode |\n|---|--:|--:|--:|--:|--:|--:|--:|\n",
              threads, threads);
  int status = 0;
  for (const BenchPicture &picture : pictures.pictures) {
    if (std::find_if(std::begin(Pictures), std::end(Pictures), [&](const char *name) { return picture.name == name; }) ==
        std::end(Pictures))
      continue;
    if (!BothDecode(&picture)) {
      std::fprintf(stderr, "thread_bench: %s: the decoders do not both decode it\n", picture.name.c_str());
      status = 1;
      break;
    }
    double best[DecoderCount][2] = {};
    for (int32_t round = 0; round < rounds; ++round)
      for (int32_t turn = 0; turn < 2 * DecoderCount; ++turn) {
        int32_t step = (turn + round) % (2 * DecoderCount);  // the order turns round by round
        Decoder decoder = static_cast<Decoder>(step / 2);
        int32_t many = step % 2;
        double rate = Throughput(decoder, &picture, many ? threads : 1, decodes);
        best[decoder][many] = std::max(best[decoder][many], rate);
      }
    double scaling[DecoderCount];
    for (int32_t d = 0; d < DecoderCount; ++d) scaling[d] = best[d][1] / (threads * best[d][0]);
    std::printf("| %s | %.0f | %.0f | %.0f | %.0f | %.3f | %.3f | %.3f |\n", picture.name.c_str(),
                best[DecoderGetPicture][0], best[DecoderGetPicture][1], best[DecoderFace][0], best[DecoderFace][1],
                scaling[DecoderGetPicture], scaling[DecoderFace], scaling[DecoderGetPicture] / scaling[DecoderFace]);
  }
  FreeBenchPictures(&pictures);
  return status;
}
