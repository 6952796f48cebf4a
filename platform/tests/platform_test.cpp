// The Linux stand-ins for the Windows functions, where the plug-in relies on
// their exact behaviour: no sharing, mapping sizes, never blocking.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "plugin/input_source.h"
#include "support/test_files.h"

namespace {

// Tests the file, mapping, global-block and text functions by direct calls, then the MappedInput
// record that the plug-in builds on the same file calls. OpenUnshared passes a share mode of 0, so
// a handle must be closed before its path opens again. The thread tests count what goes wrong in
// atomics and compare them after the join. The fixture at the end empties its record before a test
// and releases it afterwards, so a test may end with the input still open.
HANDLE OpenUnshared(const std::string &path) {
  return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(PlatformFile, SecondUnsharedOpenFailsUntilTheFirstIsClosed) {
  ScratchFolder folder;
  std::string path = folder.Write("a.trv", Bytes(10, 1));
  HANDLE first = OpenUnshared(path);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenUnshared(path), INVALID_HANDLE_VALUE);
  // A plain open goes round the platform layer. A shared lock is refused only where an exclusive
  // one is held, and LOCK_NB makes flock answer instead of waiting.
  int other = open(path.c_str(), O_RDONLY);
  EXPECT_NE(flock(other, LOCK_SH | LOCK_NB), 0) << "others cannot lock it either while we hold it";
  close(other);
  EXPECT_TRUE(CloseHandle(first));
  HANDLE again = OpenUnshared(path);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

TEST(PlatformFile, OpenFailsAtOnceForWhatIsNotARegularFile) {
  ScratchFolder folder;
  std::string fifo = folder.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A plain read-only open of a fifo waits for a writer, so a careless implementation would hang
  // here. The system does open folders and /dev/zero, so their refusal has to come from a look at
  // the file's type.
  for (const std::string &path : {folder.path(), fifo, std::string("/dev/zero"), folder.path() + "/missing"})
    EXPECT_EQ(OpenUnshared(path), INVALID_HANDLE_VALUE) << path;
}

TEST(PlatformFile, OpenedDescriptorsAreCloseOnExec) {
  ScratchFolder folder;
  std::string path = folder.Write("a", Bytes(4, 0));
  HANDLE file = OpenUnshared(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Undoes the handle's encoding, which is the descriptor plus one: handle 6 is descriptor 5, and
  // descriptor 0 does not look like a null handle. A change of that encoding must be made here
  // too.
  int descriptor = static_cast<int>(reinterpret_cast<intptr_t>(file) - 1);
  // Without the flag a program started by exec would inherit the descriptor, and with it the lock
  // on the file.
  EXPECT_TRUE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC);
  CloseHandle(file);
}

TEST(PlatformMapping, SizeMustBeWithinANonEmptyFile) {
  ScratchFolder folder;
  std::string empty = folder.Write("empty", Bytes());
  std::string hundred = folder.Write("hundred", Bytes(100, 7));
  HANDLE file = OpenUnshared(empty);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Length 0 asks for the whole file, which is nothing here; 2048 asks a read-only mapping to
  // reach past the end. Both must fail.
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 2048, nullptr), nullptr);
  CloseHandle(file);

  file = OpenUnshared(hundred);
  EXPECT_EQ(GetFileSize(file, nullptr), 100u);
  // One byte more than the file holds is already too much.
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 101, nullptr), nullptr);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // A view length of 0 takes the whole mapping, so index 99 is the last byte that may be read.
  const uint8_t *view = static_cast<const uint8_t *>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[0], 7);
  EXPECT_EQ(view[99], 7);
  EXPECT_TRUE(UnmapViewOfFile(view));
  CloseHandle(mapping);
  CloseHandle(file);
}

// Sizes whose low 32 bits are all set, which GetFileSize answers with the
// same value as a failure.
constexpr uint64_t AllLowBitsSizes[] = {uint64_t{0xFFFFFFFF}, uint64_t{0x1FFFFFFFF}};

