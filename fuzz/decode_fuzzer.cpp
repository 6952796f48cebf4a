// Fuzz target: arbitrary bytes as a cell stream, decoded through the bounded
// reader and, from a file, through GetPicture as a host calls it. Whatever the
// bytes, the answers must keep to the interface; any breach aborts, so that
// the fuzzer (or the replay of its corpus) notices.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decoder/decoder.h"
#include "dib/dib_image.h"
#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "plugin/host_requests.h"

#ifndef IFTRV_TEST_HOOKS
#error "the fuzz target counts blocks in use through the platform's test hooks"
#endif

namespace {

constexpr size_t DibInfoBytes = 108;  // header, 16 colour-table entries, 4 spare bytes
constexpr size_t DibBitsPerLine = 320;  // 640 pixels at 4 bits
constexpr int32_t ShortLines = 200;
constexpr int32_t TallLines = 400;
constexpr int32_t FullProgressCalls = 103;  // 0, 5, one per fill row, 30
constexpr int32_t ProgressEnd = 30;

[[noreturn]] void Violated(const char *what) {
  std::fprintf(stderr, "decode_fuzzer: %s\n", what);
  std::abort();
}

void Require(bool holds, const char *what) {
  if (!holds) Violated(what);
}

// The n-th value of a whole decode's progress: 0, 5, 6 + row / 5 after each
// of the 100 fill rows, then 30.
constexpr int32_t ScheduledProgress(int32_t call) {
  if (call == 0) return 0;
  if (call == 1) return 5;
  if (call < FullProgressCalls - 1) return 6 + (call - 2) / 5;
  return ProgressEnd;
}

// What the notifier saw; checked call by call, without the heap.
struct ProgressWatch {
  int32_t calls;
  int32_t last;
  bool offSchedule;
};

int32_t WatchProgress(int32_t progress, int32_t total, intptr_t userData) {
  ProgressWatch *watch = reinterpret_cast<ProgressWatch *>(userData);
  if (total != DecodeProgressTotal) Violated("progress total is not 30");
  // Every call but the last follows the schedule; the last one says 30.
  if (watch->offSchedule || watch->calls >= FullProgressCalls) Violated("progress after the end");
  if (progress != ScheduledProgress(watch->calls)) {
    if (progress != ProgressEnd) Violated("progress off the schedule");
    watch->offSchedule = true;
  }
  watch->last = progress;
  ++watch->calls;
  return 1;  // asks to stop; the decoder must not listen
}

intptr_t WatchData(ProgressWatch *watch) {
  *watch = ProgressWatch{0, -1, false};
  return reinterpret_cast<intptr_t>(watch);
}

void CheckProgressEnded(const ProgressWatch *watch, int32_t status) {
  Require(watch->last == ProgressEnd, "the final notification is not 30");
  if (status == StatusOk) Require(watch->calls == FullProgressCalls, "a whole decode makes 103 notifications");
}

// The sizes of a DIB handed over: 108-byte info block, bits of 200 or 400
// lines matching the header's height.
void CheckDibBlocks(HGLOBAL info, HGLOBAL bits) {
  Require(info != nullptr && bits != nullptr, "StatusOk without both blocks");
  Require(GlobalSize(info) == DibInfoBytes, "info block is not 108 bytes");
  size_t bitsBytes = GlobalSize(bits);
  Require(bitsBytes == DibBitsPerLine * ShortLines || bitsBytes == DibBitsPerLine * TallLines,
          "bits block is neither 64,000 nor 128,000 bytes");
  const BITMAPINFOHEADER *header = static_cast<const BITMAPINFOHEADER *>(GlobalLock(info));
  Require(header != nullptr, "info block cannot be locked");
  Require(header->biWidth == 640 && static_cast<size_t>(header->biHeight) * DibBitsPerLine == bitsBytes,
          "header disagrees with the bits block");
  GlobalUnlock(info);
}

bool BlocksEqual(HGLOBAL first, HGLOBAL second) {
  size_t bytes = GlobalSize(first);
  if (bytes != GlobalSize(second)) return false;
  bool equal = std::memcmp(GlobalLock(first), GlobalLock(second), bytes) == 0;
  GlobalUnlock(first);
  GlobalUnlock(second);
  return equal;
}

// The stream in a file of its own, made afresh for every input.
struct StreamFile {
  int descriptor;
  int nextFreeDescriptor;  // the number the first leaked descriptor would take
  char path[64];
};

bool OpenStreamFile(StreamFile *file, const uint8_t *data, size_t size) {
  file->descriptor = memfd_create("trv-fuzz-input", MFD_CLOEXEC);
  if (file->descriptor < 0) return false;
  std::snprintf(file->path, sizeof file->path, "/proc/self/fd/%d", file->descriptor);
  file->nextFreeDescriptor = fcntl(file->descriptor, F_DUPFD_CLOEXEC, 0);
  close(file->nextFreeDescriptor);
  for (size_t done = 0; done < size;) {
    ssize_t wrote = write(file->descriptor, data + done, size - done);
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Every check on one input; frees all it is handed.
void CheckOneInput(const StreamFile *file, const uint8_t *data, size_t size) {
  ProgressWatch decodeWatch;
  DibImage image = {nullptr, nullptr, nullptr, nullptr, 0};
  int32_t decoded = DecodePicture(BoundedReader(data, size), WatchProgress, WatchData(&decodeWatch), &image);
  Require(decoded == StatusOk || decoded == StatusBrokenData, "decoder status is neither ok nor broken data");
  CheckProgressEnded(&decodeWatch, decoded);
  if (decoded == StatusOk) {
    Require(image.header != nullptr && image.bits != nullptr, "decoded DIB is not locked");
    UnlockDib(&image);
    CheckDibBlocks(image.infoHandle, image.bitsHandle);
  } else {
    Require(image.infoHandle == nullptr && image.bitsHandle == nullptr, "broken data left a DIB block");
  }

  ProgressWatch hostWatch;
  HGLOBAL info = &hostWatch;  // anything but null: the call must write both
  HGLOBAL bits = &hostWatch;
  int32_t status = GetPicture(file->path, 0, SourceFile, &info, &bits, WatchProgress, WatchData(&hostWatch));
  if (size == 0) {
    Require(status == StatusReadError && info == &hostWatch && bits == &hostWatch,
            "an empty file is not a read error with the handles untouched");
  } else {
    Require(status == decoded, "GetPicture and the decoder disagree");
    CheckProgressEnded(&hostWatch, status);
    if (status == StatusOk) {
      CheckDibBlocks(info, bits);
      Require(BlocksEqual(info, image.infoHandle) && BlocksEqual(bits, image.bitsHandle),
              "GetPicture's DIB differs from the decoder's");
    } else {
      Require(info == nullptr && bits == nullptr, "a failed GetPicture handed out a block");
    }
    Require(GlobalFree(info) == nullptr && GlobalFree(bits) == nullptr, "a handed-out block cannot be freed");
  }
  FreeDib(&image);

  PictureDescription description;
  int32_t described = GetPictureInfo(file->path, 0, SourceFile, &description);
  int32_t expected = size == 0 ? StatusReadError : data[0] <= 3 ? StatusOk : StatusBrokenData;
  Require(described == expected, "GetPictureInfo answers other than the first byte says");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StreamFile file;
  Require(OpenStreamFile(&file, data, size), "cannot write the input to a file");
  // Moved only by the platform's own allocation functions, which only this
  // thread calls: exact whatever libFuzzer's own threads allocate meanwhile.
  // LeakSanitizer covers any other heap memory at exit.
  long blocks = BlocksInUse();
  CheckOneInput(&file, data, size);
  Require(BlocksInUse() == blocks, "a block, work buffer or view left allocated");
  Require(fcntl(file.nextFreeDescriptor, F_GETFD) < 0, "a file descriptor left open");
  close(file.descriptor);
  return 0;
}
