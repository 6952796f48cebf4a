// The Windows Imaging Component's decoder for Derez(4bit) pictures: what
// WIC and the programs over it call, as free functions over one state
// record; trvwic.cpp puts the COM vtables over them.
//
// A picture has one frame, shown as a viewer shows it: 640 x 400 (a
// 200-line picture with each line twice), 4 bits a pixel indexed into the
// 8 digital colours, two pixels a byte with the left one in the high
// nibble, 72 dots an inch both ways.
#ifndef IFTRV_WINDOWS_WIC_DECODER_H
#define IFTRV_WINDOWS_WIC_DECODER_H

#include <windows.h>
#include <wincodec.h>

#include "trv/trv.h"

// Fixed for good: registrations, installers and programs name them.
// {E2C983F2-7422-4219-A6D0-2FF9FDC42896}
constexpr CLSID WicDecoderClsid = {
    0xE2C983F2, 0x7422, 0x4219, {0xA6, 0xD0, 0x2F, 0xF9, 0xFD, 0xC4, 0x28, 0x96}};
// {350F366E-97CB-4C60-9F76-8FD556B20A51}
constexpr GUID TrvContainerFormat = {
    0x350F366E, 0x97CB, 0x4C60, {0x9F, 0x76, 0x8F, 0xD5, 0x56, 0xB2, 0x0A, 0x51}};
// {08B7F8CC-8A96-4BBB-84C6-1AEF76EF4ACA}
constexpr GUID TrvVendor = {0x08B7F8CC, 0x8A96, 0x4BBB, {0x84, 0xC6, 0x1A, 0xEF, 0x76, 0xEF, 0x4A, 0xCA}};

enum : UINT { FrameWidth = TRV_WIDTH, FrameHeight = TRV_MAX_LINES };
constexpr double FrameDpi = 72.0;

// One decoder. The picture is set once, by the first Initialize that
// succeeds, and read by any thread after that.
struct WicDecoderState {
  trv_picture *volatile picture;  // null until initialised
};

// Claims the stream only when it holds a complete picture and, when it
// has a name, the name ends in .trv or .tr4; the stream's position is
// given back as it was.
HRESULT QueryDecoderCapability(const WicDecoderState *state, IStream *stream, DWORD *capability);
// Reads the whole stream from its start and keeps its picture.
HRESULT InitializeDecoder(WicDecoderState *state, IStream *stream);
HRESULT GetDecoderFrameCount(const WicDecoderState *state, UINT *count);
// The decoder's own entry in WIC's list of components.
HRESULT GetRegisteredDecoderInfo(IWICBitmapDecoderInfo **info);
void ReleaseDecoder(WicDecoderState *state);

// The frame: its picture is the decoder's, which the frame keeps alive.
HRESULT GetFrameSize(UINT *width, UINT *height);
HRESULT GetFrameResolution(double *dpiX, double *dpiY);
HRESULT CopyFramePalette(IWICPalette *palette);
// Any rectangle of the frame (null: all of it), each row from the start
// of its stride; a stride or buffer too small for it is refused whole.
HRESULT CopyFramePixels(const trv_picture *picture, const WICRect *rectangle, UINT stride, UINT bufferSize,
                        BYTE *buffer);

// What a decoder or a frame without metadata, colour contexts, a thumbnail
// or a preview answers: their WIC error codes, and the out-parameters
// emptied.
HRESULT NoMetadata(IWICMetadataQueryReader **reader);
HRESULT NoColorContexts(UINT *count);
HRESULT NoThumbnail(IWICBitmapSource **thumbnail);
HRESULT NoPreview(IWICBitmapSource **preview);

// Per-user registration under HKEY_CURRENT_USER\Software\Classes, for
// users without an administrator; the installer writes the same values per
// machine. Removal takes away exactly what was written.
HRESULT RegisterWicDecoder(const wchar_t *modulePath);
HRESULT UnregisterWicDecoder();

#endif
