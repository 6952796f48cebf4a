// GetPicture when memory runs out at each of its five allocations (three
// planes, the info block, the bits block): an internal error, null handles,
// and nothing left behind.
#include <gtest/gtest.h>

#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "plugin/plugin_api.h"
#include "support/decode_harness.h"
#include "support/sample_streams.h"

namespace {

// Not null, so a null handle after the call proves that GetPicture stored it.
const HGLOBAL Unwritten = reinterpret_cast<HGLOBAL>(uintptr_t{0xA5A5A5A5});

struct Answer {
  int32_t status;
  HGLOBAL info = Unwritten;
  HGLOBAL bits = Unwritten;
};

// The log pointer travels as an integer to the callback, and a null log means no callback at all.
// Allocations are counted from 1, so the closing 0 selects none and leaves later code unaffected.
Answer GetPictureFailingAt(const Bytes &stream, int failing, ProgressLog *log) {
  Answer answer;
  FailAllocationNumber(failing);
  answer.status = GetPicture(reinterpret_cast<const char *>(stream.data()), 0, SourceMemory, &answer.info,
                             &answer.bits, log != nullptr ? RecordProgress : nullptr, reinterpret_cast<intptr_t>(log));
  FailAllocationNumber(0);
  return answer;
}

TEST(GetPictureAllocation, EachFailureIsAnInternalErrorWithNullHandles) {
  const Bytes stream = CompactTallStream();
  for (int failing = 1; failing <= 5; ++failing) {
    SCOPED_TRACE(testing::Message() << "allocation " << failing);
    ProgressLog log;
    Answer answer = GetPictureFailingAt(stream, failing, &log);
    EXPECT_EQ(answer.status, StatusInternalError);
    EXPECT_EQ(answer.info, nullptr);
    EXPECT_EQ(answer.bits, nullptr);
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls.back().progress, 30) << "the final notification is still made";
    // The repeated call runs without a log, because entries recorded in one would themselves take
    // heap memory and disturb the measurement.
    EXPECT_TRUE(LeavesNoHeapBehind([&] { GetPictureFailingAt(stream, failing, nullptr); }));
  }
}

// Asking for the sixth allocation to fail would break the call if it made more than five. On
// success the caller owns both handles and must free them; the bits are 320 * 400 = 128000 bytes.
TEST(GetPictureAllocation, FiveAllocationsMakeAPicture) {
  Answer answer = GetPictureFailingAt(CompactTallStream(), 6, nullptr);
  EXPECT_EQ(answer.status, StatusOk);
  EXPECT_EQ(GlobalSize(answer.info), 108u);
  EXPECT_EQ(GlobalSize(answer.bits), 128000u);
  GlobalFree(answer.info);
  GlobalFree(answer.bits);
}

}  // namespace
