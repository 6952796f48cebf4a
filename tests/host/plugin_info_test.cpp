// The plug-in's information texts, probe, description and preview, called
// through libiftrv.so exactly as a host calls them.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "plugin/plugin_api.h"
#include "support/case_names.h"
#include "support/description_record.h"
#include "support/test_files.h"

namespace {


// One GetPluginInfo call and what it must leave behind. `result` counts characters without the
// terminator, while `placedBytes` includes it when it fits: "*.TRV;*.TR4" has 11 characters, so
// length 12 places 12 bytes and length 11 places 11 with no terminator, and both answer 11.
struct InfoCase {
  int32_t infoNumber;
  int32_t bufferLength;
  const char *placed;  // bytes expected in the buffer, terminator included when placed
  size_t placedBytes;
  int32_t result;
};

// A negative number as "minus", which a name can hold: -1 and 1 stay apart.
std::string SignedNumber(int32_t number) {
  // Widened to 64 bits before the minus, because the lowest int32_t has no positive counterpart in
  // 32 bits.
  return number < 0 ? "minus " + std::to_string(-static_cast<int64_t>(number)) : std::to_string(number);
}

// Both numbers are needed to tell the cases apart: text 0 alone is asked for with seven different
// lengths.
std::string LabelOf(const InfoCase &c) {
  return "text " + SignedNumber(c.infoNumber) + ", buffer length " + SignedNumber(c.bufferLength);
}

class PluginInfo : public testing::TestWithParam<InfoCase> {};

TEST_P(PluginInfo, PlacesTheTextWithinTheBufferLength) {
  const InfoCase &c = GetParam();
  // Longer than 256, the largest length that counts in the table, so a write past the stated
  // length lands in bytes the loop below still checks.
  char buffer[300];
  std::memset(buffer, UnwrittenByte, sizeof buffer);
  EXPECT_EQ(GetPluginInfo(c.infoNumber, buffer, c.bufferLength), c.result);
  // With `placedBytes` 0 this compares nothing; the refused cases rest on the loop, which then
  // starts at byte 0.
  EXPECT_EQ(std::memcmp(buffer, c.placed, c.placedBytes), 0);
  for (size_t i = c.placedBytes; i < sizeof buffer; ++i)
    ASSERT_EQ(static_cast<uint8_t>(buffer[i]), UnwrittenByte) << "byte " << i << " written";
}

// Number and length are each cut to 16 bits: 0x10003 asks for text 3, 0x10000 is length 0, and
// 32768 becomes -32768. A length of zero or below places nothing, not even a terminator.
INSTANTIATE_TEST_SUITE_P(
    Texts, PluginInfo,
    testing::Values(InfoCase{0, 256, "00IN", 5, 4},
                    InfoCase{1, 256, "Derez(4bit) picture import filter 1.0", 38, 37},
                    InfoCase{2, 12, "*.TRV;*.TR4", 12, 11},
                    InfoCase{2, 11, "*.TRV;*.TR4", 11, 11},
                    InfoCase{3, 256, "Derez(4bit)", 12, 11},
                    InfoCase{3, 5, "Derez", 5, 5},
                    InfoCase{0, 1, "0", 1, 1},
                    InfoCase{65536, 256, "00IN", 5, 4},          // only the low 16 bits count
                    InfoCase{0x10003, 256, "Derez(4bit)", 12, 11},
                    InfoCase{0, 0x10005, "00IN", 5, 4},          // length 5 in the low 16 bits
                    InfoCase{4, 256, "", 0, 0},
                    InfoCase{-1, 256, "", 0, 0},
                    InfoCase{0xFFFF, 256, "", 0, 0},
                    InfoCase{0, 0, "", 0, 0},
                    InfoCase{0, -1, "", 0, 0},
                    InfoCase{0, 32768, "", 0, 0},                // negative as 16 bits
                    InfoCase{0, 0x10000, "", 0, 0}),
    NamedByLabel());

// 0 to 3 are the reasons Windows defines for a DLL entry point: process detach, process attach,
// thread attach and thread detach.
TEST(DllEntryPoint, AnswersTrueForEveryReason) {
  for (uint32_t reason = 0; reason <= 3; ++reason) EXPECT_EQ(DllEntryPoint(nullptr, reason, nullptr), 1);
}

// IsSupported takes one integer that may be the address of bytes in memory or a file descriptor;
// the probe tests pass it both ways.
uintptr_t HeadAddress(const uint8_t *head) { return reinterpret_cast<uintptr_t>(head); }

// `result` is -1 for yes and 0 for no, so a test for 1 would miss a yes.
struct ProbeCase {
  const char *name;
  uint8_t firstByte;
  int32_t result;
};

std::string LabelOf(const ProbeCase &c) {
  return std::string(c.name[0] != '\0' ? c.name : "empty name") + ", first byte " + std::to_string(c.firstByte);
}

class ProbeFromMemory : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeFromMemory, JudgesFirstByteAndEnding) {
  const ProbeCase &c = GetParam();
  // The other 15 bytes are zero in every case, so only the name and the first byte can change the
  // answer.
  uint8_t head[16] = {c.firstByte};
  EXPECT_EQ(IsSupported(c.name, HeadAddress(head)), c.result);
}

