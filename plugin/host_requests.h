// What the exports do, written once for both forms of a file's name: the
// 8-bit exports and the wide-name ones of 64-bit hosts pass their arguments
// through unchanged and differ only in how the name is opened.
#pragma once

#include <cstdint>

#include "dib/dib_image.h"
#include "plugin/input_source.h"
#include "plugin/plugin_api.h"

// Copies information text `infoNumber` into `buffer`, counted in `Char`s
// (bytes, or UTF-16 units); returns the number placed.
template <typename Char>
int32_t PlaceInformationText(int32_t infoNumber, Char *buffer, int32_t bufferLength);

// -1 when the picture's first bytes (the host's head, or ten bytes read
// through its file handle) and the name's ending say it is one of ours.
template <typename Char>
int32_t ProbeSource(const Char *fileName, uintptr_t headOrHandle);

int32_t DescribeSource(HostSource source, SourceOffset offset, uint32_t flags, PictureDescription *description);
int32_t RefusePreview(HostSource source, uint32_t flags, HGLOBAL *infoHandleOut, HGLOBAL *bitsHandleOut);
int32_t RequestPicture(HostSource source, SourceOffset offset, uint32_t flags, HGLOBAL *infoHandleOut,
                       HGLOBAL *bitsHandleOut, ProgressNotifier notifier, intptr_t userData);

// RequestPicture's decoding: the stream into a new 4-bit DIB in `image`,
// both blocks left locked, telling the notifier (if any) every step on a
// scale of 30, the last one whatever the outcome. Returns StatusOk,
// StatusBrokenData when the stream ends early, or StatusInternalError when
// memory runs out; on failure any block obtained stays in `image`.
int32_t DecodePicture(StreamReader stream, ProgressNotifier notifier, intptr_t userData, DibImage *image);
