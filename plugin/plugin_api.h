// The plug-in's face to its host: the six entry points, their types, the
// source kinds and the status codes (with the progress callback, from the
// decoder's host types). Nothing else.
#pragma once

#include <cstdint>

#include "decoder/host_types.h"

#ifdef _WIN32
#define IFTRV_EXPORT
#else
#define IFTRV_EXPORT __attribute__((visibility("default")))
#endif

typedef void *HGLOBAL;  // opaque handle, not the block's address

// Source kinds: the low three bits of the host's flags.
enum : uint32_t {
  SourceFile = 0,    // `source` names a file; `offset` is added to the view
  SourceMemory = 1,  // `source` is the file's image in memory
  SourceKindMask = 7,
};

#pragma pack(push, 1)
// The host's 26-byte little-endian record; the handle lies at offset 22.
struct PictureDescription {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
  int16_t horizontalDensity;
  int16_t verticalDensity;
  int16_t colourDepth;
  uint32_t extraInfoHandle;
};
#pragma pack(pop)
static_assert(sizeof(PictureDescription) == 26, "the host's record is packed");

extern "C" {
IFTRV_EXPORT int32_t IFTRV_CALL DllEntryPoint(void *instance, uint32_t reason, void *reserved);
IFTRV_EXPORT int32_t IFTRV_CALL GetPluginInfo(int32_t infoNumber, char *buffer, int32_t bufferLength);
IFTRV_EXPORT int32_t IFTRV_CALL IsSupported(const char *fileName, uintptr_t headOrHandle);
IFTRV_EXPORT int32_t IFTRV_CALL GetPictureInfo(const char *source, int32_t offset, uint32_t flags,
                                               PictureDescription *description);
IFTRV_EXPORT int32_t IFTRV_CALL GetPicture(const char *source, int32_t offset, uint32_t flags,
                                           HGLOBAL *infoHandleOut, HGLOBAL *bitsHandleOut,
                                           ProgressNotifier notifier, intptr_t userData);
IFTRV_EXPORT int32_t IFTRV_CALL GetPreview(const char *source, int32_t offset, uint32_t flags,
                                           HGLOBAL *infoHandleOut, HGLOBAL *bitsHandleOut,
                                           ProgressNotifier notifier, intptr_t userData);
}
