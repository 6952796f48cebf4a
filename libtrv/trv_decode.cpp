// trv_decode: the decoder's planes spread into one colour number per pixel,
// rows top-down.
#include <cstddef>
#include <cstring>

#include "decoder/decoder.h"
#include "decoder/plane_merge.h"
#include "trv/trv.h"

static_assert(int{TRV_WIDTH} == int{PictureWidth} && int{TRV_MAX_LINES} == int{TallPictureLines},
              "the face's geometry is the format's");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a spread word is stored lowest byte first");

namespace {

constexpr int32_t PixelsPerPlaneByte = 8;
constexpr int32_t ShortLineScale = 2;  // 200-line pixels are twice as tall as wide

// Entry v of table k holds the 8 pixels of plane byte v in the plane of
// weight 2^k: byte i (lowest first) is 2^k when pixel i's bit is set. The
// three planes' entries OR-ed are the 8 pixels' colour numbers. The targets
// without vector merges (PlaneMergeIsVectorized) use them.
struct SpreadTables {
  uint64_t byPlane[PlaneCount][256];
};

constexpr SpreadTables MakeSpreadTables() {
  SpreadTables tables{};
  for (int32_t plane = 0; plane < PlaneCount; ++plane)
    for (int32_t value = 0; value < 256; ++value)
      for (int32_t pixel = 0; pixel < PixelsPerPlaneByte; ++pixel)
        if (value & (0x80 >> pixel)) tables.byPlane[plane][value] |= uint64_t{1u << plane} << (8 * pixel);
  return tables;
}

constexpr SpreadTables Spread = MakeSpreadTables();

// One line's colour numbers: merged into the DIB's pixel pairs in vector
// code, then each byte's two nibbles set apart, or looked up 8 pixels at a
// time.
void SpreadLine(const PlaneLines &lines, uint8_t *pixels) {
  if constexpr (PlaneMergeIsVectorized) {
    uint8_t pairs[MergedLineBytes];
    MergePlaneLine<false>(lines, pairs);
    for (int32_t i = 0; i < MergedLineBytes; ++i) {
      pixels[2 * i] = pairs[i] >> 4;
      pixels[2 * i + 1] = pairs[i] & 0x0F;
    }
  } else {
    const PlaneLines own = lines;
    for (int32_t i = 0; i < PlaneLineBytes; ++i) {
      uint64_t word = Spread.byPlane[0][own.weight1[i]] | Spread.byPlane[1][own.weight2[i]] |
                      Spread.byPlane[2][own.weight4[i]];
      std::memcpy(pixels + i * PixelsPerPlaneByte, &word, sizeof word);
    }
  }
}

void SpreadPlanes(const DecodedPlanes *decoded, uint8_t *pixels) {
  const int32_t lines = decoded->lines;
  for (int32_t line = 0; line < lines; ++line) {
    int32_t offset = line * PlaneLineBytes;
    PlaneLines planeLines = {decoded->planes[0]->bytes + offset, decoded->planes[1]->bytes + offset,
                             decoded->planes[2]->bytes + offset, nullptr};
    SpreadLine(planeLines, pixels + line * PictureWidth);
  }
  std::memset(pixels + lines * PictureWidth, 0, static_cast<size_t>(TallPictureLines - lines) * PictureWidth);
}

trv_status FaceStatus(DecodeResult result) {
  switch (result) {
    case DecodeDone: return TRV_OK;
    case DecodeTruncated: return TRV_TRUNCATED;
    case DecodeOutOfMemory: return TRV_OUT_OF_MEMORY;
  }
  __builtin_unreachable();
}

}  // namespace

extern "C" trv_status trv_decode(const void *data, size_t size, trv_picture *picture) {
  if (data == nullptr || picture == nullptr) return TRV_BAD_ARGUMENT;
  std::memset(picture, 0, offsetof(trv_picture, pixels));
  const uint8_t *start = static_cast<const uint8_t *>(data);
  if (size == 0 || !IsPictureFirstByte(start[0])) return TRV_NOT_A_PICTURE;

  DecodedPlanes decoded;
  trv_status status = FaceStatus(DecodeCellStream(BoundedReader(start, size), {nullptr, nullptr}, &decoded));
  if (status == TRV_OK) {
    SpreadPlanes(&decoded, picture->pixels);
    picture->width = PictureWidth;
    picture->lines = decoded.lines;
    picture->line_scale = decoded.lines == ShortPictureLines ? ShortLineScale : 1;
    picture->stream_bytes = decoded.bytesRead;
  }
  FreeDecodedPlanes(&decoded);
  return status;
}
