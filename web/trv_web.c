/* What the script face (trv_face.js) needs beyond trv.h: the picture record's
   size and fields through functions, so that the script never depends on the
   record's layout, and the 64-bit stream size as a double, which a JavaScript
   number holds exactly for any file a browser can read. */
#include <stddef.h>
#include <stdint.h>

#include "trv/trv.h"

size_t trv_web_picture_size(void) { return sizeof(trv_picture); }

int32_t trv_web_width(const trv_picture *picture) { return picture->width; }

int32_t trv_web_lines(const trv_picture *picture) { return picture->lines; }

int32_t trv_web_line_scale(const trv_picture *picture) { return picture->line_scale; }

double trv_web_stream_bytes(const trv_picture *picture) { return (double)picture->stream_bytes; }

const uint8_t *trv_web_pixels(const trv_picture *picture) { return picture->pixels; }