// Both conditions must hold: a first byte of 0 to 3, and a name ending in .trv or .tr4 in any mix
// of case. The dot counts ("trv" fails, ".tr4" passes), and the ending must come last ("a.trv.bak"
// fails).
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeFromMemory,
    testing::Values(ProbeCase{"PICTURE.TR4", 2, -1}, ProbeCase{"PICTURE.TR4", 4, 0},
                    ProbeCase{"a.trv", 0, -1}, ProbeCase{"a.TrV", 3, -1}, ProbeCase{"a.tR4", 1, -1},
                    ProbeCase{"/some/folder/x.TRV", 0, -1}, ProbeCase{".tr4", 0, -1},
                    ProbeCase{"a.trv", 9, 0}, ProbeCase{"a.trv", 0xFF, 0}, ProbeCase{"a.png", 0, 0},
                    ProbeCase{"a.trv.bak", 0, 0}, ProbeCase{"a.tr", 0, 0}, ProbeCase{"trv", 0, 0},
                    ProbeCase{"", 0, 0}, ProbeCase{"a.tr5", 0, 0}),
    NamedByLabel());

// The probe moves the caller's file position and leaves it moved. The first call starts at 0 and
// meets a 9; after the seek to 5 the next one meets the 1 and ends at 15.
TEST(ProbeThroughHandle, ReadsTenBytesFromTheCurrentPosition) {
  ScratchFolder folder;
  Bytes bytes(20, 9);
  bytes[5] = 1;  // the head once five bytes have been consumed
  std::string path = folder.Write("p.trv", bytes);
  int descriptor = open(path.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(IsSupported("p.trv", static_cast<uintptr_t>(descriptor)), 0);  // first byte 9
  ASSERT_EQ(lseek(descriptor, 5, SEEK_SET), 5);
  EXPECT_EQ(IsSupported("p.trv", static_cast<uintptr_t>(descriptor)), -1);
  EXPECT_EQ(lseek(descriptor, 0, SEEK_CUR), 15) << "exactly ten bytes are read, no seek back";
  EXPECT_EQ(IsSupported("p.trv", static_cast<uintptr_t>(descriptor)), 0) << "only five bytes left";
  close(descriptor);
}

TEST(ProbeThroughHandle, ShortFileOrBadHandleIsNotSupported) {
  ScratchFolder folder;
  // Nine zeros are one byte short of the ten a probe reads. A first byte of 0 would be accepted,
  // so the length alone causes the refusal.
  std::string path = folder.Write("short.trv", Bytes(9, 0));
  int descriptor = open(path.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(IsSupported("short.trv", static_cast<uintptr_t>(descriptor)), 0);
  close(descriptor);
  EXPECT_EQ(IsSupported("short.trv", static_cast<uintptr_t>(descriptor)), 0) << "closed handle";
}

TEST(PictureInfoFromMemory, DescribesTheFirstByte) {
  struct Case {
    uint8_t first;
    int32_t status;
    int32_t height;
  } cases[] = {{0, StatusOk, 200},         {1, StatusOk, 400},        {2, StatusOk, 400},
               {3, StatusOk, 400},         {4, StatusBrokenData, 0}, {0xFF, StatusBrokenData, 0}};
  for (const Case &c : cases) {
    uint8_t image[4] = {c.first, 7, 7, 7};
    PictureDescription description;
    // The marker goes in before the call, so that a refusal which still wrote to the description
    // shows up in IsUntouched.
    FillWithMarker(&description);
    // The offset is not used for a memory image.
    EXPECT_EQ(GetPictureInfo(reinterpret_cast<const char *>(image), 1234, SourceMemory, &description), c.status);
    if (c.status == StatusOk)
      EXPECT_TRUE(IsDescription(description, c.height)) << "first byte " << int(c.first);
    else
      EXPECT_TRUE(IsUntouched(description)) << "first byte " << int(c.first);
  }
}

TEST(PictureInfoFromFile, DescribesAtTheOffsetOfShortAndLongFiles) {
  ScratchFolder folder;
  // The filler 9 is no valid first byte, so reading at a wrong offset mostly gives
  // StatusBrokenData instead of passing by luck. Offset 2047 hits filler on purpose; offset 5000
  // is just past the last byte and is a read error instead.
  Bytes longFile(5000, 9);
  longFile[0] = 0;
  longFile[100] = 1;
  longFile[4000] = 0;
  std::string longPath = folder.Write("long.trv", longFile);
  std::string shortPath = folder.Write("short.trv", Bytes{3, 9, 9});
  struct Case {
    const std::string &path;
    int32_t offset;
    uint32_t flags;
    int32_t status;
    int32_t height;
  } cases[] = {
      {longPath, 0, SourceFile, StatusOk, 200},         {longPath, 100, SourceFile, StatusOk, 400},
      {longPath, 100, 0x100, StatusOk, 400},             // high flag bits are ignored
      {longPath, 4000, SourceFile, StatusOk, 200},      // beyond the first 2048 bytes
      {longPath, 2047, SourceFile, StatusBrokenData, 0}, {longPath, 5000, SourceFile, StatusReadError, 0},
      {longPath, -1, SourceFile, StatusReadError, 0},   // 0xFFFFFFFF bytes in
      {shortPath, 0, SourceFile, StatusOk, 400},        // shorter than 2048 bytes
      {shortPath, 3, SourceFile, StatusReadError, 0},
  };
  for (const Case &c : cases) {
    PictureDescription description;
    FillWithMarker(&description);
    EXPECT_EQ(GetPictureInfo(c.path.c_str(), c.offset, c.flags, &description), c.status) << "offset " << c.offset;
    if (c.status == StatusOk)
      EXPECT_TRUE(IsDescription(description, c.height)) << "offset " << c.offset;
    else
      EXPECT_TRUE(IsUntouched(description));
  }
}

TEST(PictureInfoFromFile, UnreadableSourcesAnswerReadError) {
  ScratchFolder folder;
  std::string empty = folder.Write("empty.trv", Bytes());
  std::string fifo = folder.path() + "/fifo.trv";
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here: a call that
  // waited would hang this test, not fail it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string sources[] = {folder.path() + "/missing.trv", empty, folder.path(), fifo, "/dev/zero"};
  for (const std::string &source : sources) {
    PictureDescription description;
    FillWithMarker(&description);
    EXPECT_EQ(GetPictureInfo(source.c_str(), 0, SourceFile, &description), StatusReadError) << source;
    EXPECT_TRUE(IsUntouched(description)) << source;
  }
}

TEST(PictureInfo, OtherSourceKindsAreRefusedUntouched) {
  uint8_t image[1] = {0};
  // 0x102 has the low bits of 2 and is refused like it, whereas 0x100 passes as a file source in
  // the offset test above.
  for (uint32_t flags : {2u, 3u, 4u, 5u, 6u, 7u, 0x102u}) {
    PictureDescription description;
    FillWithMarker(&description);
    EXPECT_EQ(GetPictureInfo(reinterpret_cast<const char *>(image), 0, flags, &description), StatusInternalError);
    EXPECT_TRUE(IsUntouched(description));
  }
}

TEST(Preview, IsNeverOfferedForReadableSources) {
  ScratchFolder folder;
  std::string path = folder.Write("p.trv", Bytes{0, 1, 2});
  uint8_t image[1] = {0};
  // Never dereferenced; being neither null nor a real block, it tells "set to null" from "not
  // written".
  HGLOBAL marker = reinterpret_cast<HGLOBAL>(0x1234);
  struct Case {
    const char *source;
    uint32_t flags;
    int32_t status;
  } cases[] = {{path.c_str(), SourceFile, StatusUnsupported},
               {reinterpret_cast<const char *>(image), SourceMemory, StatusUnsupported},
               {"/nonexistent/p.trv", SourceFile, StatusReadError},
               {path.c_str(), 2, StatusInternalError},
               {path.c_str(), 7, StatusInternalError}};
  for (const Case &c : cases) {
    HGLOBAL info = marker, bits = marker;
    EXPECT_EQ(GetPreview(c.source, 0, c.flags, &info, &bits, nullptr, 0), c.status);
    // Only StatusUnsupported clears both handles; the other failures leave them as the caller had
    // them.
    HGLOBAL expected = c.status == StatusUnsupported ? nullptr : marker;
    EXPECT_EQ(info, expected);
    EXPECT_EQ(bits, expected);
  }
}

TEST(SourceFile, HeldByAnotherLockHolderAnswersReadError) {
  ScratchFolder folder;
  Bytes bytes(3000, 0);
  std::string path = folder.Write("held.trv", bytes);
  int holder = open(path.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  // An flock lock belongs to the open file, not to the process, so this one also conflicts with a
  // lock the plug-in asks for through its own open in the same process.
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  PictureDescription description;
  HGLOBAL info = nullptr, bits = nullptr;
  EXPECT_EQ(GetPictureInfo(path.c_str(), 0, SourceFile, &description), StatusReadError);
  EXPECT_EQ(GetPreview(path.c_str(), 0, SourceFile, &info, &bits, nullptr, 0), StatusReadError);
  EXPECT_EQ(GetPicture(path.c_str(), 0, SourceFile, &info, &bits, nullptr, 0), StatusReadError);
  // Closing the only descriptor drops the lock, and the same call then succeeds: the lock was the
  // sole cause of the errors.
  close(holder);
  EXPECT_EQ(GetPictureInfo(path.c_str(), 0, SourceFile, &description), StatusOk);
}

TEST(SourceFile, EveryCallReleasesItsInput) {
  ScratchFolder folder;
  Bytes bytes(3000, 0);
  std::string path = folder.Write("p.trv", bytes);
  std::string small = folder.Write("small.trv", Bytes{0});
  // Counted after both files are written, so that only the calls below can change the number.
  int descriptors = OpenDescriptorCount();
  PictureDescription description;
  HGLOBAL info, bits;
  // The calls cover success, an offset past the end, a missing file and a folder, since each way
  // out has to release what it took. No blocks need freeing, because GetPreview hands none over.
  for (int round = 0; round < 3; ++round) {
    GetPictureInfo(path.c_str(), 0, SourceFile, &description);
    GetPictureInfo(small.c_str(), 0, SourceFile, &description);
    GetPictureInfo(path.c_str(), 2500, SourceFile, &description);
    GetPictureInfo(path.c_str(), 9999, SourceFile, &description);
    GetPictureInfo((folder.path() + "/missing").c_str(), 0, SourceFile, &description);
    GetPreview(path.c_str(), 0, SourceFile, &info, &bits, nullptr, 0);
    GetPreview(folder.path().c_str(), 0, SourceFile, &info, &bits, nullptr, 0);
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  // Checked apart from the descriptors, because a mapping outlives the descriptor it was made
  // from.
  EXPECT_EQ(MappingsInFolder(folder), 0);
}

}  // namespace
