// Memory running out during a picture request from a file: at each of its
// allocations the request fails cleanly and lets go of the file. The other
// entry points take no memory at all, so they cannot fail that way.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "plugin/plugin_api.h"
#include "support/sample_streams.h"
#include "support/test_files.h"

namespace {

const HGLOBAL Unwritten = reinterpret_cast<HGLOBAL>(uintptr_t{0xA5A5A5A5});

struct AllocationCase {
  int number;  // counted from the request's start
  const char *what;
};

// The order in which a request takes its memory.
constexpr AllocationCase RequestAllocations[] = {
    {1, "plane 0"}, {2, "plane 1"}, {3, "plane 2"}, {4, "info block"}, {5, "bits block"},
};

TEST(GetPictureFromFileAllocation, EachFailureIsAnInternalErrorThatReleasesTheFile) {
  ScratchFolder folder;
  std::string path = folder.Write("p.trv", CompactTallStream());
  int descriptors = OpenDescriptorCount();
  int views = MappingsInFolder(folder);
  for (const AllocationCase &c : RequestAllocations) {
    SCOPED_TRACE(c.what);
    HGLOBAL info = Unwritten;
    HGLOBAL bits = Unwritten;
    FailAllocationNumber(c.number);
    int32_t status = GetPicture(path.c_str(), 0, SourceFile, &info, &bits, nullptr, 0);
    FailAllocationNumber(0);
    EXPECT_EQ(status, StatusInternalError);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "the file is closed";
    EXPECT_EQ(MappingsInFolder(folder), views) << "the view is unmapped";

    // Nothing of the failed request holds the file: it opens again at once.
    ASSERT_EQ(GetPicture(path.c_str(), 0, SourceFile, &info, &bits, nullptr, 0), StatusOk);
    GlobalFree(info);
    GlobalFree(bits);
  }
}

TEST(EntryPointsWithoutMemory, AnswerAsUsualWhileAllocationFails) {
  ScratchFolder folder;
  Bytes stream = CompactTallStream();
  std::string path = folder.Write("p.trv", stream);
  int descriptor = open(path.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  FailAllocationNumber(1);
  char text[16];
  PictureDescription description;
  HGLOBAL info = Unwritten;
  HGLOBAL bits = Unwritten;
  EXPECT_EQ(GetPluginInfo(3, text, sizeof text), 11);
  EXPECT_EQ(IsSupported(path.c_str(), reinterpret_cast<uintptr_t>(stream.data())), -1);
  EXPECT_EQ(IsSupported(path.c_str(), static_cast<uintptr_t>(descriptor)), -1);
  EXPECT_EQ(GetPictureInfo(path.c_str(), 0, SourceFile, &description), StatusOk);
  EXPECT_EQ(GetPictureInfo(reinterpret_cast<const char *>(stream.data()), 0, SourceMemory, &description), StatusOk);
  EXPECT_EQ(GetPreview(path.c_str(), 0, SourceFile, &info, &bits, nullptr, 0), StatusUnsupported);
  // Still armed: none of the calls above took a block or work memory.
  HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 1);
  FailAllocationNumber(0);
  close(descriptor);
  EXPECT_EQ(first, nullptr);
  GlobalFree(first);
}

}  // namespace
