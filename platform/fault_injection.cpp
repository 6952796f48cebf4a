#include "platform/fault_injection.h"

#ifdef IFTRV_TEST_HOOKS

#include <atomic>

namespace {
// The one piece of process-wide state, and only in test builds: the failure
// stands in for the system running out of memory, which is process-wide too.
std::atomic<int> allocationsUntilFailure{0};
}  // namespace

void FailAllocationNumber(int count) { allocationsUntilFailure = count; }

bool AllocationMustFail() {
  int left = allocationsUntilFailure.load();
  while (left > 0 && !allocationsUntilFailure.compare_exchange_weak(left, left - 1)) {
  }
  return left == 1;
}

#else

void FailAllocationNumber(int) {}
bool AllocationMustFail() { return false; }

#endif
