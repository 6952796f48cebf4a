// The face's fixed answers: its version, its reasons and its colours.
#include <cinttypes>
#include <cstdio>

#include "decoder/cell_stream_format.h"
#include "trv/trv.h"

namespace {

// The longest count with a comma between each three digits (18,446,744,073,709,551,615) and its 0.
constexpr size_t GroupedCountBytes = 27;

// Puts a comma wherever a multiple of three digits is still to come, except before the first
// digit: in 1234 three remain at index 1, giving "1,234", while 123 stays as it is.
void FormatGroupedCount(uint64_t value, char text[GroupedCountBytes]) {
  char digits[GroupedCountBytes];
  int count = std::snprintf(digits, sizeof digits, "%" PRIu64, value);
  int out = 0;
  for (int at = 0; at < count; ++at) {
    if (at > 0 && (count - at) % 3 == 0) text[out++] = ',';
    text[out++] = digits[at];
  }
  text[out] = 0;
}

}  // namespace

extern "C" const char *trv_version(void) { return TRV_VERSION_TEXT; }

// An int, not the enum: a caller may pass any integer, and a value outside
// the enum must be answered, not be undefined.
extern "C" const char *trv_status_text(int status) {
  switch (status) {
    case TRV_OK: return "ok";
    case TRV_TRUNCATED: return "the stream ends before the picture is complete";
    case TRV_NOT_A_PICTURE: return "not a Derez(4bit) picture (empty, or a first byte above 3)";
    case TRV_OUT_OF_MEMORY: return "out of memory";
    case TRV_BAD_ARGUMENT: return "bad argument";
  }
  // Reached by any integer without a case above, so the answer is never null.
  return "unknown status";
}

extern "C" size_t trv_reason(int status, const void *data, size_t size, char *text, size_t capacity) {
  // With a capacity of 0 snprintf accepts a null buffer and still returns the length, so a caller
  // can measure first.
  if (text == nullptr) capacity = 0;
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  int length;
  // Tested before anything else, so that an oversized input gets this answer whatever the status
  // and without a look at `data`.
  if (size > TRV_MAX_INPUT_BYTES) {
    length = std::snprintf(text, capacity, "it is larger than %d MiB, far more than a Derez(4bit) picture takes",
                           static_cast<int>(TRV_MAX_INPUT_BYTES >> 20));
  } else if (status == TRV_NOT_A_PICTURE && size == 0) {
    length = std::snprintf(text, capacity, "it is empty");
  } else if (status == TRV_NOT_A_PICTURE && bytes != nullptr && !IsPictureFirstByte(bytes[0])) {
    length = std::snprintf(text, capacity, "its first byte is %d, and a Derez(4bit) picture starts with 0 to %d",
                           bytes[0], int{HighestFirstByte});
  } else if (status == TRV_TRUNCATED) {
    char count[GroupedCountBytes];
    FormatGroupedCount(size, count);
    length = std::snprintf(text, capacity,
                           "it is cut short: its stream stops after %s byte%s, before the picture is complete", count,
                           size == 1 ? "" : "s");
  } else {
    // Also takes TRV_NOT_A_PICTURE when `data` is null or the first byte is in range, since
    // neither sentence above would then hold.
    length = std::snprintf(text, capacity, "%s", trv_status_text(status));
  }
  // The length of the whole sentence, even when it was cut: a result of `capacity` or more means
  // the text did not fit.
  return static_cast<size_t>(length);
}

static_assert(int{TRV_COLOURS} == int{DigitalColourCount}, "the face's colours are the format's");
static_assert(int{TRV_MAX_FIRST_BYTE} == int{HighestFirstByte}, "the face's first-byte rule is the format's");

extern "C" size_t trv_max_input_bytes(void) { return TRV_MAX_INPUT_BYTES; }

extern "C" void trv_colour_rgb(int32_t colour, uint8_t rgb[3]) {
  if (rgb == nullptr) return;
  // The range is checked before the narrowing to a byte, which would otherwise turn 257 into
  // colour 1 instead of black.
  bool known = colour >= 0 && colour < TRV_COLOURS;
  DigitalRgb value = DigitalColour(known ? static_cast<uint8_t>(colour) : 0);
  rgb[0] = value.red;
  rgb[1] = value.green;
  rgb[2] = value.blue;
}
