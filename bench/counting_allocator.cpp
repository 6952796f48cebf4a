// Stands in for the C library's allocation functions in the benchmark binary
// (the shared libraries' calls arrive here too) and passes each call on to
// glibc's own implementation, counting it while the log is switched on.
#include "bench/counting_allocator.h"

#include <cerrno>

extern "C" {
void *__libc_malloc(size_t bytes);
void *__libc_calloc(size_t count, size_t bytes);
void *__libc_realloc(void *memory, size_t bytes);
void *__libc_memalign(size_t alignment, size_t bytes);
void __libc_free(void *memory);
}

namespace {

// The one piece of process state of the benchmark: allocation functions have
// no context argument to carry it.
struct CountingState {
  bool counting;
  AllocationLog log;
};
CountingState State;

void CountAllocation(size_t bytes) {
  if (!State.counting) return;
  if (State.log.allocations < AllocationLogSize) State.log.sizes[State.log.allocations] = bytes;
  ++State.log.allocations;
}

}  // namespace

void StartCountingAllocations() {
  State.log = AllocationLog{};
  State.counting = true;
}

AllocationLog StopCountingAllocations() {
  State.counting = false;
  return State.log;
}

extern "C" {

void *malloc(size_t bytes) {
  CountAllocation(bytes);
  return __libc_malloc(bytes);
}

void *calloc(size_t count, size_t bytes) {
  CountAllocation(count * bytes);
  return __libc_calloc(count, bytes);
}

void *realloc(void *memory, size_t bytes) {
  CountAllocation(bytes);
  return __libc_realloc(memory, bytes);
}

void *memalign(size_t alignment, size_t bytes) {
  CountAllocation(bytes);
  return __libc_memalign(alignment, bytes);
}

void *aligned_alloc(size_t alignment, size_t bytes) {
  CountAllocation(bytes);
  return __libc_memalign(alignment, bytes);
}

int posix_memalign(void **memory, size_t alignment, size_t bytes) {
  CountAllocation(bytes);
  void *block = __libc_memalign(alignment, bytes);
  if (block == nullptr) return ENOMEM;
  *memory = block;
  return 0;
}

void free(void *memory) {
  if (State.counting && memory != nullptr) ++State.log.frees;
  __libc_free(memory);
}

}  // extern "C"
