// A whole Derez(4bit) stream decoded into an RGB pixbuf, for the loader
// module and the thumbnailer.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>

#include "trv/trv.h"

enum : uint32_t {
  MaximumStreamBytes = uint32_t{TRV_MAX_INPUT_BYTES},
};

// The picture of the `length` bytes at `bytes` as 640 x 400 pixels: a
// 200-line picture's pixels are twice as tall as wide, so each of its lines
// is given twice and every pixel handed out is square. The options say what
// the file holds: "x-trv-lines" (200 or 400) and "x-trv-line-scale" (2 or 1),
// with "x-dpi" and "y-dpi" both 72. Null with `error` set when the stream is
// not a whole picture (GDK_PIXBUF_ERROR_CORRUPT_IMAGE).
GdkPixbuf *DecodeTrvPixbuf(const uint8_t *bytes, size_t length, GError **error);

// Sets `error` to say that a file is larger than any picture.
void SetTooLargeError(GError **error);
