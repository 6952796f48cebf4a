// The plug-in's face to its host: the six entry points (and, for 64-bit
// Windows hosts, five that take file names in UTF-16), their types, the
// source kinds, the status codes and the progress callback. Nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#define IFTRV_CALL __stdcall
#define IFTRV_EXPORT
#else
#define IFTRV_CALL
#define IFTRV_EXPORT __attribute__((visibility("default")))
#endif

// Status codes of the host's interface: signed 16-bit values, sign-extended.
enum : int32_t {
  StatusOk = 0,
  StatusUnsupported = -1,
  StatusBrokenData = 3,
  StatusReadError = 6,
  StatusInternalError = 8,
};

// The host's progress callback; its result is never looked at.
typedef int32_t(IFTRV_CALL *ProgressNotifier)(int32_t progress, int32_t total, intptr_t userData);

typedef void *HGLOBAL;  // opaque handle, not the block's address

// Source kinds: the low three bits of the host's flags.
enum : uint32_t {
  SourceFile = 0,    // `source` names a file; `offset` is added to the view
  SourceMemory = 1,  // `source` is the file's image in memory
  SourceKindMask = 7,
};

// `offset`: a 32-bit byte count, pointer-sized for 64-bit Windows hosts.
#ifdef _WIN64
typedef intptr_t SourceOffset;
#else
typedef int32_t SourceOffset;
#endif

#pragma pack(push, 1)
// The host's little-endian record: packed, 26 bytes with the handle at
// offset 22; 64-bit hosts align the handle, which widens to 64 bits at
// offset 24, after two bytes of padding that are never written (32 bytes).
struct PictureDescription {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
  int16_t horizontalDensity;
  int16_t verticalDensity;
  int16_t colourDepth;
#ifdef _WIN64
  uint8_t padding[2];
  uint64_t extraInfoHandle;
#else
  uint32_t extraInfoHandle;
#endif
};
#pragma pack(pop)
#ifdef _WIN64
static_assert(sizeof(PictureDescription) == 32 && offsetof(PictureDescription, extraInfoHandle) == 24,
              "the 64-bit host's record: the handle aligned at offset 24");
#else
static_assert(sizeof(PictureDescription) == 26 && offsetof(PictureDescription, extraInfoHandle) == 22,
              "the host's record is packed: the handle at offset 22");
#endif

extern "C" {
IFTRV_EXPORT int32_t IFTRV_CALL DllEntryPoint(void *instance, uint32_t reason, void *reserved);
IFTRV_EXPORT int32_t IFTRV_CALL GetPluginInfo(int32_t infoNumber, char *buffer, int32_t bufferLength);
IFTRV_EXPORT int32_t IFTRV_CALL IsSupported(const char *fileName, uintptr_t headOrHandle);
IFTRV_EXPORT int32_t IFTRV_CALL GetPictureInfo(const char *source, SourceOffset offset, uint32_t flags,
                                               PictureDescription *description);
IFTRV_EXPORT int32_t IFTRV_CALL GetPicture(const char *source, SourceOffset offset, uint32_t flags,
                                           HGLOBAL *infoHandleOut, HGLOBAL *bitsHandleOut,
                                           ProgressNotifier notifier, intptr_t userData);
IFTRV_EXPORT int32_t IFTRV_CALL GetPreview(const char *source, SourceOffset offset, uint32_t flags,
                                           HGLOBAL *infoHandleOut, HGLOBAL *bitsHandleOut,
                                           ProgressNotifier notifier, intptr_t userData);
#ifdef _WIN64
// Names in UTF-16, so that files whose names lie outside the host's ANSI code
// page open; GetPluginInfoW counts its buffer and result in wide characters.
IFTRV_EXPORT int32_t IFTRV_CALL GetPluginInfoW(int32_t infoNumber, wchar_t *buffer, int32_t bufferLength);
IFTRV_EXPORT int32_t IFTRV_CALL IsSupportedW(const wchar_t *fileName, uintptr_t headOrHandle);
IFTRV_EXPORT int32_t IFTRV_CALL GetPictureInfoW(const wchar_t *source, SourceOffset offset, uint32_t flags,
                                                PictureDescription *description);
IFTRV_EXPORT int32_t IFTRV_CALL GetPictureW(const wchar_t *source, SourceOffset offset, uint32_t flags,
                                            HGLOBAL *infoHandleOut, HGLOBAL *bitsHandleOut,
                                            ProgressNotifier notifier, intptr_t userData);
IFTRV_EXPORT int32_t IFTRV_CALL GetPreviewW(const wchar_t *source, SourceOffset offset, uint32_t flags,
                                            HGLOBAL *infoHandleOut, HGLOBAL *bitsHandleOut,
                                            ProgressNotifier notifier, intptr_t userData);
#endif
}
