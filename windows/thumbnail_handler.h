// The shell's thumbnail handler for Derez(4bit) pictures: what Explorer
// creates through the class factory, as free functions over one state
// record; trvthumb.cpp puts the COM vtables over them.
#ifndef IFTRV_WINDOWS_THUMBNAIL_HANDLER_H
#define IFTRV_WINDOWS_THUMBNAIL_HANDLER_H

#include <windows.h>
#include <thumbcache.h>

#include "trv/trv.h"

// The handler's CLSID, fixed for good: registrations and uninstallers name it.
// {118425A8-0DE5-4070-B3AB-DEB63587F4E2}
constexpr CLSID ThumbnailHandlerClsid = {
    0x118425A8, 0x0DE5, 0x4070, {0xB3, 0xAB, 0xDE, 0xB6, 0x35, 0x87, 0xF4, 0xE2}};

// IThumbnailProvider's IID, which MinGW's uuid library lacks.
constexpr IID ThumbnailProviderIid = {
    0xE357FCCD, 0xA995, 0x4576, {0xB0, 0x1F, 0x23, 0x46, 0x30, 0x15, 0x4E, 0x96}};

// One handler: the picture of the stream it was initialised with.
struct ThumbnailState {
  trv_picture *picture;  // null until a stream held a whole picture
};

// Reads the whole stream, but never more than TRV_MAX_INPUT_BYTES, and keeps
// its picture. A stream that is longer, not a complete picture, or unreadable
// is E_FAIL; a second stream is refused.
HRESULT ReadPictureStream(ThumbnailState *state, IStream *stream);

// A top-down 32-bit DIB section of the picture as a viewer shows it, its
// larger side `size` (never enlarged past 640).
HRESULT DrawThumbnail(const ThumbnailState *state, UINT size, HBITMAP *bitmap, WTS_ALPHATYPE *alpha);

void ReleasePicture(ThumbnailState *state);

// Per-user registration under HKEY_CURRENT_USER\Software\Classes, naming
// the DLL at `modulePath`; removal takes away exactly what was written.
HRESULT RegisterThumbnailHandler(const wchar_t *modulePath);
HRESULT UnregisterThumbnailHandler();

#endif
