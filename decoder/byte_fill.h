// Filling a short run of equal values (a grid row's painter numbers, a plane
// line's cell pairs) without a library call, whose start-up costs more than
// the few stores such a run needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// `bytes` bytes (at least sizeof(Word)) from `target` on, `word` a store,
// the last store overlapping the one before.
template <typename Word>
inline void StoreWords(uint8_t *target, Word word, ptrdiff_t bytes) {
  for (ptrdiff_t i = 0; i + static_cast<ptrdiff_t>(sizeof word) < bytes; i += sizeof word)
    std::memcpy(target + i, &word, sizeof word);
  std::memcpy(target + bytes - sizeof word, &word, sizeof word);
}

// `count` values at `target`, 8, 4 or 2 bytes a store (or the one value
// alone).
template <typename Value>
inline void FillRun(Value *target, Value value, int32_t count) {
  constexpr int32_t Size = sizeof(Value);
  const uint64_t word = value * (UINT64_MAX / ((uint64_t{1} << (8 * Size)) - 1));  // value in every slot
  uint8_t *bytes = reinterpret_cast<uint8_t *>(target);
  if (count * Size >= 8) {
    StoreWords(bytes, word, count * Size);
  } else if (count * Size >= 4) {
    StoreWords(bytes, static_cast<uint32_t>(word), count * Size);
  } else if (count * Size >= 2) {
    StoreWords(bytes, static_cast<uint16_t>(word), count * Size);
  } else if (count == 1) {
    *target = value;
  }
}

// A grid row's painter numbers.
inline void FillNumbers(uint16_t *target, uint16_t value, int32_t count) { FillRun(target, value, count); }
