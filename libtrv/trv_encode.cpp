// trv_encode: the lossless encoder behind the C face.
#include <cstring>
#include <new>

#include "encoder/cell_encoder.h"
#include "trv/trv.h"

extern "C" trv_status trv_encode(const uint8_t *pixels, int32_t lines, void *out, size_t capacity,
                                 size_t *written) {
  if (pixels == nullptr || written == nullptr) return TRV_BAD_ARGUMENT;
  *written = 0;
  if (lines != ShortPictureLines && lines != TallPictureLines) return TRV_BAD_ARGUMENT;
  try {
    IndexedPicture picture = {lines, pixels, static_cast<size_t>(lines) * PictureWidth};
    std::vector<uint8_t> stream;
    if (!EncodeCellStream(&picture, &stream, nullptr)) return TRV_BAD_ARGUMENT;  // a colour above 7
    // The size is reported even when the buffer is too small, so that the
    // caller learns what to allocate.
    *written = stream.size();
    if (out == nullptr) return TRV_OK;
    if (capacity < stream.size()) return TRV_BAD_ARGUMENT;
    std::memcpy(out, stream.data(), stream.size());
    return TRV_OK;
  } catch (const std::bad_alloc &) {
    *written = 0;
    return TRV_OUT_OF_MEMORY;
  }
}
