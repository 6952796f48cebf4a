/*
 * Turns a stream into a decoded picture and later draws that picture into a bitmap of the
 * requested size. The bytes are collected in a temporary block and decoded into a heap record,
 * which the state owns until ReadPictureStream's counterpart ReleasePicture frees it. Drawing
 * needs an earlier successful read and leaves the picture in place, so it can be repeated.
 */
#include "windows/thumbnail_handler.h"

#include <stdlib.h>

#include "thumbnail/shown_thumbnail.h"

namespace {

constexpr size_t ReadChunkBytes = 64 << 10;
// One byte past the limit is enough to tell a stream that is too long.
constexpr size_t MostBytesKept = size_t{TRV_MAX_INPUT_BYTES} + 1;

// The stream's bytes in one growing block, never more than MostBytesKept.
struct StreamBytes {
  uint8_t *data;
  size_t size;
  size_t capacity;
};

// Capacity starts at 64 KiB and doubles, so 64 becomes 128, then 256. The caller must keep size +
// wanted within MostBytesKept, or the cap below would leave too little room.
bool GrowFor(StreamBytes *bytes, size_t wanted) {
  if (bytes->capacity - bytes->size >= wanted) return true;
  size_t capacity = bytes->capacity < ReadChunkBytes ? ReadChunkBytes : bytes->capacity * 2;
  if (capacity < bytes->size + wanted) capacity = bytes->size + wanted;
  if (capacity > MostBytesKept) capacity = MostBytesKept;
  auto *grown = static_cast<uint8_t *>(realloc(bytes->data, capacity));
  // A failed realloc leaves the old block valid and still in bytes->data, for ReadPictureStream to
  // free.
  if (grown == nullptr) return false;
  bytes->data = grown;
  bytes->capacity = capacity;
  return true;
}

// A size the stream states beyond the limit fails before a byte is read;
// any other stream is read until it ends or passes the limit.
bool StatesTooLarge(IStream *stream) {
  STATSTG status{};
  // A stream that cannot state its size is not refused; the read loop enforces the limit instead.
  if (FAILED(stream->Stat(&status, STATFLAG_NONAME))) return false;
  return status.cbSize.QuadPart > TRV_MAX_INPUT_BYTES;
}

HRESULT ReadWhole(IStream *stream, StreamBytes *bytes) {
  if (StatesTooLarge(stream)) return E_FAIL;
  while (bytes->size < MostBytesKept) {
    // With exactly the limit already read, this asks for one more byte: getting none means
    // success, getting it ends the loop in failure.
    size_t wanted = MostBytesKept - bytes->size < ReadChunkBytes ? MostBytesKept - bytes->size : ReadChunkBytes;
    if (!GrowFor(bytes, wanted)) return E_OUTOFMEMORY;
    ULONG got = 0;
    HRESULT result = stream->Read(bytes->data + bytes->size, static_cast<ULONG>(wanted), &got);
    if (FAILED(result)) return E_FAIL;
    bytes->size += got < wanted ? got : wanted;
    // A short read alone is not the end, as a stream may deliver less than asked.
    if (result == S_FALSE || got == 0) return S_OK;
  }
  return E_FAIL;
}

HRESULT DecodeBytes(const StreamBytes &bytes, trv_picture **picture) {
  auto *decoded = static_cast<trv_picture *>(malloc(sizeof(trv_picture)));
  if (decoded == nullptr) return E_OUTOFMEMORY;
  trv_status status = trv_decode(bytes.data, bytes.size, decoded);
  if (status != TRV_OK) {
    free(decoded);
    return status == TRV_OUT_OF_MEMORY ? E_OUTOFMEMORY : E_FAIL;
  }
  *picture = decoded;
  return S_OK;
}

}  // namespace

HRESULT ReadPictureStream(ThumbnailState *state, IStream *stream) {
  if (stream == nullptr) return E_POINTER;
  // A failed read leaves the picture null, so another attempt is still accepted.
  if (state->picture != nullptr) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
  StreamBytes bytes{};
  HRESULT result = ReadWhole(stream, &bytes);
  if (SUCCEEDED(result)) result = DecodeBytes(bytes, &state->picture);
  free(bytes.data);
  return result;
}

HRESULT DrawThumbnail(const ThumbnailState *state, UINT size, HBITMAP *bitmap, WTS_ALPHATYPE *alpha) {
  if (bitmap == nullptr || alpha == nullptr) return E_POINTER;
  *bitmap = nullptr;
  if (state->picture == nullptr) return E_UNEXPECTED;
  ThumbnailSize thumbnail = ThumbnailSizeFor(size);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = thumbnail.width;
  // A negative height puts the top row first in memory.
  info.bmiHeader.biHeight = -thumbnail.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section == nullptr || bits == nullptr) return E_OUTOFMEMORY;
  DrawShownThumbnail(state->picture, thumbnail, static_cast<uint32_t *>(bits));
  *bitmap = section;
  *alpha = WTSAT_RGB;
  return S_OK;
}

void ReleasePicture(ThumbnailState *state) {
  free(state->picture);
  // Clearing the pointer makes a repeated release harmless.
  state->picture = nullptr;
}