// Growing the file by truncate writes no data: the new part is a hole that reads as zeros, so even
// the 8 GiB size needs hardly any disk space where the file system supports holes.
std::string SparseFile(const ScratchFolder &folder, uint64_t bytes) {
  std::string path = folder.Write("sparse.trv", Bytes{0});
  EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes)), 0);
  return path;
}

TEST(PlatformFile, SizeWithAllLowBitsSetIsNoFailure) {
  ScratchFolder folder;
  for (uint64_t bytes : AllLowBitsSizes) {
    SCOPED_TRACE(bytes);
    HANDLE file = OpenUnshared(SparseFile(folder, bytes));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD high = 0;
    // Starts from an error code other than NO_ERROR, so the check below passes only if GetFileSize
    // clears it on success. OpenMappedInput relies on that code to tell such a size from a
    // failure.
    SetLastError(NO_ERROR + 1);
    EXPECT_EQ(GetFileSize(file, &high), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), NO_ERROR);
    // The high half is 0 for 0xFFFFFFFF and 1 for 0x1FFFFFFFF; the low halves are the same.
    EXPECT_EQ(high, static_cast<DWORD>(bytes >> 32));
    CloseHandle(file);
  }
  // The other way round: the code starts clear, so an error seen afterwards was set by the failing
  // call.
  SetLastError(NO_ERROR);
  EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
  EXPECT_NE(GetLastError(), NO_ERROR) << "a real failure says so";
}

TEST(PlatformGlobalMemory, BlocksAreZeroedCountLocksAndAreNotTheirAddress) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 108);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 108u);
  uint8_t *first = static_cast<uint8_t *>(GlobalLock(block));
  ASSERT_NE(first, nullptr);
  EXPECT_NE(static_cast<void *>(first), block);
  for (int i = 0; i < 108; ++i) ASSERT_EQ(first[i], 0);
  // A second lock gives the same address and raises the count to 2. The unlocks then bring it to 1
  // (true, still locked) and 0 (false), and a further one has nothing to undo.
  EXPECT_EQ(GlobalLock(block), first);
  EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_FALSE(GlobalUnlock(block)) << "not locked at all";
  EXPECT_FALSE(GlobalUnlock(nullptr));
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(PlatformGlobalMemory, FreedAndMadeUpHandlesAreRefused) {
  HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(freed, nullptr);
  ASSERT_EQ(GlobalFree(freed), nullptr);
  // Kept allocated while the stale handles are tried, so a freed handle that still led to its old
  // place would reach this block and be noticed.
  HGLOBAL reused = GlobalAlloc(GMEM_MOVEABLE, 32);  // may take the freed block's place
  ASSERT_NE(reused, nullptr);
  EXPECT_NE(reused, freed) << "a freed handle never names a later block";
  int onTheStack = 0;
  // The stack address is readable memory, so a handle has to be checked against the blocks known
  // to exist, not merely for being a usable pointer.
  const HGLOBAL stale[] = {freed, reinterpret_cast<HGLOBAL>(uintptr_t{0xA5A5A5A5}),
                           reinterpret_cast<HGLOBAL>(UINTPTR_MAX), static_cast<HGLOBAL>(&onTheStack)};
  for (HGLOBAL block : stale) {
    EXPECT_EQ(GlobalLock(block), nullptr) << block;
    EXPECT_FALSE(GlobalUnlock(block)) << block;
    EXPECT_EQ(GlobalSize(block), 0u) << block;
    EXPECT_EQ(GlobalFree(block), block) << "failure hands the handle back";
  }
  // The refused calls above must not have freed or changed the living block.
  EXPECT_EQ(GlobalSize(reused), 32u);
  EXPECT_EQ(GlobalFree(reused), nullptr);
}

