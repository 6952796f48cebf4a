// Counts the heap allocations of the benchmark process while switched on, so
// that the benchmark can show what one picture request allocates.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int32_t {
  AllocationLogSize = 16,  // more than a request may make; the rest are counted, not listed
};

struct AllocationLog {
  int32_t allocations;
  int32_t frees;
  size_t sizes[AllocationLogSize];  // the first requests' byte counts, in order
};

void StartCountingAllocations();
// Switches counting off and returns what happened since the start.
AllocationLog StopCountingAllocations();
