// Heap memory for the decoder's work buffers, on every platform: the same
// for the plug-in and the library face, and counted by the failure hook of
// test builds like the global blocks.
#pragma once

#include <cstddef>

// Zero-filled; null on failure.
void *AllocateWorkMemory(size_t bytes);
// Not cleared, for tables whose every entry is written before it is read:
// a page that is never used is then never touched (a heap that gives large
// blocks fresh pages each time makes each touched page cost a fault). Null
// on failure.
void *AllocateUnclearedWorkMemory(size_t bytes);
void FreeWorkMemory(void *memory);
