// Allocation failure on demand and a count of blocks in use, for tests. Only
// builds with IFTRV_TEST_HOOKS carry the counters; in every other build no
// allocation is ever refused here and nothing is counted.
#pragma once

// Makes the allocation numbered `count` (1 = the next one) fail, counting
// global blocks and work memory alike; 0 switches failures off.
void FailAllocationNumber(int count);

// Counts one allocation; true when it is the one that must fail.
bool AllocationMustFail();

// Global blocks, work memory and views obtained and not yet given back, so
// that tests and the fuzz target can prove a call returns all it takes. Exact
// at any moment: only the platform's own allocation functions move it, never
// another thread's use of the heap.
void NoteBlockObtained();
void NoteBlockReleased();
long BlocksInUse();
