// Filling a short run of equal bytes (a grid row's cell marks, a plane
// line's cell pairs) without a library call, whose start-up costs more than
// the few stores such a run needs.
#pragma once

#include <cstdint>
#include <cstring>

// `count` bytes of `value` at `target`: 8, 4, 2 or 1 at a time, the last
// store of a run overlapping the one before.
inline void FillBytes(uint8_t *target, uint8_t value, int32_t count) {
  const uint64_t word = value * uint64_t{0x0101010101010101};
  if (count >= 8) {
    for (int32_t i = 0; i < count - 8; i += 8) std::memcpy(target + i, &word, 8);
    std::memcpy(target + count - 8, &word, 8);
  } else if (count >= 4) {
    std::memcpy(target, &word, 4);
    std::memcpy(target + count - 4, &word, 4);
  } else if (count >= 2) {
    std::memcpy(target, &word, 2);
    std::memcpy(target + count - 2, &word, 2);
  } else if (count == 1) {
    *target = value;
  }
}
