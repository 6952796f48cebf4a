// The host's PictureDescription as bytes: a marker to see whether a call wrote
// the record at all, and the exact bytes of a description. Shared by the
// native tests and the Windows test host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plugin/plugin_api.h"

constexpr uint8_t UnwrittenByte = 0xA5;

inline void FillWithMarker(PictureDescription *description) {
  std::memset(description, UnwrittenByte, sizeof *description);
}

inline bool IsUntouched(const PictureDescription &description) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&description);
  for (size_t i = 0; i < sizeof description; ++i)
    if (bytes[i] != UnwrittenByte) return false;
  return true;
}

// The record byte for byte, as the host reads it, for a picture of `height`
// lines: 640 wide, densities 2 x 1 for 200 lines and 1 x 1 for 400, depth 4,
// a null handle; the padding that 64-bit hosts leave before the handle
// keeps the marker.
inline bool IsDescription(const PictureDescription &description, int32_t height) {
  constexpr size_t PaddingOffset = 22;
  constexpr size_t HandleOffset = offsetof(PictureDescription, extraInfoHandle);
  uint8_t expected[sizeof(PictureDescription)] = {0};
  expected[8] = 0x80;  // width 640
  expected[9] = 0x02;
  expected[12] = static_cast<uint8_t>(height);
  expected[13] = static_cast<uint8_t>(height >> 8);
  expected[16] = height == 200 ? 2 : 1;  // horizontal density
  expected[18] = 1;
  expected[20] = 4;
  std::memset(expected + PaddingOffset, UnwrittenByte, HandleOffset - PaddingOffset);
  return std::memcmp(&description, expected, sizeof expected) == 0;
}
