// The cell stream decoded the plain way, as the yardstick of the benchmark:
// one PaintCell of byte-wise read-modify-writes per cell, a pattern decoded per
// cell, a per-pixel plane conversion. Same record, same DIB, byte for byte, as
// the plug-in's DecodePicture; only slower.
#pragma once

#include <cstdint>

#include "decoder/decode_context.h"
#include "dib/dib_image.h"

namespace reference {

// As ::DecodePicture: StatusOk, StatusBrokenData when the stream ends early,
// StatusInternalError when memory runs out.
int32_t DecodePicture(DecodeContext *context, StreamReader stream, DibImage *image);

void PaintCell(DecodeContext *context, int32_t column, int32_t row);

}  // namespace reference
