// trv_decode: the plug-in's interpreter and painter, with an output step that
// spreads the three planes into one colour number per pixel, rows top-down.
#include <cstddef>
#include <cstring>

#include "decoder/decode_context.h"
#include "trv/trv.h"

static_assert(int{TRV_WIDTH} == int{PictureWidth} && int{TRV_MAX_LINES} == int{TallPictureLines},
              "the face's geometry is the format's");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a spread word is stored lowest byte first");

namespace {

constexpr int32_t PixelsPerPlaneByte = 8;
constexpr int32_t ShortLineScale = 2;  // 200-line pixels are twice as tall as wide

// Entry v of table k holds the 8 pixels of plane byte v in the plane of
// weight 2^k: byte i (lowest first) is 2^k when pixel i's bit is set. The
// three planes' entries OR-ed are the 8 pixels' colour numbers.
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

void SpreadPlanes(const DecodeContext *context, int32_t lines, uint8_t *pixels) {
  const uint8_t *blue = context->planes[0]->bytes;
  const uint8_t *red = context->planes[1]->bytes;
  const uint8_t *green = context->planes[2]->bytes;
  int32_t planeBytes = lines * PlaneLineBytes;
  for (int32_t i = 0; i < planeBytes; ++i) {
    uint64_t word = Spread.byPlane[0][blue[i]] | Spread.byPlane[1][red[i]] | Spread.byPlane[2][green[i]];
    std::memcpy(pixels + i * PixelsPerPlaneByte, &word, sizeof word);
  }
  std::memset(pixels + lines * PictureWidth, 0, static_cast<size_t>(TallPictureLines - lines) * PictureWidth);
}

trv_status FaceStatus(int32_t decoderStatus) {
  switch (decoderStatus) {
    case StatusOk: return TRV_OK;
    case StatusBrokenData: return TRV_TRUNCATED;
    default: return TRV_OUT_OF_MEMORY;
  }
}

}  // namespace

extern "C" trv_status trv_decode(const void *data, size_t size, trv_picture *picture) {
  if (data == nullptr || picture == nullptr) return TRV_BAD_ARGUMENT;
  std::memset(picture, 0, offsetof(trv_picture, pixels));
  const uint8_t *start = static_cast<const uint8_t *>(data);
  if (size == 0 || !IsPictureFirstByte(start[0])) return TRV_NOT_A_PICTURE;

  DecodeContext context;
  context.notifier = nullptr;
  context.userData = 0;
  trv_status status = FaceStatus(DecodePlanes(&context, BoundedReader(start, size)));
  if (status == TRV_OK) {
    int32_t lines = DecodedPictureLines(&context);
    SpreadPlanes(&context, lines, picture->pixels);
    picture->width = PictureWidth;
    picture->lines = lines;
    picture->line_scale = lines == ShortPictureLines ? ShortLineScale : 1;
    picture->stream_bytes = static_cast<uint64_t>(context.cursor.next - start);
  }
  FreePlanes(&context);
  return status;
}
