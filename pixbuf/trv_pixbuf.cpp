// Our decoder's DIB turned into a pixbuf: rows flipped to top-down, the
// 4-bit palette indices looked up two pixels at a time.
#include "pixbuf/trv_pixbuf.h"

#include <cstdio>
#include <cstring>

#include "decoder/decode_context.h"
#include "dib/dib_image.h"
#include "platform/platform.h"
#include "plugin/plugin_api.h"
#include "plugin/probe.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

enum : int32_t {
  DibDepth = 4,             // 4 bits per pixel, two pixels per byte
  DibPaletteEntries = 16,   // the colour table of a 4-bit DIB
  RgbBytes = 3,             // bytes per pixel of an RGB pixbuf without alpha
  PixelsPerDibByte = 2,
};

constexpr double InchesPerMetre = 0.0254;  // DIB resolutions are per metre, pixbuf ones per inch

// The two pixels of every DIB byte (left pixel in the high nibble) as RGB.
struct PixelPairTable {
  guchar rgb[256][PixelsPerDibByte * RgbBytes];
};

void SetCorrupt(GError **error, const char *message) {
  g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, message);
}

// The stream's first byte is its first group header; the probe takes 0 to 3.
bool CheckFirstByte(const uint8_t *bytes, size_t length, GError **error) {
  if (length == 0) {
    SetCorrupt(error, "The Derez(4bit) picture file is empty");
    return false;
  }
  if (bytes[0] > HighestFirstByte) {
    g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                "Not a Derez(4bit) picture: its first byte, 0x%02X, is not a group header (0 to 3)",
                bytes[0]);
    return false;
  }
  return true;
}

bool ReportDecodeStatus(int32_t status, size_t length, GError **error) {
  if (status == StatusOk) return true;
  if (status == StatusBrokenData) {
    g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                "The Derez(4bit) picture is truncated: its cell stream needs more than the file's %zu bytes", length);
  } else {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "Not enough memory to decode the Derez(4bit) picture");
  }
  return false;
}

// The decoder makes nothing else; a DIB of any other shape is refused rather
// than read beyond its blocks.
bool IsExpectedDib(const DibImage *image) {
  const BITMAPINFOHEADER *header = image->header;
  if (header == nullptr || image->bits == nullptr) return false;
  if (header->biSize != DibHeaderBytes || header->biWidth != PictureWidth || header->biBitCount != DibDepth) {
    return false;
  }
  if (header->biHeight != ShortPictureLines && header->biHeight != TallPictureLines) return false;
  size_t infoBytes = DibHeaderBytes + DibPaletteEntries * sizeof(RGBQUAD);
  size_t bitsBytes = static_cast<size_t>(image->rowStride) * static_cast<size_t>(header->biHeight);
  return image->rowStride >= PictureWidth / PixelsPerDibByte && GlobalSize(image->infoHandle) >= infoBytes &&
         GlobalSize(image->bitsHandle) >= bitsBytes;
}

void BuildPixelPairTable(const RGBQUAD *palette, PixelPairTable *table) {
  for (int byte = 0; byte < 256; byte++) {
    const RGBQUAD *pair[PixelsPerDibByte] = {&palette[byte >> 4], &palette[byte & 0x0F]};
    for (int pixel = 0; pixel < PixelsPerDibByte; pixel++) {
      guchar *rgb = &table->rgb[byte][pixel * RgbBytes];
      rgb[0] = pair[pixel]->rgbRed;
      rgb[1] = pair[pixel]->rgbGreen;
      rgb[2] = pair[pixel]->rgbBlue;
    }
  }
}

// 72 dpi from 2834 pixels per metre, 36 dpi from 1417.
void SetResolutionOption(GdkPixbuf *pixbuf, const char *key, int32_t pelsPerMetre) {
  char text[16];
  snprintf(text, sizeof text, "%d", static_cast<int>(pelsPerMetre * InchesPerMetre + 0.5));
  gdk_pixbuf_set_option(pixbuf, key, text);
}

// The DIB's rows are bottom-up: pixbuf line y is DIB row height - 1 - y.
GdkPixbuf *ConvertDibToPixbuf(const DibImage *image, GError **error) {
  const BITMAPINFOHEADER *header = image->header;
  int height = header->biHeight;
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, PictureWidth, height);
  if (pixbuf == nullptr) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "Not enough memory for the Derez(4bit) picture");
    return nullptr;
  }
  PixelPairTable table;
  BuildPixelPairTable(DibColourTable(image), &table);
  guchar *pixels = gdk_pixbuf_get_pixels(pixbuf);
  int pixbufStride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int line = 0; line < height; line++) {
    const uint8_t *row = image->bits + static_cast<size_t>(height - 1 - line) * image->rowStride;
    guchar *out = pixels + static_cast<size_t>(line) * pixbufStride;
    for (int column = 0; column < PictureWidth / PixelsPerDibByte; column++) {
      memcpy(out + column * PixelsPerDibByte * RgbBytes, table.rgb[row[column]], PixelsPerDibByte * RgbBytes);
    }
  }
  SetResolutionOption(pixbuf, "x-dpi", header->biXPelsPerMeter);
  SetResolutionOption(pixbuf, "y-dpi", header->biYPelsPerMeter);
  return pixbuf;
}

}  // namespace

GdkPixbuf *DecodeTrvPixbuf(const uint8_t *bytes, size_t length, GError **error) {
  if (!CheckFirstByte(bytes, length, error)) return nullptr;
  DibImage image = {nullptr, nullptr, nullptr, nullptr, 0};
  DecodeContext context;
  context.notifier = nullptr;
  context.userData = 0;
  int32_t status = DecodePicture(&context, BoundedReader(bytes, length), &image);
  GdkPixbuf *pixbuf = nullptr;
  if (ReportDecodeStatus(status, length, error)) {
    if (IsExpectedDib(&image)) {
      pixbuf = ConvertDibToPixbuf(&image, error);
    } else {
      g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                          "The Derez(4bit) decoder produced a picture of an unexpected shape");
    }
  }
  FreeDib(&image);
  return pixbuf;
}

void SetTooLargeError(GError **error) {
  g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
              "Not a Derez(4bit) picture: the file is larger than %u bytes", MaximumStreamBytes);
}
