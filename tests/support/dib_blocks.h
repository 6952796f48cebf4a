// Test helpers for DIB records: a fixture that frees whatever blocks a test
// obtained, and copies of a block's bytes for comparison.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "dib/dib_image.h"
#include "platform/fault_injection.h"

// The bytes of a global block as it stands (empty for a zero handle).
inline std::vector<uint8_t> BlockBytes(HGLOBAL block) {
  std::vector<uint8_t> bytes;
  if (block == nullptr) return bytes;
  bytes.resize(GlobalSize(block));
  const void *data = GlobalLock(block);
  if (data != nullptr && !bytes.empty()) std::memcpy(bytes.data(), data, bytes.size());
  GlobalUnlock(block);
  return bytes;
}

inline bool AllZero(const std::vector<uint8_t> &bytes) {
  for (uint8_t byte : bytes)
    if (byte != 0) return false;
  return true;
}

// True when no allocation was made since FailAllocationNumber(1): the pending
// failure is still there to refuse the next one.
inline bool NoAllocationSinceArmed() {
  HGLOBAL probe = GlobalAlloc(GMEM_MOVEABLE, 1);
  FailAllocationNumber(0);
  if (probe == nullptr) return true;
  GlobalFree(probe);
  return false;
}

class DibTest : public testing::Test {
 protected:
  void TearDown() override {
    FailAllocationNumber(0);
    FreeDib(&image);
  }
  DibImage image = {nullptr, nullptr, nullptr, nullptr, 0};
};
