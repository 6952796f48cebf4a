#include <cstdlib>

#include "platform/fault_injection.h"
#include "platform/platform.h"

void *AllocateWorkMemory(size_t bytes) {
  if (AllocationMustFail()) return nullptr;
  return std::calloc(1, bytes);
}

void FreeWorkMemory(void *memory) { std::free(memory); }
