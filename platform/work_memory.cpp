/*
 * Wraps calloc, malloc and free so that the failure hook can refuse an allocation and blocks are
 * counted when obtained and when freed.
 */
#include <cstdlib>

#include "platform/fault_injection.h"
#include "platform/work_memory.h"

void *AllocateWorkMemory(size_t bytes) {
  if (AllocationMustFail()) return nullptr;
  void *memory = std::calloc(1, bytes);
  if (memory != nullptr) NoteBlockObtained();
  return memory;
}

void *AllocateUnclearedWorkMemory(size_t bytes) {
  if (AllocationMustFail()) return nullptr;
  void *memory = std::malloc(bytes);
  if (memory != nullptr) NoteBlockObtained();
  return memory;
}

void FreeWorkMemory(void *memory) {
  // A null pointer was never counted as obtained.
  if (memory != nullptr) NoteBlockReleased();
  std::free(memory);
}
