// Heap memory for the decoder's work buffers, on every platform: the same
// for the plug-in and the library face, and counted by the failure hook of
// test builds like the global blocks.
#pragma once

#include <cstddef>

// Zero-filled; null on failure.
void *AllocateWorkMemory(size_t bytes);
void FreeWorkMemory(void *memory);
