/* What the script face (trv_face.js) needs beyond trv.h: one work record
   made once, whose fixed buffers every call reuses, so that the module's
   memory does not grow with the files it is given; the picture record's
   fields through functions, so that the script never depends on the
   record's layout; the PNG writer that trvtool uses; and trvtool encode's
   road from an image to a picture. */
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "encoder/digital_colours.h"
#include "png/palette_png.h"
#include "trv/trv.h"
#include "thumbnail/shown_thumbnail.h"

namespace {

// The part of a file decoded first: far beyond the longest stream the encoder
// writes (96,006 bytes), so that only a file whose stream is longer still is
// copied in whole, and trailing data never is.
constexpr size_t InputWindowBytes = size_t{256} << 10;

}  // namespace

struct WebWork {
  trv_picture picture;
  PalettePngWork png;
  uint8_t file[PalettePngMostBytes];
  uint8_t input[InputWindowBytes];
  uint32_t thumbnail[ShownWidth * ShownHeight];  // RGBA, as a canvas's ImageData holds it
  char reason[TRV_REASON_CAPACITY];
  std::vector<uint8_t> stream;  // the last picture made
  std::string refusal;          // or why it could not be made
};

extern "C" {

WebWork *trv_web_open(void) {
  WebWork *work = new (std::nothrow) WebWork;
  if (work != nullptr && OpenPalettePngWork(&work->png)) return work;
  delete work;
  return nullptr;
}

trv_picture *trv_web_picture(WebWork *work) { return &work->picture; }

uint8_t *trv_web_input(WebWork *work) { return work->input; }

size_t trv_web_input_bytes(void) { return InputWindowBytes; }

uint8_t *trv_web_file(WebWork *work) { return work->file; }

// trv_reason's sentence for the bytes, in the work record.
const char *trv_web_reason(WebWork *work, trv_status status, const void *data, size_t size) {
  trv_reason(status, data, size, work->reason, sizeof work->reason);
  return work->reason;
}

// The work record's picture as PNG in its file buffer; returns the size.
size_t trv_web_png(WebWork *work, int32_t exactPixels) {
  return WritePalettePng(&work->png, &work->picture, exactPixels != 0, work->file);
}

// The work record's picture as shown (640 x 400), averaged down to `width`
// pixels across (at most 640) and its shape's height, which is returned.
int32_t trv_web_thumbnail(WebWork *work, int32_t width) {
  ThumbnailSize size = ThumbnailSizeFor(static_cast<uint32_t>(width));
  DrawShownThumbnail(&work->picture, size, work->thumbnail);
  for (int32_t i = 0; i < size.width * size.height; ++i) {  // 0xFFRRGGBB to bytes R, G, B, 255
    uint32_t pixel = work->thumbnail[i];
    work->thumbnail[i] = (pixel & 0xFF00FF00u) | (pixel >> 16 & 0xFF) | (pixel & 0xFF) << 16;
  }
  return size.height;
}

uint32_t *trv_web_thumbnail_pixels(WebWork *work) { return work->thumbnail; }

// `rgba`: an image of 640 x `height` pixels as a canvas holds it, made into a
// picture as trvtool encode makes one: `lines` 200, 400 or 0 for the image's
// height, `dither`, and `background` 0xRRGGBB for transparent pixels or -1
// to refuse them. Returns the stream's size (trv_web_stream), or 0 with the
// sentence of the refusal (trv_web_refusal).
size_t trv_web_make(WebWork *work, const uint8_t *rgba, int32_t height, int32_t lines, int32_t dither,
                    int32_t background) {
  const size_t pixels = static_cast<size_t>(TRV_WIDTH) * static_cast<size_t>(height);
  RgbImage image = {TRV_WIDTH, height, std::vector<uint8_t>(pixels * 3)};
  std::vector<uint8_t> alpha(pixels), colours;
  for (size_t i = 0; i < pixels; ++i) {
    for (size_t channel = 0; channel < 3; ++channel) image.rgb[i * 3 + channel] = rgba[i * 4 + channel];
    alpha[i] = rgba[i * 4 + 3];
  }
  ColourChoices choices = {lines, dither != 0, background >= 0,
                           {static_cast<uint8_t>(background >> 16), static_cast<uint8_t>(background >> 8),
                            static_cast<uint8_t>(background)}};
  int32_t pictureLines = 0;
  work->refusal = FitToDigitalColours(&choices, &image, &alpha, &colours, &pictureLines);
  if (!work->refusal.empty()) return 0;
  size_t size = 0;
  trv_status status = trv_encode(colours.data(), pictureLines, nullptr, 0, &size);
  if (status == TRV_OK) {
    work->stream.resize(size);
    status = trv_encode(colours.data(), pictureLines, work->stream.data(), size, &size);
  }
  if (status != TRV_OK) work->refusal = std::string("cannot encode: ") + trv_status_text(status);
  return status == TRV_OK ? size : 0;
}

const uint8_t *trv_web_stream(const WebWork *work) { return work->stream.data(); }

const char *trv_web_refusal(const WebWork *work) { return work->refusal.c_str(); }

int32_t trv_web_width(const trv_picture *picture) { return picture->width; }

int32_t trv_web_lines(const trv_picture *picture) { return picture->lines; }

int32_t trv_web_line_scale(const trv_picture *picture) { return picture->line_scale; }

// As a double, which a JavaScript number holds exactly for any file a browser can read.
double trv_web_stream_bytes(const trv_picture *picture) { return static_cast<double>(picture->stream_bytes); }

uint8_t *trv_web_pixels(trv_picture *picture) { return picture->pixels; }

}  // extern "C"
