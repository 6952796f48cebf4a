// The face's fixed answers: its version, its reasons and its colours.
#include "encoder/cell_encoder.h"
#include "trv/trv.h"

extern "C" const char *trv_version(void) { return TRV_VERSION_TEXT; }

extern "C" const char *trv_status_text(trv_status status) {
  switch (status) {
    case TRV_OK: return "ok";
    case TRV_TRUNCATED: return "the stream ends before the picture is complete";
    case TRV_NOT_A_PICTURE: return "not a Derez(4bit) picture (empty, or a first byte above 3)";
    case TRV_OUT_OF_MEMORY: return "out of memory";
    case TRV_BAD_ARGUMENT: return "bad argument";
  }
  return "unknown status";
}

extern "C" void trv_colour_rgb(int32_t colour, uint8_t rgb[3]) {
  if (rgb == nullptr) return;
  bool known = colour >= 0 && colour < TRV_COLOURS;
  DigitalColourRgb(known ? static_cast<uint8_t>(colour) : 0, rgb);
}
