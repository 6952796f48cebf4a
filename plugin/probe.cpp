#include "plugin/probe.h"

#include "platform/platform.h"

namespace {
constexpr int EndingLength = 4;  // ".trv" and ".tr4"
}

int32_t ProbeHeader(const char *fileName, const uint8_t *head) {
  if (!IsPictureFirstByte(head[0])) return 0;
  int length = lstrlenA(fileName);
  if (length < EndingLength) return 0;
  const char *ending = fileName + (length - EndingLength);
  if (lstrcmpiA(ending, ".trv") == 0 || lstrcmpiA(ending, ".tr4") == 0) return -1;
  return 0;
}

int32_t DescribePicture(const uint8_t *head, PictureDescription *description) {
  uint8_t first = head[0];
  if (!IsPictureFirstByte(first)) return StatusBrokenData;
  bool shortPicture = FirstByteLines(first) == ShortPictureLines;
  description->left = 0;
  description->top = 0;
  description->width = PictureWidth;
  description->height = FirstByteLines(first);
  // A 200-line picture's pixels are twice as tall as wide.
  description->horizontalDensity = shortPicture ? 2 : 1;
  description->verticalDensity = 1;
  description->colourDepth = 4;
  description->extraInfoHandle = 0;
  return StatusOk;
}
