/*
 * Turns one stream into a thumbnail bitmap: a successful read puts the picture in the state
 * record, and drawing before that answers E_UNEXPECTED. The record owns the picture until
 * ReleasePicture frees it and sets it to null. A finished bitmap does not depend on the record and
 * is the caller's to delete.
 */
#include "windows/thumbnail_handler.h"

#include <stdlib.h>

#include "thumbnail/shown_thumbnail.h"
#include "windows/picture_stream.h"

HRESULT ReadPictureStream(ThumbnailState *state, IStream *stream) {
  if (stream == nullptr) return E_POINTER;
  if (state->picture != nullptr) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
  switch (ReadStreamPicture(stream, &state->picture)) {
    case StreamOutcome::Picture:
      return S_OK;
    case StreamOutcome::OutOfMemory:
      return E_OUTOFMEMORY;
    default:
      return E_FAIL;
  }
}

HRESULT DrawThumbnail(const ThumbnailState *state, UINT size, HBITMAP *bitmap, WTS_ALPHATYPE *alpha) {
  if (bitmap == nullptr || alpha == nullptr) return E_POINTER;
  *bitmap = nullptr;
  if (state->picture == nullptr) return E_UNEXPECTED;
  ThumbnailSize thumbnail = ThumbnailSizeFor(size);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = thumbnail.width;
  info.bmiHeader.biHeight = -thumbnail.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  // The section owns the memory at `bits`, and DrawShownThumbnail writes straight into it. At 32
  // bits a pixel the rows need no padding.
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section == nullptr || bits == nullptr) return E_OUTOFMEMORY;
  DrawShownThumbnail(state->picture, thumbnail, static_cast<uint32_t *>(bits));
  *bitmap = section;
  *alpha = WTSAT_RGB;
  return S_OK;
}

void ReleasePicture(ThumbnailState *state) {
  free(state->picture);
  state->picture = nullptr;
}