// Each thread keeps its blocks until all are made, so that the table grows
// while other threads use it, then frees every second one and makes new ones
// in their slots.
TEST(PlatformGlobalMemory, BlocksOfManyThreadsStayApart) {
  constexpr int Threads = 8;
  constexpr int BlocksEach = 1500;
  // Counts failures from all threads, since a fatal assertion would only leave the lambda it
  // stands in, not the test.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([t, &wrong] {
      std::vector<HGLOBAL> blocks(BlocksEach);
      auto make = [&](int i) {
        // Sizes run from 1 to 64 and differ between threads for the same index: i = 63 gives 64
        // bytes in thread 0 and 1 byte in thread 1. The check below repeats this formula, so the
        // two must stay alike.
        size_t bytes = 1 + (i + t) % 64;
        blocks[i] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        uint8_t *data = static_cast<uint8_t *>(GlobalLock(blocks[i]));
        if (data == nullptr) return void(++wrong);
        // Matters most in the second round, where the memory may be a freed block's that still
        // holds a thread's pattern.
        wrong += data[bytes - 1] != 0;
        // Filling with the thread's number makes a block handed to two threads show a foreign byte
        // later.
        std::memset(data, t, bytes);
        // The block was locked once, so the unlock must return false; true would count as wrong.
        wrong += GlobalUnlock(blocks[i]);
      };
      auto check = [&](int i) {
        size_t bytes = 1 + (i + t) % 64;
        uint8_t *data = static_cast<uint8_t *>(GlobalLock(blocks[i]));
        if (data == nullptr) return void(++wrong);
        wrong += GlobalSize(blocks[i]) != bytes || data[0] != t || data[bytes - 1] != t;
        GlobalUnlock(blocks[i]);
      };
      for (int i = 0; i < BlocksEach; ++i) make(i);
      // Frees the even indices only, so the new blocks are made among odd ones that must keep
      // their contents.
      for (int i = 0; i < BlocksEach; i += 2) wrong += GlobalFree(blocks[i]) != nullptr;
      for (int i = 0; i < BlocksEach; i += 2) make(i);
      for (int i = 0; i < BlocksEach; ++i) check(i);
      for (HGLOBAL block : blocks) wrong += GlobalFree(block) != nullptr;
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

// Threads that free, lock and size one block at once: one free takes it, and
// no call reaches its memory afterwards (the sanitizers would see a use after
// free or a double free).
TEST(PlatformGlobalMemory, OneOfManyFreesOfABlockTakesIt) {
  constexpr int Threads = 8;
  for (int round = 0; round < 200; ++round) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    ASSERT_NE(block, nullptr);
    std::atomic<int> freed{0};
    // Holds the threads back until all are made; otherwise the first could finish before the last
    // exists and the calls would hardly overlap.
    std::atomic<bool> start{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
      threads.emplace_back([&, t] {
        while (!start) std::this_thread::yield();  // on a machine of few cores, the others still get to start
        // The four even-numbered threads try to free the block and the other four use it. Just one
        // GlobalFree may return null, which means success.
        if (t % 2 == 0) {
          freed += GlobalFree(block) == nullptr;
        } else {
          // The results are not looked at, since success and refusal are both right, depending on
          // whether a free came first.
          GlobalLock(block);
          GlobalSize(block);
          GlobalUnlock(block);
        }
      });
    start = true;
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(freed, 1) << "round " << round;
    EXPECT_EQ(GlobalSize(block), 0u);
  }
}

TEST(PlatformGlobalMemory, FailureHookRefusesTheNumberedAllocation) {
  // Counting starts from this call, so the second GlobalAlloc below is refused; the third succeeds
  // because the hook hits one allocation, not all later ones.
  FailAllocationNumber(2);
  HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 1);
  HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE, 1);
  HGLOBAL third = GlobalAlloc(GMEM_MOVEABLE, 1);
  // Switched off before anything is checked, so that no later allocation is refused.
  FailAllocationNumber(0);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  GlobalFree(first);
  GlobalFree(third);
}

TEST(PlatformText, ComparesCaseInsensitivelyInAscii) {
  EXPECT_EQ(lstrcmpiA(".TRV", ".trv"), 0);
  EXPECT_EQ(lstrcmpiA(".Tr4", ".tR4"), 0);
  EXPECT_NE(lstrcmpiA(".trv", ".tr4"), 0);
  EXPECT_NE(lstrcmpiA(".trv", ".trvx"), 0);
  // The two bytes differ only in bit 0x20, as ASCII capitals and small letters do, so folding by
  // that bit alone would wrongly make them equal.
  EXPECT_NE(lstrcmpiA("\xC4", "\xE4"), 0) << "only ASCII letters fold";
  EXPECT_EQ(lstrlenA("abc"), 3);
}

