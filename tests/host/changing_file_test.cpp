// Files that misbehave under GetPicture: one that another writer cuts and
// rewrites while the plug-in reads it, and ones too large to be read at all.
// Whatever the file does, the answer is a status of the interface, never a
// signal, and a picture handed over is the whole picture.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "plugin/plugin_api.h"
#include "support/test_files.h"

namespace {

const HGLOBAL Unwritten = reinterpret_cast<HGLOBAL>(uintptr_t{0xA5A5A5A5});

struct FileAnswer {
  int32_t status;
  HGLOBAL info = Unwritten;
  HGLOBAL bits = Unwritten;
  Bytes infoBytes;
  Bytes bitsBytes;
};

Bytes TakeBlock(HGLOBAL block) {
  const uint8_t *data = static_cast<const uint8_t *>(GlobalLock(block));
  Bytes bytes(data, data + GlobalSize(block));
  GlobalUnlock(block);
  GlobalFree(block);
  return bytes;
}

FileAnswer FetchFile(const std::string &path) {
  FileAnswer answer;
  answer.status = GetPicture(path.c_str(), 0, SourceFile, &answer.info, &answer.bits, nullptr, 0);
  if (answer.status == StatusOk) {
    answer.infoBytes = TakeBlock(answer.info);
    answer.bitsBytes = TakeBlock(answer.bits);
  }
  return answer;
}

// A whole DIB: the 108-byte info block and bits of as many lines as its
// header says, 200 or 400.
bool IsWholePicture(const FileAnswer &answer) {
  if (answer.infoBytes.size() != 108) return false;
  BITMAPINFOHEADER header;
  std::memcpy(&header, answer.infoBytes.data(), sizeof header);
  return (header.biHeight == 200 || header.biHeight == 400) &&
         answer.bitsBytes.size() == static_cast<size_t>(header.biHeight) * 320;
}

bool SamePicture(const FileAnswer &first, const FileAnswer &second) {
  return first.infoBytes == second.infoBytes && first.bitsBytes == second.bitsBytes;
}

constexpr auto WholeFor = std::chrono::microseconds(100);

// Cuts the file (to nothing, to one page, to about half), writes the rest
// back as an editor or `cp` over the file would and leaves it whole for a
// moment, until told to stop.
void CutAndRewriteUntilStopped(const std::string &path, const Bytes &stream, const std::atomic<bool> *stop) {
  int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  const size_t cuts[] = {0, 4096, stream.size() / 2};
  for (size_t round = 0; !stop->load(); ++round) {
    size_t cut = cuts[round % (sizeof cuts / sizeof cuts[0])];
    ASSERT_EQ(ftruncate(descriptor, static_cast<off_t>(cut)), 0);
    ssize_t rest = static_cast<ssize_t>(stream.size() - cut);
    ASSERT_EQ(pwrite(descriptor, stream.data() + cut, static_cast<size_t>(rest), static_cast<off_t>(cut)), rest);
    std::this_thread::sleep_for(WholeFor);  // so that some calls also find the file whole
  }
  close(descriptor);
}

TEST(FileChangingDuringTheCall, AnswersAStatusAndHandsOverOnlyWholePictures) {
  constexpr int MostRounds = 400;
  constexpr auto LongestRun = std::chrono::seconds(5);
  ScratchFolder folder;
  Bytes stream = ReadWholeFile(std::string(IFTRV_SAMPLES_FOLDER) + "/mandelbrot_400.trv");
  std::string path = folder.Write("changing.trv", stream);
  FileAnswer expected = FetchFile(path);
  ASSERT_EQ(expected.status, StatusOk);

  std::atomic<bool> stop{false};
  std::thread writer(CutAndRewriteUntilStopped, path, stream, &stop);
  int ok = 0, own = 0, broken = 0, unreadable = 0;
  auto deadline = std::chrono::steady_clock::now() + LongestRun;
  for (int round = 0; round < MostRounds && std::chrono::steady_clock::now() < deadline; ++round) {
    FileAnswer answer = FetchFile(path);
    if (answer.status == StatusOk) {
      // The file's own picture, mostly; but a read that meets a cut may see
      // zeros where the file is being rewritten, and a picture of those
      // bytes is right too. Whole it must be.
      ++ok;
      own += SamePicture(answer, expected);
      EXPECT_TRUE(IsWholePicture(answer)) << "round " << round;
    } else if (answer.status == StatusBrokenData) {
      ++broken;
      EXPECT_TRUE(answer.info == nullptr && answer.bits == nullptr) << "round " << round;
    } else if (answer.status == StatusReadError) {
      ++unreadable;
      EXPECT_TRUE(answer.info == Unwritten && answer.bits == Unwritten) << "round " << round;
    } else {
      ADD_FAILURE() << "round " << round << ": status " << answer.status;
    }
  }
  stop = true;
  writer.join();
  std::printf("while the file changed: %d ok (%d the file's own picture), %d broken data, %d read errors\n", ok,
              own, broken, unreadable);
}

// A sparse file of `bytes`: as large as that to the plug-in, without the disk.
std::string WriteSparseFile(const ScratchFolder &folder, const std::string &name, uint64_t bytes) {
  std::string path = folder.Write(name, Bytes());
  EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes)), 0);
  return path;
}

TEST(FileAboveTheViewLimit, AnswersReadErrorAtOnceAndWritesNothing) {
  constexpr auto AtOnce = std::chrono::seconds(1);
  const uint64_t sizes[] = {LargestViewBytes + 1, uint64_t{2} << 30, uint64_t{5} << 30};
  ScratchFolder folder;
  for (uint64_t size : sizes) {
    SCOPED_TRACE(size);
    std::string path = WriteSparseFile(folder, "huge.trv", size);
    auto start = std::chrono::steady_clock::now();
    HGLOBAL info = Unwritten, bits = Unwritten;
    EXPECT_EQ(GetPicture(path.c_str(), 0, SourceFile, &info, &bits, nullptr, 0), StatusReadError);
    EXPECT_EQ(GetPreview(path.c_str(), 0, SourceFile, &info, &bits, nullptr, 0), StatusReadError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, AtOnce);
    EXPECT_TRUE(info == Unwritten && bits == Unwritten);
    // The description needs only the file's head, which a view can hold.
    PictureDescription description;
    EXPECT_EQ(GetPictureInfo(path.c_str(), 0, SourceFile, &description), StatusOk);
    EXPECT_EQ(description.height, 200);
  }
}

}  // namespace
