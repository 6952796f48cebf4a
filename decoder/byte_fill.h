// Filling a short run of equal values (a grid row's cell marks or recorded
// ids, a plane line's cell pairs) without a library call, whose start-up
// costs more than the few stores such a run needs.
#pragma once

#include <cstdint>
#include <cstring>

// `count` values at `target`, 8, 4 or 2 bytes a store (or the one value
// alone), the last store of a run overlapping the one before.
template <typename Value>
inline void FillRun(Value *target, Value value, int32_t count) {
  constexpr int32_t Size = sizeof(Value);
  const uint64_t word = value * (UINT64_MAX / ((uint64_t{1} << (8 * Size)) - 1));  // value in every slot
  if (count * Size >= 8) {
    for (int32_t i = 0; i < count - 8 / Size; i += 8 / Size) std::memcpy(target + i, &word, 8);
    std::memcpy(target + count - 8 / Size, &word, 8);
  } else if (count * Size >= 4) {
    std::memcpy(target, &word, 4);
    std::memcpy(target + count - 4 / Size, &word, 4);
  } else if (count * Size >= 2) {
    std::memcpy(target, &word, 2);
    std::memcpy(target + count - 2 / Size, &word, 2);
  } else if (count == 1) {
    *target = value;
  }
}

// A grid row's cell marks, a plane line's cell pairs.
inline void FillBytes(uint8_t *target, uint8_t value, int32_t count) { FillRun(target, value, count); }

// A grid row's recorded ids.
inline void FillIds(uint16_t *target, uint16_t value, int32_t count) { FillRun(target, value, count); }
