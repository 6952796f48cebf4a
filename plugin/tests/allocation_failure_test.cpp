// Memory running out during a picture request: one table of the request's
// allocations, in the order it takes them, each failed in turn for a stream
// in memory and for the same stream in a file. Every failure is an internal
// error with null handles, the final notification, and nothing kept: no
// heap, no block, no descriptor, no view. The other entry points take no
// memory at all, so they cannot fail that way.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "plugin/plugin_api.h"
#include "support/decode_harness.h"
#include "support/crafted_streams.h"
#include "support/sample_streams.h"
#include "support/test_files.h"

namespace {

const HGLOBAL Unwritten = reinterpret_cast<HGLOBAL>(uintptr_t{0xA5A5A5A5});

// Which notifications a failed request still makes: only the last one when
// it fails before decoding, the first and the last when it fails while
// reading the group list, all of them when the picture was decoded.
enum Notified { NotifiedEndOnly, NotifiedStartAndEnd, NotifiedAll };

struct AllocationCase {
  int number;  // counted from the request's start; a file's view is not one of them
  const char *what;
  Notified notified;
};

// The order in which a request takes its memory, for a stream whose group
// list the decoder records as it reads it, and for one whose list it reads
// backwards (a change of cell height).
struct RequestCase {
  const char *stream;
  Bytes (*build)();
  std::vector<AllocationCase> allocations;  // all of them, in order
};

const RequestCase Requests[] = {
    {"recorded",
     MixedFormsStream,
     {{1, "plane 0", NotifiedEndOnly},
      {2, "plane 1", NotifiedEndOnly},
      {3, "plane 2", NotifiedEndOnly},
      {4, "recorded painters", NotifiedEndOnly},
      {5, "info block", NotifiedAll},
      {6, "bits block", NotifiedAll}}},
    {"read backwards",
     HeightChangeAfterFirstGroup,
     {{1, "plane 0", NotifiedEndOnly},
      {2, "plane 1", NotifiedEndOnly},
      {3, "plane 2", NotifiedEndOnly},
      {4, "recorded painters", NotifiedEndOnly},
      {5, "free cells and group starts", NotifiedStartAndEnd},
      {6, "patterns", NotifiedStartAndEnd},
      {7, "info block", NotifiedAll},
      {8, "bits block", NotifiedAll}}},
};

struct Answer {
  int32_t status;
  HGLOBAL info = Unwritten;
  HGLOBAL bits = Unwritten;
};

// The picture's source: the stream in memory or in a scratch file.
struct Source {
  uint32_t kind;
  Bytes stream;
  std::string path;
  const char *Name() const { return kind == SourceMemory ? reinterpret_cast<const char *>(stream.data()) : path.c_str(); }
};

Answer GetPictureFailingAt(const Source &source, int failing, ProgressLog *log) {
  Answer answer;
  FailAllocationNumber(failing);
  answer.status = GetPicture(source.Name(), 0, source.kind, &answer.info, &answer.bits,
                             log != nullptr ? RecordProgress : nullptr, reinterpret_cast<intptr_t>(log));
  FailAllocationNumber(0);
  return answer;
}

class AllocationFailure : public testing::TestWithParam<uint32_t> {
 protected:
  Source SourceOf(const RequestCase &request) {
    Source source = {GetParam(), request.build(), ""};
    if (source.kind == SourceFile) source.path = folder.Write(std::string(request.stream) + ".trv", source.stream);
    return source;
  }
  ScratchFolder folder;
};

TEST_P(AllocationFailure, EachIsAnInternalErrorThatKeepsNothing) {
  int descriptors = OpenDescriptorCount();
  int views = MappingsInFolder(folder);
  for (const RequestCase &request : Requests) {
    Source source = SourceOf(request);
    for (const AllocationCase &c : request.allocations) {
      SCOPED_TRACE(testing::Message() << request.stream << ": " << c.what);
      long blocks = BlocksInUse();
      ProgressLog log;
      Answer answer = GetPictureFailingAt(source, c.number, &log);
      EXPECT_EQ(answer.status, StatusInternalError);
      EXPECT_EQ(answer.info, nullptr);
      EXPECT_EQ(answer.bits, nullptr);
      EXPECT_EQ(BlocksInUse(), blocks) << "no block, plane or view is kept";
      if (c.notified == NotifiedEndOnly)
        EXPECT_EQ(ProgressValues(log), std::vector<int32_t>{30}) << "the final notification is still made";
      else if (c.notified == NotifiedStartAndEnd)
        EXPECT_EQ(ProgressValues(log), (std::vector<int32_t>{0, 30}));
      else
        ExpectFullProgress(log, reinterpret_cast<intptr_t>(&log));
      EXPECT_EQ(OpenDescriptorCount(), descriptors) << "the file is closed";
      EXPECT_EQ(MappingsInFolder(folder), views) << "the view is unmapped";
      EXPECT_TRUE(LeavesNoHeapBehind([&] { GetPictureFailingAt(source, c.number, nullptr); }));

      // Nothing of the failed request holds the file: it opens again at once.
      Answer again = GetPictureFailingAt(source, 0, nullptr);
      ASSERT_EQ(again.status, StatusOk);
      GlobalFree(again.info);
      GlobalFree(again.bits);
    }
  }
}

TEST_P(AllocationFailure, TheTableHoldsEveryAllocation) {
  for (const RequestCase &request : Requests) {
    SCOPED_TRACE(request.stream);
    Answer answer = GetPictureFailingAt(SourceOf(request), static_cast<int>(request.allocations.size()) + 1, nullptr);
    EXPECT_EQ(answer.status, StatusOk);
    EXPECT_EQ(GlobalSize(answer.info), 108u);
    EXPECT_EQ(GlobalSize(answer.bits), 128000u);
    GlobalFree(answer.info);
    GlobalFree(answer.bits);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, AllocationFailure, testing::Values(SourceMemory, SourceFile),
                         [](const testing::TestParamInfo<uint32_t> &info) {
                           return std::string(info.param == SourceMemory ? "memory" : "file");
                         });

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
