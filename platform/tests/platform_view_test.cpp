// The Linux views: private copies that a later cut of the file cannot touch,
// refused when the file no longer holds them, and never larger than
// LargestViewBytes.
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "platform/view_limit.h"
#include "support/test_files.h"

namespace {

// Checks when a view can be made and what it holds once the file's size has changed. OpenAndMap
// returns both handles in an OpenFile, and Close gives them back. One test cuts the file after the
// view is made, one between mapping and view, and the last tries sizes around the limit. The first
// two compare BlocksInUse before and after, so a copy left behind is noticed.
struct OpenFile {
  HANDLE file;
  HANDLE mapping;
};

// The mapping may come back null and is not checked here, since the size test expects refusals;
// other callers must test it before use.
OpenFile OpenAndMap(const std::string &path, DWORD mappingBytes) {
  OpenFile open = {CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), nullptr};
  EXPECT_NE(open.file, INVALID_HANDLE_VALUE);
  open.mapping = CreateFileMappingA(open.file, nullptr, PAGE_READONLY, 0, mappingBytes, nullptr);
  return open;
}

void Close(const OpenFile &open) {
  if (open.mapping != nullptr) CloseHandle(open.mapping);
  CloseHandle(open.file);
}

// Values wrap at 256 (index 37 gives 259, stored as 3) and repeat only every 256 bytes, so a copy
// from a slightly wrong offset does not match.
Bytes Counting(size_t bytes) {
  Bytes counting(bytes);
  for (size_t i = 0; i < bytes; ++i) counting[i] = static_cast<uint8_t>(i * 7);
  return counting;
}

TEST(PlatformView, IsACopyThatACutOfTheFileLeavesWhole) {
  ScratchFolder folder;
  Bytes bytes = Counting(10000);
  std::string path = folder.Write("a.trv", bytes);
  long blocks = BlocksInUse();
  OpenFile open = OpenAndMap(path, 0);
  ASSERT_NE(open.mapping, nullptr);
  const uint8_t *view = static_cast<const uint8_t *>(MapViewOfFile(open.mapping, FILE_MAP_READ, 0, 0, bytes.size()));
  ASSERT_NE(view, nullptr);
  // The view is one counted block, and unmapping it must bring the count back.
  EXPECT_EQ(BlocksInUse(), blocks + 1);
  // With a true shared mapping, reading pages past the new end would raise SIGBUS.
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  EXPECT_EQ(std::memcmp(view, bytes.data(), bytes.size()), 0) << "every byte read before the cut";
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_EQ(BlocksInUse(), blocks);
  Close(open);
}

TEST(PlatformView, FailsWhenTheFileWasCutAfterTheMapping) {
  ScratchFolder folder;
  std::string path = folder.Write("a.trv", Counting(10000));
  long blocks = BlocksInUse();
  OpenFile open = OpenAndMap(path, 10000);
  ASSERT_NE(open.mapping, nullptr);
  ASSERT_EQ(truncate(path.c_str(), 5000), 0);
  // The mapping was made while the file still had 10,000 bytes, so the shortage can only be found
  // when the view is made.
  EXPECT_EQ(MapViewOfFile(open.mapping, FILE_MAP_READ, 0, 0, 10000), nullptr);
  const uint8_t *head = static_cast<const uint8_t *>(MapViewOfFile(open.mapping, FILE_MAP_READ, 0, 0, 5000));
  ASSERT_NE(head, nullptr) << "what the file still holds can be had";
  // 4999 * 7 is 34,993, which is stored as 177.
  EXPECT_EQ(head[4999], static_cast<uint8_t>(4999 * 7));
  UnmapViewOfFile(head);
  EXPECT_EQ(BlocksInUse(), blocks);
  Close(open);
}

TEST(PlatformView, MappingsStopAtTheLargestView) {
  struct Case {
    uint64_t fileBytes;
    DWORD mappingBytes;
    bool made;
  };
  const Case cases[] = {
      {LargestViewBytes, 0, true},
      {LargestViewBytes + 1, 0, false},
      {LargestViewBytes + 1, 2048, true},  // a file's head is within reach however large the file
      {uint64_t{5} << 30, 0, false},
      {uint64_t{5} << 30, 2048, true},
  };
  ScratchFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.fileBytes << " bytes, mapping " << c.mappingBytes);
    std::string path = folder.Write("sparse", Bytes());
    // Grows the empty file without writing data, so 5 GiB takes hardly any space where holes are
    // supported.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.fileBytes)), 0);
    OpenFile open = OpenAndMap(path, c.mappingBytes);
    EXPECT_EQ(open.mapping != nullptr, c.made);
    Close(open);
  }
}

}  // namespace
