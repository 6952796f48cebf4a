// The behaviour table that every host of ours runs against the plug-in's
// entry points: the native host tests through libiftrv.so, and the Windows
// test host through iftrv.spi and iftrv.sph under Wine. One table, so that
// what the builds are held to cannot drift apart.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/plugin_api.h"
#include "support/test_files.h"

// GetPluginInfo ----------------------------------------------------------------

struct InfoCase {
  int32_t infoNumber;
  int32_t bufferLength;
  const char *placed;  // bytes expected in the buffer, terminator included when placed
  uint32_t placedBytes;
  int32_t result;
};

constexpr InfoCase InfoCases[] = {
    {0, 256, "00IN", 5, 4},
    {1, 256, "Derez(4bit) picture import filter 1.0", 38, 37},
    {2, 12, "*.TRV;*.TR4", 12, 11},
    {2, 11, "*.TRV;*.TR4", 11, 11},
    {3, 256, "Derez(4bit)", 12, 11},
    {3, 5, "Derez", 5, 5},
    {0, 1, "0", 1, 1},
    {65536, 256, "00IN", 5, 4},  // only the low 16 bits count
    {0x10003, 256, "Derez(4bit)", 12, 11},
    {0, 0x10005, "00IN", 5, 4},  // length 5 in the low 16 bits
    {4, 256, "", 0, 0},
    {-1, 256, "", 0, 0},
    {0xFFFF, 256, "", 0, 0},
    {0, 0, "", 0, 0},
    {0, -1, "", 0, 0},
    {0, 32768, "", 0, 0},  // negative as 16 bits
    {0, 0x10000, "", 0, 0},
};

// A negative number as "minus", which a name can hold: -1 and 1 stay apart.
inline std::string SignedNumber(int32_t number) {
  return number < 0 ? "minus " + std::to_string(-static_cast<int64_t>(number)) : std::to_string(number);
}

inline std::string LabelOf(const InfoCase &c) {
  return "text " + SignedNumber(c.infoNumber) + ", buffer length " + SignedNumber(c.bufferLength);
}

// IsSupported with the head in memory ------------------------------------------------

struct ProbeCase {
  const char *name;
  uint8_t firstByte;
  int32_t result;
};

constexpr ProbeCase ProbeCases[] = {
    {"PICTURE.TR4", 2, -1}, {"PICTURE.TR4", 4, 0}, {"a.trv", 0, -1},         {"a.TrV", 3, -1},
    {"a.tR4", 1, -1},       {"/some/folder/x.TRV", 0, -1}, {"C:\\x\\b.tR4", 1, -1}, {".tr4", 0, -1},
    {"a.trv", 9, 0},        {"a.trv", 0xFF, 0},   {"a.png", 0, 0},           {"a.trv.bak", 0, 0},
    {"a.tr", 0, 0},         {"trv", 0, 0},        {"", 0, 0},                {"a.tr5", 0, 0},
};

inline std::string LabelOf(const ProbeCase &c) {
  return std::string(c.name[0] != '\0' ? c.name : "empty name") + ", first byte " + std::to_string(c.firstByte);
}

// GetPictureInfo of a memory image: the first byte alone decides ------------------------

struct FirstByteCase {
  uint8_t first;
  int32_t status;
  int32_t height;  // of the description when StatusOk
};

constexpr FirstByteCase FirstByteCases[] = {{0, StatusOk, 200},         {1, StatusOk, 400},
                                            {2, StatusOk, 400},         {3, StatusOk, 400},
                                            {4, StatusBrokenData, 0}, {0xFF, StatusBrokenData, 0}};

// Memory images take no offset.
constexpr int32_t IgnoredOffset = 1234;

// Sources of the cases below; each host makes the files in a scratch folder
// of its own.
enum CaseSource {
  LongFile,     // 5000 bytes: first bytes 0 at 0 and 4000, 1 at 100, 9 elsewhere
  ShortFile,    // 3 bytes, 3 9 9: shorter than the 2048 bytes GetPictureInfo maps
  EmptyFile,
  MissingFile,  // no file of that name
  FolderSource, // the scratch folder itself
  MemoryImage,  // one byte, 0, in the host's memory
};

constexpr const char *CaseSourceNames[] = {"long.trv", "short.trv", "empty.trv", "missing.trv", "", ""};

