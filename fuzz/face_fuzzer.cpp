// Fuzz target of the library face: arbitrary bytes through trv_decode, and
// two colour pictures drawn from the same bytes, of 200 and 400 lines,
// through trv_encode and back through trv_decode. Whatever the bytes, the
// answers must keep to trv.h; any breach aborts, so that the fuzzer (or the
// replay of its corpus) notices.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "trv/trv.h"

namespace {

constexpr int32_t ShortLines = 200;
constexpr int32_t TallLines = 400;
constexpr size_t ShapeBytes = 6;   // one shape of a drawn picture: kind and colour, then its corners
constexpr uint8_t NoiseFlag = 0x08;  // in a shape's first byte: random colours instead of one

[[noreturn]] void Violated(const char *what) {
  std::fprintf(stderr, "face_fuzzer: %s\n", what);
  std::abort();
}

void Require(bool holds, const char *what) {
  if (!holds) Violated(what);
}

// The record as trv.h describes it for a decoded picture.
void CheckPicture(const trv_picture *picture, size_t size) {
  Require(picture->width == TRV_WIDTH, "width is not 640");
  Require(picture->lines == ShortLines || picture->lines == TallLines, "lines are neither 200 nor 400");
  Require(picture->line_scale == (picture->lines == ShortLines ? 2 : 1), "line scale disagrees with the lines");
  Require(picture->reserved == 0, "reserved is not 0");
  Require(picture->stream_bytes > 0 && picture->stream_bytes <= size, "stream_bytes lies outside the input");
  size_t shown = static_cast<size_t>(TRV_WIDTH) * picture->lines;
  for (size_t i = 0; i < sizeof picture->pixels; ++i)
    Require(i < shown ? picture->pixels[i] < TRV_COLOURS : picture->pixels[i] == 0,
            "a colour above 7, or a pixel below the picture that is not 0");
}

// trv_decode of any bytes, and of exactly the stream it says it took, in a
// buffer of that size so that the sanitizers see any read past its end.
void CheckDecode(const uint8_t *data, size_t size) {
  auto picture = std::make_unique<trv_picture>();
  trv_status status = trv_decode(data, size, picture.get());
  bool picturesFirstByte = size > 0 && data[0] <= TRV_MAX_FIRST_BYTE;
  if (picturesFirstByte)
    Require(status == TRV_OK || status == TRV_TRUNCATED, "a picture's first byte, yet neither decoded nor cut");
  else
    Require(status == TRV_NOT_A_PICTURE, "no picture's first byte, yet not refused");
  if (status != TRV_OK) return;
  CheckPicture(picture.get(), size);

  std::vector<uint8_t> exact(data, data + picture->stream_bytes);
  auto again = std::make_unique<trv_picture>();
  Require(trv_decode(exact.data(), exact.size(), again.get()) == TRV_OK, "the stream alone does not decode");
  Require(std::memcmp(picture.get(), again.get(), sizeof(trv_picture)) == 0,
          "the stream alone decodes to another picture");
  if (exact.size() > 1)
    Require(trv_decode(exact.data(), exact.size() - 1, again.get()) == TRV_TRUNCATED,
            "the stream less its last byte is not truncated");
}

// A picture drawn from the bytes: a background colour, then rectangles of
// one colour or of random colours, six bytes each, as many as the bytes hold.
std::vector<uint8_t> DrawPicture(const uint8_t *data, size_t size, int32_t lines) {
  std::vector<uint8_t> pixels(static_cast<size_t>(TRV_WIDTH) * lines, size > 0 ? data[0] % TRV_COLOURS : 0);
  uint32_t noise = 1;
  for (size_t at = 1; at + ShapeBytes <= size; at += ShapeBytes) {
    const uint8_t *shape = data + at;
    int32_t left = shape[1] * TRV_WIDTH / 256;
    int32_t top = shape[2] * lines / 256;
    int32_t right = left + 1 + shape[3] * (TRV_WIDTH - left) / 256;
    int32_t bottom = top + 1 + shape[4] * (lines - top) / 256;
    noise = noise * 31 + shape[5];
    for (int32_t y = top; y < bottom; ++y) {
      for (int32_t x = left; x < right; ++x) {
        noise = noise * 1103515245u + 12345u;
        uint8_t colour = shape[0] & NoiseFlag ? static_cast<uint8_t>(noise >> 16) : shape[0];
        pixels[static_cast<size_t>(y) * TRV_WIDTH + x] = colour % TRV_COLOURS;
      }
    }
  }
  return pixels;
}

// trv_encode's stream decodes to the picture it was given, and is exactly
// what trv_decode takes.
void CheckRoundTrip(const uint8_t *data, size_t size, int32_t lines) {
  std::vector<uint8_t> pixels = DrawPicture(data, size, lines);
  size_t needed = 0;
  Require(trv_encode(pixels.data(), lines, nullptr, 0, &needed) == TRV_OK && needed > 0,
          "trv_encode refuses a picture of colours 0 to 7");
  std::vector<uint8_t> stream(needed);
  size_t written = 0;
  Require(trv_encode(pixels.data(), lines, stream.data(), stream.size(), &written) == TRV_OK && written == needed,
          "trv_encode writes other than the size it reported");
  auto picture = std::make_unique<trv_picture>();
  Require(trv_decode(stream.data(), stream.size(), picture.get()) == TRV_OK, "an encoded picture does not decode");
  CheckPicture(picture.get(), stream.size());
  Require(picture->lines == lines, "an encoded picture decodes to another height");
  Require(picture->stream_bytes == stream.size(), "an encoded stream holds bytes the decoder does not take");
  Require(std::memcmp(picture->pixels, pixels.data(), pixels.size()) == 0,
          "an encoded picture decodes to other pixels");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CheckDecode(data, size);
  CheckRoundTrip(data, size, ShortLines);
  CheckRoundTrip(data, size, TallLines);
  return 0;
}
