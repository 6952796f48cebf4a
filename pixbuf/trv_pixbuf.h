// A whole Derez(4bit) stream decoded into an RGB pixbuf, for the loader
// module and the thumbnailer.
#pragma once

#include <cstddef>
#include <cstdint>

// Declared here rather than by including glib before our platform layer,
// whose TRUE and FALSE would then clash with glib's.
typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GError GError;

enum : uint32_t {
  // Far beyond any real picture (a whole screen of 6-byte fill patterns is
  // 96,000 bytes); bounds the memory that a mislabelled file can take.
  MaximumStreamBytes = 16u << 20,
};

// The picture of the `length` bytes at `bytes`, 640 x 200 or 640 x 400, with
// its resolution in the "x-dpi" and "y-dpi" options (a 200-line picture's
// pixels are twice as tall as wide); or null with `error` set
// (GDK_PIXBUF_ERROR_CORRUPT_IMAGE for a broken or truncated stream).
GdkPixbuf *DecodeTrvPixbuf(const uint8_t *bytes, size_t length, GError **error);

// Sets `error` to say that a file is larger than any picture.
void SetTooLargeError(GError **error);
