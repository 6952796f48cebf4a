// What the exports do, written once for both forms of a file's name: the
// 8-bit exports and the wide-name ones of 64-bit hosts pass their arguments
// through unchanged and differ only in how the name is opened.
#pragma once

#include <cstdint>

#include "plugin/input_source.h"
#include "plugin/plugin_api.h"

// Copies information text `infoNumber` into `buffer`, counted in `Char`s
// (bytes, or UTF-16 units); returns the number placed.
template <typename Char>
int32_t PlaceInformationText(int32_t infoNumber, Char *buffer, int32_t bufferLength);

// The probe's first bytes: the host's head, or ProbeReadLength bytes read
// through its file handle into `buffer`; null when the handle gives fewer.
constexpr uint32_t ProbeReadLength = 10;
const uint8_t *ProbeHead(uintptr_t headOrHandle, uint8_t *buffer);

int32_t DescribeSource(HostSource source, SourceOffset offset, uint32_t flags, PictureDescription *description);
int32_t RefusePreview(HostSource source, uint32_t flags, HGLOBAL *infoHandleOut, HGLOBAL *bitsHandleOut);
int32_t RequestPicture(HostSource source, SourceOffset offset, uint32_t flags, HGLOBAL *infoHandleOut,
                       HGLOBAL *bitsHandleOut, ProgressNotifier notifier, intptr_t userData);
