/*
 * Judges a picture from its first byte and, for the probe alone, from the last four characters of
 * its name. Both ProbeHeader overloads run the same template, in which overload resolution picks
 * the 8-bit or the UTF-16 string calls. DescribePicture needs no name: the first byte alone
 * settles the height and the pixel shape.
 */
#include "plugin/probe.h"

#include "platform/platform.h"

namespace {

constexpr int EndingLength = 4;
constexpr const char *PictureEndings[] = {".trv", ".tr4"};

int TextLength(const char *text) { return lstrlenA(text); }
bool SameIgnoringCase(const char *first, const char *second) { return lstrcmpiA(first, second) == 0; }
#ifdef _WIN64
int TextLength(const wchar_t *text) { return lstrlenW(text); }
bool SameIgnoringCase(const wchar_t *first, const wchar_t *second) { return lstrcmpiW(first, second) == 0; }
#endif

template <typename Char>
int32_t ProbeName(const Char *fileName, const uint8_t *head) {
  if (!IsPictureFirstByte(head[0])) return 0;
  int length = TextLength(fileName);
  // A shorter name would put `ending` before the string's start; "a.trv" has length 5, so its
  // ending starts at index 1.
  if (length < EndingLength) return 0;
  const Char *ending = fileName + (length - EndingLength);
  for (const char *pictureEnding : PictureEndings) {
    Char wanted[EndingLength + 1];
    // The bound is inclusive so that the terminating zero is copied too; the comparison relies on
    // it.
    for (int i = 0; i <= EndingLength; ++i) wanted[i] = static_cast<Char>(pictureEnding[i]);
    if (SameIgnoringCase(ending, wanted)) return -1;
  }
  return 0;
}

}  // namespace

int32_t ProbeHeader(const char *fileName, const uint8_t *head) { return ProbeName(fileName, head); }
#ifdef _WIN64
int32_t ProbeHeader(const wchar_t *fileName, const uint8_t *head) { return ProbeName(fileName, head); }
#endif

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
