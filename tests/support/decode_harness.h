// What tests of picture decoding watch besides the picture: the progress
// calls a host receives, and whether a call leaves heap memory behind.
#pragma once

#include <malloc.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/plugin_api.h"

struct ProgressCall {
  int32_t progress;
  int32_t total;
  intptr_t userData;
};

struct ProgressLog {
  std::vector<ProgressCall> calls;
};

// A host's notifier; userData is the address of a ProgressLog. It asks to stop
// every time, which the plug-in must ignore.
inline int32_t IFTRV_CALL RecordProgress(int32_t progress, int32_t total, intptr_t userData) {
  reinterpret_cast<ProgressLog *>(userData)->calls.push_back({progress, total, userData});
  return 1;
}

inline std::vector<int32_t> ProgressValues(const ProgressLog &log) {
  std::vector<int32_t> values;
  for (const ProgressCall &call : log.calls) values.push_back(call.progress);
  return values;
}

// 0, 5 after the groups, 6 + row / 5 after each fill row, 30 at the end.
inline std::vector<int32_t> FullProgressSchedule() {
  std::vector<int32_t> values = {0, 5};
  for (int row = 0; row < 100; ++row) values.push_back(6 + row / 5);
  values.push_back(30);
  return values;
}

// Every notification of a whole decode, each with the total 30 and the
// host's userData.
inline void ExpectFullProgress(const ProgressLog &log, intptr_t userData) {
  EXPECT_EQ(ProgressValues(log), FullProgressSchedule());
  for (const ProgressCall &call : log.calls) {
    EXPECT_EQ(call.total, 30);
    EXPECT_EQ(call.userData, userData);
  }
}

inline size_t HeapBytesInUse() { return mallinfo2().uordblks; }

// Runs `call` until the allocator's caches have mostly settled, then in
// spells of many calls each: true unless the heap in use grew in every spell.
// A call that keeps even a small block grows it in every spell (the caches
// park at most seven freed blocks of a size, counted as in use, so they hide
// no more than a few calls' worth). The allocator moving free blocks into
// those caches, as it may do once whatever earlier tests left in its bins,
// grows it too, but in one spell, not in all.
template <typename Call>
bool LeavesNoHeapBehind(Call call) {
  constexpr int SettlingCalls = 10;
  constexpr int Spells = 3;
  constexpr int CallsPerSpell = 16;
  for (int i = 0; i < SettlingCalls; ++i) call();
  for (int spell = 0; spell < Spells; ++spell) {
    size_t before = HeapBytesInUse();
    for (int i = 0; i < CallsPerSpell; ++i) call();
    if (HeapBytesInUse() <= before) return true;
  }
  return false;
}
