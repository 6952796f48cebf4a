// One input file opened read-only without sharing and mapped into memory.
#pragma once

#include <cstdint>
#include <type_traits>

#include "decoder/stream_reader.h"
#include "platform/platform.h"
#include "plugin/plugin_api.h"

// The host's `source` argument: a file's name, 8-bit in the host's ANSI code
// page or, from the wide-name entry points of 64-bit hosts, UTF-16; for
// SourceMemory the address of the file's image.
struct HostSource {
  HostSource(const char *ansi) : address(ansi), wide(false) {}
#ifdef _WIN64
  HostSource(const wchar_t *utf16) : address(utf16), wide(true) {}
#endif
  const void *address;
  bool wide;
};

// What GetPictureInfo maps of a large file: its head, however large the file.
constexpr uint32_t HeaderMapLength = 2048;

struct MappedInput {
  HANDLE fileHandle;     // null when none
  HANDLE mappingHandle;  // null when none
  const uint8_t *view;   // the first mapped byte; null when none
  uint32_t sourceKind;   // always SourceFile
  uint32_t mappedLength; // bytes mapped; 0 asks for the whole file
  uint32_t reserved;
  uint64_t fileBytes;    // the file's size, known once it is open
};

// Empties the record; safe to release afterwards.
void EmptyMappedInput(MappedInput *input);

// Maps the file's first `length` bytes (0: all of it). Returns the view, or
// null when the file cannot be opened, is held by anyone else, is empty or is
// shorter than `length`. What was obtained stays for the release.
const uint8_t *OpenMappedInput(MappedInput *input, HostSource fileName, uint32_t length);

// Frees view, mapping and file, in that order; leaves the record empty.
void ReleaseMappedInput(MappedInput *input);

// The picture's first byte for GetPictureInfo: the file's first 2048 bytes are
// mapped, or the whole file when it is shorter or `offset` lies beyond them.
// Null when the file cannot be mapped or `offset` lies at or past its end.
const uint8_t *OpenHeaderView(MappedInput *input, HostSource fileName, uint64_t offset);

// The whole file mapped, and a reader from `offset` to the end of the file.
// false when the file cannot be mapped or `offset` lies at or past its end.
bool OpenStreamView(MappedInput *input, HostSource fileName, uint64_t offset, StreamReader *stream);

// The host's offset as the byte count it stands for: unsigned, of its own
// width (0xFFFFFFFF for a 32-bit -1).
inline uint64_t OffsetBytes(SourceOffset offset) { return static_cast<std::make_unsigned_t<SourceOffset>>(offset); }
