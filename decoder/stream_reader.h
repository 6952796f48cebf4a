// The only way the decoder reads its input: a cursor and the end of the data.
#pragma once

#include <cstddef>
#include <cstdint>

struct StreamReader {
  const uint8_t *next;  // the next byte to read
  const uint8_t *end;   // one past the last readable byte
};

// A reader over [start, start + length).
inline StreamReader BoundedReader(const uint8_t *start, size_t length) { return {start, start + length}; }

// A reader for a host's memory image, whose length the host does not give:
// the image must hold the whole stream, so only the address space bounds it.
inline StreamReader OpenEndedReader(const uint8_t *start) {
  return {start, reinterpret_cast<const uint8_t *>(UINTPTR_MAX)};
}

inline size_t BytesLeft(const StreamReader *reader) {
  return reinterpret_cast<uintptr_t>(reader->end) - reinterpret_cast<uintptr_t>(reader->next);
}

// Takes `count` bytes: their address, or null (and nothing taken) when the
// stream ends first.
inline const uint8_t *TakeStreamBytes(StreamReader *reader, size_t count) {
  if (BytesLeft(reader) < count) return nullptr;
  const uint8_t *bytes = reader->next;
  reader->next += count;
  return bytes;
}

// false: the stream ended early.
inline bool ReadStreamByte(StreamReader *reader, uint8_t *value) {
  const uint8_t *byte = TakeStreamBytes(reader, 1);
  if (byte == nullptr) return false;
  *value = *byte;
  return true;
}
