// GetPicture through libiftrv.so as a host calls it: from a file at any
// offset or from a memory image, with or without a notifier, on whole and on
// cut streams; it hands over unlocked blocks or nothing at all, and keeps no
// file, mapping or memory of its own.
#include <pthread.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "plugin/plugin_api.h"
#include "support/cell_stream_model.h"
#include "support/crafted_streams.h"
#include "support/decode_harness.h"
#include "support/sample_streams.h"
#include "support/test_files.h"

namespace {

// Fetch is the one path nearly every test takes: it starts both handles at a marker, calls
// GetPicture, copies the returned blocks into byte vectors and frees them. A handle still holding
// the marker afterwards was never written, which is a different answer from null. Pictures are
// checked against a separate decoding model, or against the same stream fetched in another way.
// The resource tests repeat such fetches while counting heap, descriptors and mappings, and take
// their baseline after the scratch files exist.
const HGLOBAL Unwritten = reinterpret_cast<HGLOBAL>(uintptr_t{0xA5A5A5A5});

// After Fetch the handles are for comparing with null or Unwritten only: any real block behind
// them has been freed, and its bytes live on in `info` and `bits`.
struct HostPicture {
  int32_t status = -1;
  HGLOBAL infoHandle = Unwritten;
  HGLOBAL bitsHandle = Unwritten;
  Bytes info;
  Bytes bits;
  bool handedOverUnlocked = true;
  ProgressLog progress;
  // The log's address as it was during the call, kept as a number. Returning or assigning the
  // picture may move the log elsewhere, so compare this value with what the notifier received and
  // do not dereference it.
  intptr_t userData = 0;
};

// The block's bytes; false in `unlocked` when it was still locked.
Bytes TakeBlock(HGLOBAL block, bool *unlocked) {
  const uint8_t *data = static_cast<const uint8_t *>(GlobalLock(block));
  // The copy must come before the unlock and the free, after which `data` is no longer valid.
  Bytes bytes(data, data + GlobalSize(block));
  // The lock above adds one, so a block handed over with no lock drops back to 0 here and one
  // handed over with a lock still has 1 left. The flag is cleared but never set, which lets both
  // blocks of a picture share it.
  if (GlobalUnlock(block)) *unlocked = false;  // a lock count left over from the plug-in
  GlobalFree(block);
  return bytes;
}

// The log lives inside the returned picture, so even with `notify` false its address goes along as
// user data.
HostPicture Fetch(const char *source, int32_t offset, uint32_t flags, bool notify = true) {
  HostPicture picture;
  picture.userData = reinterpret_cast<intptr_t>(&picture.progress);
  picture.status = GetPicture(source, offset, flags, &picture.infoHandle, &picture.bitsHandle,
                              notify ? RecordProgress : nullptr, picture.userData);
  // Blocks are taken whatever the status is, so one handed over with a failure is still freed.
  // Null and the marker name no block and must not reach GlobalLock.
  if (picture.infoHandle != nullptr && picture.infoHandle != Unwritten)
    picture.info = TakeBlock(picture.infoHandle, &picture.handedOverUnlocked);
  if (picture.bitsHandle != nullptr && picture.bitsHandle != Unwritten)
    picture.bits = TakeBlock(picture.bitsHandle, &picture.handedOverUnlocked);
  return picture;
}

HostPicture FetchFile(const std::string &path, int32_t offset = 0, bool notify = true) {
  return Fetch(path.c_str(), offset, SourceFile, notify);
}

// The offset 12345 is there to be ignored: the results must equal those from a file read at offset
// 0.
HostPicture FetchMemory(const Bytes &stream) {
  return Fetch(reinterpret_cast<const char *>(stream.data()), 12345, SourceMemory);
}

// A failed ASSERT leaves only this helper, not the calling test, so the caller goes on to its next
// check.
void ExpectPicture(const HostPicture &picture, const Bytes &stream) {
  ModelPicture expected = DecodeWithModel(stream);
  ASSERT_EQ(picture.status, StatusOk);
  EXPECT_TRUE(picture.handedOverUnlocked);
  EXPECT_EQ(picture.info, ModelDibInfo(expected.lines));
  EXPECT_TRUE(picture.bits == ModelDibBits(expected)) << "pixel bits differ from the model";
}

// A stream added here has to be complete: a memory image is passed without its length, so only the
// stream itself says where reading ends.
std::vector<Bytes> WholeStreams() {
  return {ElevenByteStream(), MixedFormsStream(),
          Join({{0xFF}, NumberedPatterns(16000, 3)}),                                        // no group at all
          Join({{0x04}, NumberedPatterns(1, 6), {0x40, 0x00, 0x9F, 0xFF, 0xFF, 0xFF}, NumberedPatterns(15840, 6)})};
}

TEST(GetPicture, FileAtAnyOffsetAndMemoryImageGiveTheSamePicture) {
  ScratchFolder folder;
  for (const Bytes &stream : WholeStreams()) {
    SCOPED_TRACE(testing::Message() << "stream of " << stream.size() << " bytes");
    std::string plain = folder.Write("plain.trv", stream);
    // The stream begins at byte 128, behind zeros. A call that ignored the offset would decode
    // those zeros instead.
    std::string behind = folder.Write("behind.trv", Join({Bytes(128, 0x00), stream}));
    HostPicture fromFile = FetchFile(plain);
    ExpectPicture(fromFile, stream);
    ExpectFullProgress(fromFile.progress, fromFile.userData);

    HostPicture fromOffset = FetchFile(behind, 128);
    ExpectPicture(fromOffset, stream);
    ExpectFullProgress(fromOffset.progress, fromOffset.userData);

    HostPicture fromMemory = FetchMemory(stream);
    ExpectPicture(fromMemory, stream);
    ExpectFullProgress(fromMemory.progress, fromMemory.userData);
  }
}

TEST(GetPicture, NullNotifierGivesTheSamePicture) {
  ScratchFolder folder;
  Bytes stream = MixedFormsStream();
  HostPicture silent = FetchFile(folder.Write("a.trv", stream), 0, false);
  ExpectPicture(silent, stream);
  EXPECT_TRUE(silent.progress.calls.empty());
}

TEST(GetPicture, HandsOverBlocksOfTheDibSizes) {
  ScratchFolder folder;
  // 64000 is 200 rows of 320 bytes and 128000 is 400 such rows, 320 bytes being 640 pixels of 4
  // bits.
  const std::pair<Bytes, size_t> cases[] = {{ElevenByteStream(), 64000}, {MixedFormsStream(), 128000}};
  for (const auto &[stream, bitsBytes] : cases) {
    HGLOBAL info = nullptr;
    HGLOBAL bits = nullptr;
    // GetPicture is called directly because Fetch would already have freed the blocks. The
    // temporary path string lives until the whole statement ends, so c_str() stays valid during
    // the call.
    ASSERT_EQ(GetPicture(folder.Write("a.trv", stream).c_str(), 0, SourceFile, &info, &bits, nullptr, 0), StatusOk);
    EXPECT_EQ(GlobalSize(info), 108u);
    EXPECT_EQ(GlobalSize(bits), bitsBytes);
    // Null is GlobalFree's answer for success.
    EXPECT_EQ(GlobalFree(info), nullptr);
    EXPECT_EQ(GlobalFree(bits), nullptr);
  }
}

TEST(GetPicture, OffsetAtOrPastTheEndIsAReadErrorWithHandlesUntouched) {
  ScratchFolder folder;
  Bytes stream = ElevenByteStream();
  std::string path = folder.Write("a.trv", stream);
  const int32_t size = static_cast<int32_t>(stream.size());
  // The first offset leaves zero bytes to read, the next two lie past the end, and -1 lies before
  // the start.
  for (int32_t offset : {size, size + 1, INT32_MAX, -1}) {
    HostPicture picture = FetchFile(path, offset);
    EXPECT_EQ(picture.status, StatusReadError) << "offset " << offset;
    EXPECT_EQ(picture.infoHandle, Unwritten);
    EXPECT_EQ(picture.bitsHandle, Unwritten);
    EXPECT_TRUE(picture.progress.calls.empty());
  }
  // The same file decodes from offset 0, so the refusals above came from the offset alone.
  ExpectPicture(FetchFile(path, 0), stream);
}

TEST(GetPicture, EveryCutFileIsBrokenDataWithNullHandles) {
  ScratchFolder folder;
  for (const Bytes &stream : {ElevenByteStream(), CompactTallStream(), CompactShortStream()}) {
    // Lengths start at 1 because an empty file gets a different status, checked after the loop.
    for (size_t length = 1; length < stream.size(); ++length) {
      SCOPED_TRACE(testing::Message() << "stream of " << stream.size() << " cut to " << length);
      HostPicture picture = FetchFile(folder.Write("cut.trv", Bytes(stream.begin(), stream.begin() + length)));
      ASSERT_EQ(picture.status, StatusBrokenData);
      // Here the handles are cleared to null, whereas a read error leaves them as the host set
      // them.
      EXPECT_EQ(picture.infoHandle, nullptr);
      EXPECT_EQ(picture.bitsHandle, nullptr);
      // This has to be an ASSERT: back() on an empty list is undefined. The notifier has already
      // been called when the cut is found, and 30 is the last value it gets.
      ASSERT_FALSE(picture.progress.calls.empty());
      EXPECT_EQ(picture.progress.calls.back().progress, 30);
    }
  }
  HostPicture empty = FetchFile(folder.Write("empty.trv", Bytes()));
  EXPECT_EQ(empty.status, StatusReadError) << "an empty file cannot be mapped";
  EXPECT_EQ(empty.infoHandle, Unwritten);
}

TEST(GetPicture, CutFilesLeaveNoBlockOrPlaneBehind) {
  ScratchFolder folder;
  Bytes stream = CompactTallStream();
  std::vector<std::string> cuts;
  for (size_t length = 1; length < stream.size(); ++length)
    cuts.push_back(folder.Write("cut" + std::to_string(length) + ".trv", Bytes(stream.begin(), stream.begin() + length)));
  // The files and their path strings are made beforehand, so that the measured part contains
  // nothing but the fetches.
  EXPECT_TRUE(LeavesNoHeapBehind([&] {
    for (const std::string &path : cuts) FetchFile(path, 0, false);
  }));
}

TEST(GetPicture, KeepsNoFileMappingOrMemory) {
  ScratchFolder folder;
  Bytes stream = CompactTallStream();
  std::string whole = folder.Write("whole.trv", stream);
  std::string cut = folder.Write("cut.trv", Bytes(stream.begin(), stream.end() - 1));
  std::string missing = folder.path() + "/missing.trv";
  int descriptors = OpenDescriptorCount();
  for (const std::string &path : {whole, cut, missing}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(LeavesNoHeapBehind([&] { FetchFile(path, 0, false); }));
    // The same offset fails in different ways: it is exactly the end of the whole file, one byte
    // past the end of the cut one, and irrelevant for the missing one.
    EXPECT_TRUE(LeavesNoHeapBehind([&] { FetchFile(path, static_cast<int32_t>(stream.size()), false); }));
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(MappingsInFolder(folder), 0);
  }
  EXPECT_TRUE(LeavesNoHeapBehind([&] { FetchMemory(stream); }));
}

// A host may decode on a thread of its own with a small stack: the request
// keeps its large records in work memory, so that 32 KiB are enough, the
// notifier's calls included, whichever way the group list is read.
TEST(GetPicture, RunsOnAHostThreadWithA32KiBStack) {
  if (SanitizedBuild) GTEST_SKIP() << "the sanitizers' frames are several times larger";
  constexpr size_t StackBytes = 32 * 1024;
  // One pointer carries both input and result through pthread_create. The record stays valid for
  // the thread because the join comes before the loop body ends.
  struct Request {
    Bytes stream;
    HostPicture picture;
  };
  // The streams are built on the test's own thread, so the small stack has to carry only the
  // fetch.
  for (Bytes (*build)() : {CompactTallStream, HeightChangeAfterFirstGroup}) {
    Request request = {build(), {}};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, StackBytes), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes,
                             [](void *data) -> void * {
                               Request *request = static_cast<Request *>(data);
                               request->picture = FetchMemory(request->stream);
                               return nullptr;
                             },
                             &request),
              0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    // The same request on the test's ordinary stack gives the reference. An overflow in the thread
    // would end the whole process, not fail an assertion.
    HostPicture expected = FetchMemory(request.stream);
    ASSERT_EQ(request.picture.status, StatusOk);
    EXPECT_EQ(request.picture.info, expected.info);
    EXPECT_TRUE(request.picture.bits == expected.bits);
    EXPECT_EQ(ProgressValues(request.picture.progress), FullProgressSchedule());
  }
}

}  // namespace
