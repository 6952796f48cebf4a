// The library's picture turned into a pixbuf: colour numbers looked up in a
// table of the eight colours, each stored line repeated `line_scale` times.
#include "trv_pixbuf.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "trv/trv.h"

namespace {

enum : int {
  RgbBytes = 3,          // bytes per pixel of an RGB pixbuf without alpha
  ColourNumbers = 256,   // every value a pixel byte can hold; only 0 to 7 are colours
  SquarePixelDpi = 72,   // the resolution handed out for the square pixels
};

struct ColourTable {
  guchar rgb[ColourNumbers][RgbBytes];
};

void BuildColourTable(ColourTable *table) {
  for (int colour = 0; colour < ColourNumbers; colour++) trv_colour_rgb(colour, table->rgb[colour]);
}

// The library's sentence for what the file holds, the one every front end gives.
void SetDecodeError(trv_status status, const uint8_t *bytes, size_t length, GError **error) {
  char reason[TRV_REASON_CAPACITY];
  trv_reason(status, bytes, length, reason, sizeof reason);
  GdkPixbufError code = status == TRV_OUT_OF_MEMORY ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
                        : status == TRV_TRUNCATED || status == TRV_NOT_A_PICTURE ? GDK_PIXBUF_ERROR_CORRUPT_IMAGE
                                                                                 : GDK_PIXBUF_ERROR_FAILED;
  g_set_error_literal(error, GDK_PIXBUF_ERROR, code, reason);
}

void SetNumberOption(GdkPixbuf *pixbuf, const char *key, int value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  gdk_pixbuf_set_option(pixbuf, key, text);
}

GdkPixbuf *ConvertPictureToPixbuf(const trv_picture *picture, GError **error) {
  int scale = picture->line_scale;
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, picture->width, picture->lines * scale);
  if (pixbuf == nullptr) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "Not enough memory for the Derez(4bit) picture");
    return nullptr;
  }
  ColourTable table;
  BuildColourTable(&table);
  guchar *pixels = gdk_pixbuf_get_pixels(pixbuf);
  size_t stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  size_t rowBytes = static_cast<size_t>(picture->width) * RgbBytes;
  for (int line = 0; line < picture->lines; line++) {
    const uint8_t *colours = picture->pixels + static_cast<size_t>(line) * TRV_WIDTH;
    guchar *first = pixels + static_cast<size_t>(line) * scale * stride;
    for (int x = 0; x < picture->width; x++) memcpy(first + x * RgbBytes, table.rgb[colours[x]], RgbBytes);
    for (int copy = 1; copy < scale; copy++) memcpy(first + copy * stride, first, rowBytes);
  }
  SetNumberOption(pixbuf, "x-trv-lines", picture->lines);
  SetNumberOption(pixbuf, "x-trv-line-scale", scale);
  SetNumberOption(pixbuf, "x-dpi", SquarePixelDpi);
  SetNumberOption(pixbuf, "y-dpi", SquarePixelDpi);
  return pixbuf;
}

}  // namespace

GdkPixbuf *DecodeTrvPixbuf(const uint8_t *bytes, size_t length, GError **error) {
  // Over 250 KB: on the heap, not on a loader thread's stack.
  std::unique_ptr<trv_picture> picture(new (std::nothrow) trv_picture);
  if (picture == nullptr) {
    SetDecodeError(TRV_OUT_OF_MEMORY, bytes, length, error);
    return nullptr;
  }
  // An empty GByteArray may have no storage at all; the library wants a
  // real address even for no bytes.
  static const uint8_t NoBytes = 0;
  trv_status status = trv_decode(length != 0 ? bytes : &NoBytes, length, picture.get());
  if (status != TRV_OK) {
    SetDecodeError(status, bytes, length, error);
    return nullptr;
  }
  return ConvertPictureToPixbuf(picture.get(), error);
}

void SetTooLargeError(GError **error) {
  SetDecodeError(TRV_NOT_A_PICTURE, nullptr, size_t{MaximumStreamBytes} + 1, error);
}