// MappedInput has no initial values, so SetUp must empty it before any release can look at its
// handles. TearDown runs before the folder member is destroyed, so the file is closed by then.
class MappedInputTest : public testing::Test {
 protected:
  void SetUp() override { EmptyMappedInput(&input); }
  void TearDown() override { ReleaseMappedInput(&input); }
  bool IsEmpty() const {
    return input.fileHandle == nullptr && input.mappingHandle == nullptr && input.view == nullptr;
  }
  ScratchFolder folder;
  MappedInput input;
};

TEST_F(MappedInputTest, MissingFileLeavesTheRecordEmpty) {
  // OpenMappedInput stores the handle only after comparing it with INVALID_HANDLE_VALUE, so a
  // failed open leaves null for the release to skip.
  EXPECT_EQ(OpenMappedInput(&input, (folder.path() + "/missing").c_str(), 0), nullptr);
  EXPECT_TRUE(IsEmpty());
  ReleaseMappedInput(&input);
  EXPECT_TRUE(IsEmpty());
}

TEST_F(MappedInputTest, EmptyFileFailsAfterOpeningIt) {
  std::string path = folder.Write("empty", Bytes());
  for (uint32_t length : {0u, 2048u}) {
    EXPECT_EQ(OpenMappedInput(&input, path.c_str(), length), nullptr);
    EXPECT_NE(input.fileHandle, nullptr) << "the release closes it";
    // Needed before the next round too: the handle still held would make the second open fail for
    // the wrong reason.
    ReleaseMappedInput(&input);
    EXPECT_TRUE(IsEmpty());
  }
}

TEST_F(MappedInputTest, ShortFileMapsWholeButNotAtLength2048) {
  Bytes bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  std::string path = folder.Write("hundred", bytes);
  // OpenMappedInput does not fall back to a shorter length by itself; OpenHeaderView does that by
  // releasing and asking again with 0, the same steps as here.
  EXPECT_EQ(OpenMappedInput(&input, path.c_str(), HeaderMapLength), nullptr);
  ReleaseMappedInput(&input);
  const uint8_t *view = OpenMappedInput(&input, path.c_str(), 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::memcmp(view, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(input.fileBytes, 100u);
}

TEST_F(MappedInputTest, SizeWithAllLowBitsSetMapsTheHead) {
  for (uint64_t bytes : AllLowBitsSizes) {
    SCOPED_TRACE(bytes);
    std::string path = SparseFile(folder, bytes);
    const uint8_t *view = OpenMappedInput(&input, path.c_str(), HeaderMapLength);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], 0);
    EXPECT_EQ(input.fileBytes, bytes);
    ReleaseMappedInput(&input);
    // Length 0 becomes the file's full size, far above LargestViewBytes, so the mapping is
    // refused. The size was stored before that attempt.
    EXPECT_EQ(OpenMappedInput(&input, path.c_str(), 0), nullptr) << "the whole file is beyond any view";
    EXPECT_EQ(input.fileBytes, bytes) << "but its size was taken";
    ReleaseMappedInput(&input);
  }
}

TEST_F(MappedInputTest, ReleaseTwiceIsHarmlessAndTheFileOpensAgainAtOnce) {
  std::string path = folder.Write("a", Bytes(4096, 3));
  // Taken before the first open, so the later comparison shows a descriptor leaked by either
  // record, including the one whose open was refused.
  int descriptors = OpenDescriptorCount();
  ASSERT_NE(OpenMappedInput(&input, path.c_str(), HeaderMapLength), nullptr);
  MappedInput second;
  EmptyMappedInput(&second);
  EXPECT_EQ(OpenMappedInput(&second, path.c_str(), 0), nullptr) << "no sharing";
  ReleaseMappedInput(&second);
  ReleaseMappedInput(&input);
  // The first release set every handle to null, so this one finds nothing to close.
  ReleaseMappedInput(&input);
  EXPECT_TRUE(IsEmpty());
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  EXPECT_NE(OpenMappedInput(&input, path.c_str(), 0), nullptr);
}

}  // namespace
