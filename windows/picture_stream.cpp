#include "windows/picture_stream.h"

#include <stdlib.h>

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

bool GrowFor(StreamBytes *bytes, size_t wanted) {
  if (bytes->capacity - bytes->size >= wanted) return true;
  size_t capacity = bytes->capacity < ReadChunkBytes ? ReadChunkBytes : bytes->capacity * 2;
  if (capacity < bytes->size + wanted) capacity = bytes->size + wanted;
  if (capacity > MostBytesKept) capacity = MostBytesKept;
  auto *grown = static_cast<uint8_t *>(realloc(bytes->data, capacity));
  if (grown == nullptr) return false;
  bytes->data = grown;
  bytes->capacity = capacity;
  return true;
}

// A size the stream states beyond the limit fails before a byte is read;
// any other stream is read until it ends or passes the limit.
bool StatesTooLarge(IStream *stream) {
  STATSTG status{};
  if (FAILED(stream->Stat(&status, STATFLAG_NONAME))) return false;
  return status.cbSize.QuadPart > TRV_MAX_INPUT_BYTES;
}

StreamOutcome ReadWhole(IStream *stream, StreamBytes *bytes) {
  if (StatesTooLarge(stream)) return StreamOutcome::TooLarge;
  while (bytes->size < MostBytesKept) {
    size_t wanted = MostBytesKept - bytes->size < ReadChunkBytes ? MostBytesKept - bytes->size : ReadChunkBytes;
    if (!GrowFor(bytes, wanted)) return StreamOutcome::OutOfMemory;
    ULONG got = 0;
    HRESULT result = stream->Read(bytes->data + bytes->size, static_cast<ULONG>(wanted), &got);
    if (FAILED(result)) return StreamOutcome::ReadFailed;
    bytes->size += got < wanted ? got : wanted;
    if (result == S_FALSE || got == 0) return StreamOutcome::Picture;
  }
  return StreamOutcome::TooLarge;
}

StreamOutcome DecodeBytes(const StreamBytes &bytes, trv_picture **picture) {
  auto *decoded = static_cast<trv_picture *>(malloc(sizeof(trv_picture)));
  if (decoded == nullptr) return StreamOutcome::OutOfMemory;
  switch (trv_decode(bytes.data, bytes.size, decoded)) {
    case TRV_OK:
      *picture = decoded;
      return StreamOutcome::Picture;
    case TRV_TRUNCATED:
      free(decoded);
      return StreamOutcome::Truncated;
    case TRV_OUT_OF_MEMORY:
      free(decoded);
      return StreamOutcome::OutOfMemory;
    default:
      free(decoded);
      return StreamOutcome::NotAPicture;
  }
}

}  // namespace

StreamOutcome ReadStreamPicture(IStream *stream, trv_picture **picture) {
  *picture = nullptr;
  StreamBytes bytes{};
  StreamOutcome outcome = ReadWhole(stream, &bytes);
  if (outcome == StreamOutcome::Picture) outcome = DecodeBytes(bytes, picture);
  free(bytes.data);
  return outcome;
}