// The bytes of a file source, written before the cases run.
inline Bytes CaseFileBytes(CaseSource source) {
  if (source == ShortFile) return {3, 9, 9};
  if (source != LongFile) return {};
  Bytes bytes(5000, 9);
  bytes[0] = 0;
  bytes[100] = 1;
  bytes[4000] = 0;
  return bytes;
}

constexpr CaseSource WrittenFiles[] = {LongFile, ShortFile, EmptyFile};

// GetPictureInfo of a file source -----------------------------------------------------------

struct PictureInfoCase {
  CaseSource source;
  int32_t offset;
  uint32_t flags;
  int32_t status;
  int32_t height;  // of the description when StatusOk; otherwise it stays untouched
};

constexpr PictureInfoCase PictureInfoCases[] = {
    {LongFile, 0, SourceFile, StatusOk, 200},
    {LongFile, 100, SourceFile, StatusOk, 400},
    {LongFile, 100, 0x100, StatusOk, 400},   // only the low three bits choose the kind
    {LongFile, 4000, SourceFile, StatusOk, 200},  // beyond the first 2048 bytes
    {LongFile, 2047, SourceFile, StatusBrokenData, 0},
    {LongFile, 5000, SourceFile, StatusReadError, 0},
    {LongFile, -1, SourceFile, StatusReadError, 0},  // 0xFFFFFFFF bytes in
    {ShortFile, 0, SourceFile, StatusOk, 400},  // files under 2048 bytes are described too
    {ShortFile, 3, SourceFile, StatusReadError, 0},
    {EmptyFile, 0, SourceFile, StatusReadError, 0},
    {MissingFile, 0, SourceFile, StatusReadError, 0},
    {FolderSource, 0, SourceFile, StatusReadError, 0},
    {LongFile, 0, 2, StatusInternalError, 0},
    {LongFile, 0, 7, StatusInternalError, 0},
    {LongFile, 0, 0x102, StatusInternalError, 0},
    {MemoryImage, 0, 3, StatusInternalError, 0},
    {MemoryImage, 0, 4, StatusInternalError, 0},
    {MemoryImage, 0, 5, StatusInternalError, 0},
    {MemoryImage, 0, 6, StatusInternalError, 0},
};

constexpr const char *CaseSourceLabels[] = {"long file", "short file", "empty file",
                                            "missing file", "folder", "memory image"};

inline std::string FlagsLabel(uint32_t flags) {
  static const char Digits[] = "0123456789abcdef";
  std::string hex;
  do {
    hex.insert(hex.begin(), Digits[flags % 16]);
    flags /= 16;
  } while (flags != 0);
  return "flags 0x" + hex;
}

inline std::string LabelOf(const PictureInfoCase &c) {
  return std::string(CaseSourceLabels[c.source]) + " at offset " + SignedNumber(c.offset) + ", " +
         FlagsLabel(c.flags);
}

// GetPreview, and GetPicture requests that fail before decoding ------------------------

enum RequestEntry { PreviewRequest, PictureRequest };

struct RequestCase {
  RequestEntry entry;
  CaseSource source;
  int32_t offset;
  uint32_t flags;
  int32_t status;  // StatusUnsupported: both handle variables null; otherwise untouched
};

constexpr RequestCase RequestCases[] = {
    {PreviewRequest, ShortFile, 0, SourceFile, StatusUnsupported},
    {PreviewRequest, MemoryImage, 0, SourceMemory, StatusUnsupported},
    {PreviewRequest, MissingFile, 0, SourceFile, StatusReadError},
    {PreviewRequest, FolderSource, 0, SourceFile, StatusReadError},
    {PreviewRequest, ShortFile, 0, 2, StatusInternalError},
    {PreviewRequest, ShortFile, 0, 7, StatusInternalError},
    {PictureRequest, MissingFile, 0, SourceFile, StatusReadError},
    {PictureRequest, EmptyFile, 0, SourceFile, StatusReadError},
    {PictureRequest, ShortFile, 3, SourceFile, StatusReadError},  // offset at the end of the file
    {PictureRequest, ShortFile, 0, 2, StatusInternalError},
    {PictureRequest, MemoryImage, 0, 6, StatusInternalError},
};

inline std::string LabelOf(const RequestCase &c) {
  return std::string(c.entry == PreviewRequest ? "preview of " : "picture of ") + CaseSourceLabels[c.source] +
         " at offset " + SignedNumber(c.offset) + ", " + FlagsLabel(c.flags);
}
