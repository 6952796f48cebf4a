// A picture as a viewer shows it (640 x 400: a 200-line picture with each
// line twice), averaged down to a thumbnail. Plain C++ over the library
// face, so that the scaling is the same wherever it runs.
#ifndef IFTRV_THUMBNAIL_SHOWN_THUMBNAIL_H
#define IFTRV_THUMBNAIL_SHOWN_THUMBNAIL_H

#include <stdint.h>

#include "trv/trv.h"

// Every picture is shown 640 x 400, whatever its stored line count.
enum : int32_t { ShownWidth = TRV_WIDTH, ShownHeight = TRV_MAX_LINES };

struct ThumbnailSize {
  int32_t width;
  int32_t height;
};

// The larger side is `requested`, but never more than the shown width: a
// thumbnail is never enlarged. The smaller side keeps the 16:10 aspect.
ThumbnailSize ThumbnailSizeFor(uint32_t requested);

// Fills `bgrx` (size.width * size.height pixels, rows top-down) with the
// area average of the shown picture: each thumbnail pixel is the mean of
// the shown pixels it covers, partly covered ones by their share. Bytes
// are blue, green, red, 255 (opaque), as a 32-bit Windows DIB holds them.
void DrawShownThumbnail(const trv_picture *picture, ThumbnailSize size, uint32_t *bgrx);

#endif
