#include "platform/fault_injection.h"

#ifdef IFTRV_TEST_HOOKS

#include <atomic>

namespace {
// The only process-wide state, and only in test builds: the failure stands in
// for the system running out of memory, and the count for the heap's use,
// both process-wide too.
std::atomic<int> allocationsUntilFailure{0};
std::atomic<long> blocksInUse{0};
}  // namespace

void FailAllocationNumber(int count) { allocationsUntilFailure = count; }

bool AllocationMustFail() {
  int left = allocationsUntilFailure.load();
  while (left > 0 && !allocationsUntilFailure.compare_exchange_weak(left, left - 1)) {
  }
  return left == 1;
}

void NoteBlockObtained() { ++blocksInUse; }
void NoteBlockReleased() { --blocksInUse; }
long BlocksInUse() { return blocksInUse.load(); }

#else

void FailAllocationNumber(int) {}
bool AllocationMustFail() { return false; }
void NoteBlockObtained() {}
void NoteBlockReleased() {}
long BlocksInUse() { return 0; }

#endif
