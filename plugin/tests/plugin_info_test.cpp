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
#include "support/host_cases.h"
#include "support/test_files.h"

namespace {

// Tables from the support headers drive the parameterised suites, one case per row, while separate
// tests cover what a row cannot express: file positions, locks, special files and leaked
// descriptors. Outputs are filled with a marker before a call, so that a refusal that wrote part
// of its answer is noticed. File sources live in a scratch folder made for each test, and memory
// sources are passed as an address in place of the path.
class PluginInfo : public testing::TestWithParam<InfoCase> {};

TEST_P(PluginInfo, PlacesTheTextWithinTheBufferLength) {
  const InfoCase &c = GetParam();
  char buffer[300];
  std::memset(buffer, UnwrittenByte, sizeof buffer);
  EXPECT_EQ(GetPluginInfo(c.infoNumber, buffer, c.bufferLength), c.result);
  EXPECT_EQ(std::memcmp(buffer, c.placed, c.placedBytes), 0);
  // The check runs to the end of all 300 bytes, past the length given to the call as well: with 12
  // bytes placed, the other 288 must still hold the marker.
  for (size_t i = c.placedBytes; i < sizeof buffer; ++i)
    ASSERT_EQ(static_cast<uint8_t>(buffer[i]), UnwrittenByte) << "byte " << i << " written";
}

INSTANTIATE_TEST_SUITE_P(Texts, PluginInfo, testing::ValuesIn(InfoCases), NamedByLabel());

TEST(DllEntryPoint, AnswersTrueForEveryReason) {
  // Windows defines four reasons: 0 process detach, 1 process attach, 2 thread attach and 3 thread
  // detach.
  for (uint32_t reason = 0; reason <= 3; ++reason) EXPECT_EQ(DllEntryPoint(nullptr, reason, nullptr), 1);
}

// The probe's second argument is one integer for two kinds of input: the address of the head
// bytes, or an open file descriptor as in the ProbeThroughHandle tests.
uintptr_t HeadAddress(const uint8_t *head) { return reinterpret_cast<uintptr_t>(head); }

class ProbeFromMemory : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeFromMemory, JudgesFirstByteAndEnding) {
  const ProbeCase &c = GetParam();
  // The bytes after the first are zero, and 16 are enough for the ten that a probe reads.
  uint8_t head[16] = {c.firstByte};
  EXPECT_EQ(IsSupported(c.name, HeadAddress(head)), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeFromMemory, testing::ValuesIn(ProbeCases), NamedByLabel());

TEST(ProbeThroughHandle, ReadsTenBytesFromTheCurrentPosition) {
  ScratchFolder folder;
  Bytes bytes(20, 9);
  bytes[5] = 1;  // the head once five bytes have been consumed
  std::string path = folder.Write("p.trv", bytes);
  int descriptor = open(path.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(IsSupported("p.trv", static_cast<uintptr_t>(descriptor)), 0);  // first byte 9
  // From here the probe takes bytes 5 to 14 and starts on the 1, leaving the position at 15. Of
  // the 20 bytes, 15 to 19 remain for the last call, too few for a head.
  ASSERT_EQ(lseek(descriptor, 5, SEEK_SET), 5);
  EXPECT_EQ(IsSupported("p.trv", static_cast<uintptr_t>(descriptor)), -1);
  EXPECT_EQ(lseek(descriptor, 0, SEEK_CUR), 15) << "exactly ten bytes are read, no seek back";
  EXPECT_EQ(IsSupported("p.trv", static_cast<uintptr_t>(descriptor)), 0) << "only five bytes left";
  close(descriptor);
}

TEST(ProbeThroughHandle, ShortFileOrBadHandleIsNotSupported) {
  ScratchFolder folder;
  // Nine bytes, one short of the ten a probe needs.
  std::string path = folder.Write("short.trv", Bytes(9, 0));
  int descriptor = open(path.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(IsSupported("short.trv", static_cast<uintptr_t>(descriptor)), 0);
  close(descriptor);
  // Open nothing between the close and this call: the system could give the same descriptor number
  // to the new file.
  EXPECT_EQ(IsSupported("short.trv", static_cast<uintptr_t>(descriptor)), 0) << "closed handle";
}

TEST(PictureInfoFromMemory, DescribesTheFirstByte) {
  for (const FirstByteCase &c : FirstByteCases) {
    // The three 7s must not affect the description, which depends on the first byte alone.
    uint8_t image[4] = {c.first, 7, 7, 7};
    PictureDescription description;
    FillWithMarker(&description);
    EXPECT_EQ(GetPictureInfo(reinterpret_cast<const char *>(image), IgnoredOffset, SourceMemory, &description),
              c.status);
    if (c.status == StatusOk)
      EXPECT_TRUE(IsDescription(description, c.height)) << "first byte " << int(c.first);
    else
      EXPECT_TRUE(IsUntouched(description)) << "first byte " << int(c.first);
  }
}

// The cases' sources, made in a scratch folder of the suite's own.
class CaseSources : public testing::Test {
 protected:
  CaseSources() {
    for (CaseSource source : WrittenFiles) folder_.Write(CaseSourceNames[source], CaseFileBytes(source));
  }
  // For a file the pointer leads into path_, so it holds only until the next call of Source or the
  // end of the fixture.
  const char *Source(CaseSource source) {
    if (source == MemoryImage) return reinterpret_cast<const char *>(image_);
    // The folder case gives the folder itself as the source. A name that the constructor did not
    // write gives a path with no file behind it.
    path_ = source == FolderSource ? folder_.path() : folder_.path() + "/" + CaseSourceNames[source];
    return path_.c_str();
  }
  ScratchFolder folder_;

 private:
  // A single byte, so a case using MemoryImage must not need more than the first one.
  uint8_t image_[1] = {0};
  std::string path_;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one from CaseSources.
class PictureInfo : public CaseSources, public testing::WithParamInterface<PictureInfoCase> {};

TEST_P(PictureInfo, DescribesAtTheOffsetOrLeavesTheRecordUntouched) {
  const PictureInfoCase &c = GetParam();
  PictureDescription description;
  FillWithMarker(&description);
  EXPECT_EQ(GetPictureInfo(Source(c.source), c.offset, c.flags, &description), c.status);
  if (c.status == StatusOk)
    EXPECT_TRUE(IsDescription(description, c.height));
  else
    EXPECT_TRUE(IsUntouched(description));
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureInfo, testing::ValuesIn(PictureInfoCases), NamedByLabel());

TEST(PictureInfoFromFile, FifosAndDevicesAnswerReadError) {
  ScratchFolder folder;
  std::string fifo = folder.path() + "/fifo.trv";
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // blocking open would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // /dev/zero would supply zeros without end, the same bytes that are accepted from a regular
  // file, so the kind of file has to decide.
  for (const std::string &source : {fifo, std::string("/dev/zero")}) {
    PictureDescription description;
    FillWithMarker(&description);
    EXPECT_EQ(GetPictureInfo(source.c_str(), 0, SourceFile, &description), StatusReadError) << source;
    EXPECT_TRUE(IsUntouched(description)) << source;
  }
}

class Request : public CaseSources, public testing::WithParamInterface<RequestCase> {};

TEST_P(Request, AnswersTheStatusAndWritesTheHandlesOnlyForAPreview) {
  const RequestCase &c = GetParam();
  HGLOBAL marker = reinterpret_cast<HGLOBAL>(0x1234);
  HGLOBAL info = marker, bits = marker;
  auto entry = c.entry == PreviewRequest ? GetPreview : GetPicture;
  EXPECT_EQ(entry(Source(c.source), c.offset, c.flags, &info, &bits, nullptr, 0), c.status);
  // Only the unsupported status clears the handles, and any other must leave the marker. A row
  // whose request succeeds does not fit this test, since it would return real blocks.
  HGLOBAL expected = c.status == StatusUnsupported ? nullptr : marker;
  EXPECT_EQ(info, expected);
  EXPECT_EQ(bits, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Request, testing::ValuesIn(RequestCases), NamedByLabel());

TEST(SourceFile, HeldByAnotherLockHolderAnswersReadError) {
  ScratchFolder folder;
  Bytes bytes(3000, 0);
  std::string path = folder.Write("held.trv", bytes);
  int holder = open(path.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  // A flock belongs to one opening of the file, so the plug-in's own open conflicts with it even
  // within this process. LOCK_NB makes a failure show at once instead of waiting.
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  PictureDescription description;
  HGLOBAL info = nullptr, bits = nullptr;
  EXPECT_EQ(GetPictureInfo(path.c_str(), 0, SourceFile, &description), StatusReadError);
  EXPECT_EQ(GetPreview(path.c_str(), 0, SourceFile, &info, &bits, nullptr, 0), StatusReadError);
  EXPECT_EQ(GetPicture(path.c_str(), 0, SourceFile, &info, &bits, nullptr, 0), StatusReadError);
  // Closing the only descriptor of that opening drops the lock, and the same request then
  // succeeds.
  close(holder);
  EXPECT_EQ(GetPictureInfo(path.c_str(), 0, SourceFile, &description), StatusOk);
}

TEST(SourceFile, EveryCallReleasesItsInput) {
  ScratchFolder folder;
  Bytes bytes(3000, 0);
  std::string path = folder.Write("p.trv", bytes);
  std::string small = folder.Write("small.trv", Bytes{0});
  int descriptors = OpenDescriptorCount();
  PictureDescription description;
  // Left unset because the handles are never read: only what stays open afterwards counts.
  HGLOBAL info, bits;
  for (int round = 0; round < 3; ++round) {
    GetPictureInfo(path.c_str(), 0, SourceFile, &description);
    GetPictureInfo(small.c_str(), 0, SourceFile, &description);
    // 2500 leaves 500 of the 3000 bytes, while 9999 on the next line lies past the end, so both
    // the accepted and the refused offset have to release the file.
    GetPictureInfo(path.c_str(), 2500, SourceFile, &description);
    GetPictureInfo(path.c_str(), 9999, SourceFile, &description);
    GetPictureInfo((folder.path() + "/missing").c_str(), 0, SourceFile, &description);
    GetPreview(path.c_str(), 0, SourceFile, &info, &bits, nullptr, 0);
    GetPreview(folder.path().c_str(), 0, SourceFile, &info, &bits, nullptr, 0);
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  EXPECT_EQ(MappingsInFolder(folder), 0);
}

}  // namespace
