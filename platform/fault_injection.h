// Allocation failure on demand, for tests. Only builds with IFTRV_TEST_HOOKS
// carry the counter; in every other build no allocation is ever refused here.
#pragma once

// Makes the allocation numbered `count` (1 = the next one) fail, counting
// global blocks and work memory alike; 0 switches failures off.
void FailAllocationNumber(int count);

// Counts one allocation; true when it is the one that must fail.
bool AllocationMustFail();
