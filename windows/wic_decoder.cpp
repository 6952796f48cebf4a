/*
 * Reads a picture out of a stream into memory and answers all later questions without the stream.
 * QueryDecoderCapability reads a trial copy and drops it; InitializeDecoder reads again and
 * publishes the result in the state record. Size, resolution and palette are the same for each
 * picture, so only CopyFramePixels needs the pixels. ReleaseDecoder frees the published picture
 * and must not run while a frame can still be read, which the frame's reference on its decoder
 * ensures.
 */
#include "windows/wic_decoder.h"

#include <stdlib.h>

#include "windows/picture_stream.h"

namespace {

// Keeps apart a stream that is something else (unknown format) and one that is ours but cut short
// or too large (bad image). The E_FAIL at the end is reached only by a value outside the named
// cases.
HRESULT ResultOf(StreamOutcome outcome) {
  switch (outcome) {
    case StreamOutcome::Picture:
      return S_OK;
    case StreamOutcome::NotAPicture:
      return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    case StreamOutcome::Truncated:
    case StreamOutcome::TooLarge:
      return WINCODEC_ERR_BADIMAGE;
    case StreamOutcome::ReadFailed:
      return WINCODEC_ERR_STREAMREAD;
    case StreamOutcome::OutOfMemory:
      return E_OUTOFMEMORY;
  }
  return E_FAIL;
}

// Compares by code, without the user's locale: for `lower` L't' it accepts 0x74 and 0x74 - 0x61 +
// 0x41 = 0x54, which is L'T'.
bool IsAsciiLetter(wchar_t c, wchar_t lower) { return c == lower || c == lower - L'a' + L'A'; }

// A name that ends in .trv or .tr4, in any case.
bool HasPictureEnding(const wchar_t *name) {
  int length = lstrlenW(name);
  // Without this the pointer to the last four characters would lie before the name. The bare name
  // ".trv" has exactly four and passes.
  if (length < 4) return false;
  const wchar_t *ending = name + length - 4;
  return ending[0] == L'.' && IsAsciiLetter(ending[1], L't') && IsAsciiLetter(ending[2], L'r') &&
         (IsAsciiLetter(ending[3], L'v') || ending[3] == L'4');
}

// False only when the stream has a name and it is not one of ours; a stream
// without a name (in memory, say) is judged by its bytes alone.
bool NameMayBeOurs(IStream *stream) {
  STATSTG status{};
  // STATFLAG_DEFAULT asks for the name too, which the stream allocates and this function must
  // free. A stream that cannot answer Stat counts as nameless.
  if (FAILED(stream->Stat(&status, STATFLAG_DEFAULT))) return true;
  bool ours = status.pwcsName == nullptr || HasPictureEnding(status.pwcsName);
  CoTaskMemFree(status.pwcsName);
  return ours;
}

HRESULT SeekTo(IStream *stream, ULONGLONG position) {
  LARGE_INTEGER offset;
  offset.QuadPart = static_cast<LONGLONG>(position);
  return stream->Seek(offset, STREAM_SEEK_SET, nullptr);
}

// The picture of the stream from its first byte on; the position is left
// wherever the read ended.
HRESULT ReadFromStart(IStream *stream, trv_picture **picture) {
  *picture = nullptr;
  HRESULT result = SeekTo(stream, 0);
  if (FAILED(result)) return result;
  return ResultOf(ReadStreamPicture(stream, picture));
}

// The shown frame's row `y`: the picture's line y, or y / 2 of 200 lines.
const uint8_t *ShownRow(const trv_picture *picture, UINT y) {
  return picture->pixels + static_cast<size_t>(y / static_cast<UINT>(picture->line_scale)) * TRV_WIDTH;
}

}  // namespace

HRESULT QueryDecoderCapability(const WicDecoderState *state, IStream *stream, DWORD *capability) {
  if (stream == nullptr || capability == nullptr) return E_INVALIDARG;
  *capability = 0;
  if (state->picture != nullptr) return WINCODEC_ERR_WRONGSTATE;
  // The name is tested before any reading, so a foreign file costs no decode. It is no error: the
  // answer is S_OK with a capability of 0.
  if (!NameMayBeOurs(stream)) return S_OK;
  ULARGE_INTEGER start{};
  LARGE_INTEGER none{};
  HRESULT result = stream->Seek(none, STREAM_SEEK_CUR, &start);
  if (FAILED(result)) return result;
  trv_picture *picture = nullptr;
  // A full trial read, since only that shows that the picture is complete. The copy is freed at
  // once, and Initialize reads the stream anew.
  result = ReadFromStart(stream, &picture);
  free(picture);
  if (result == E_OUTOFMEMORY) return result;
  if (SUCCEEDED(result)) *capability = WICBitmapDecoderCapabilityCanDecodeAllImages;
  // Reached also when the stream held no picture: that result is not returned but shows as a
  // capability of 0, and the caller gets the outcome of the seek.
  return SeekTo(stream, start.QuadPart);
}

// The first test of `state->picture` merely saves a needless read. What decides is the exchange at
// the end, which stores the pointer only if the field is still null; the loser frees its own copy
// and reports the wrong state.
HRESULT InitializeDecoder(WicDecoderState *state, IStream *stream) {
  if (stream == nullptr) return E_INVALIDARG;
  if (state->picture != nullptr) return WINCODEC_ERR_WRONGSTATE;
  trv_picture *picture = nullptr;
  HRESULT result = ReadFromStart(stream, &picture);
  if (FAILED(result)) return result;
  // Two threads initialising one decoder at once: the first keeps its picture.
  if (InterlockedCompareExchangePointer(reinterpret_cast<void *volatile *>(&state->picture), picture, nullptr) !=
      nullptr) {
    free(picture);
    return WINCODEC_ERR_WRONGSTATE;
  }
  return S_OK;
}

HRESULT GetDecoderFrameCount(const WicDecoderState *state, UINT *count) {
  if (count == nullptr) return E_INVALIDARG;
  if (state->picture == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
  *count = 1;
  return S_OK;
}

// Succeeds only where WIC can find the decoder under its CLSID, that is, once it is registered.
// COM must be initialised on the calling thread. The factory and the component are released here,
// and the caller gets the one reference from QueryInterface.
HRESULT GetRegisteredDecoderInfo(IWICBitmapDecoderInfo **info) {
  if (info == nullptr) return E_INVALIDARG;
  *info = nullptr;
  IWICImagingFactory *factory = nullptr;
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void **>(&factory));
  if (FAILED(result)) return result;
  IWICComponentInfo *component = nullptr;
  result = factory->CreateComponentInfo(WicDecoderClsid, &component);
  factory->Release();
  if (FAILED(result)) return result;
  result = component->QueryInterface(IID_IWICBitmapDecoderInfo, reinterpret_cast<void **>(info));
  component->Release();
  return result;
}

void ReleaseDecoder(WicDecoderState *state) {
  free(state->picture);
  state->picture = nullptr;
}

HRESULT GetFrameSize(UINT *width, UINT *height) {
  if (width == nullptr || height == nullptr) return E_INVALIDARG;
  *width = FrameWidth;
  *height = FrameHeight;
  return S_OK;
}

HRESULT GetFrameResolution(double *dpiX, double *dpiY) {
  if (dpiX == nullptr || dpiY == nullptr) return E_INVALIDARG;
  *dpiX = FrameDpi;
  *dpiY = FrameDpi;
  return S_OK;
}

HRESULT CopyFramePalette(IWICPalette *palette) {
  if (palette == nullptr) return E_INVALIDARG;
  WICColor colours[TRV_COLOURS];
  for (int32_t colour = 0; colour < TRV_COLOURS; ++colour) {
    uint8_t rgb[3];
    trv_colour_rgb(colour, rgb);
    // Packs alpha, red, green, blue from the high byte down, alpha always opaque: 0, 255, 255
    // gives 0xFF00FFFF. Red and green are widened to WICColor before the shift.
    colours[colour] = 0xFF000000u | WICColor{rgb[0]} << 16 | WICColor{rgb[1]} << 8 | rgb[2];
  }
  return palette->InitializeCustom(colours, TRV_COLOURS);
}

HRESULT CopyFramePixels(const trv_picture *picture, const WICRect *rectangle, UINT stride, UINT bufferSize,
                        BYTE *buffer) {
  WICRect whole = {0, 0, FrameWidth, FrameHeight};
  const WICRect &area = rectangle != nullptr ? *rectangle : whole;
  // Subtracting from the frame's size cannot overflow, as X and Y are known not to be negative by
  // then; X + Width could. With X = 600 a width of 40 passes and 41 is refused.
  if (area.X < 0 || area.Y < 0 || area.Width < 0 || area.Height < 0 ||
      area.Width > static_cast<INT>(FrameWidth) - area.X || area.Height > static_cast<INT>(FrameHeight) - area.Y) {
    return E_INVALIDARG;
  }
  if (area.Width == 0 || area.Height == 0) return S_OK;
  if (buffer == nullptr) return E_INVALIDARG;
  // Rounds up to whole bytes: 5 pixels take 3.
  UINT rowBytes = (static_cast<UINT>(area.Width) + 1) / 2;
  if (stride < rowBytes) return E_INVALIDARG;
  // The last row needs only its own bytes, not a full stride. The whole frame at a stride of 324
  // needs 324 * 399 + 320 = 129596 bytes. The 64-bit product keeps a huge stride from wrapping
  // round to a small number.
  if (ULONGLONG{stride} * static_cast<UINT>(area.Height - 1) + rowBytes > bufferSize) {
    return WINCODEC_ERR_INSUFFICIENTBUFFER;
  }
  for (INT row = 0; row < area.Height; ++row) {
    // Starts at the rectangle's left edge, so even with an odd X the first pixel lands in a high
    // nibble.
    const uint8_t *colours = ShownRow(picture, static_cast<UINT>(area.Y + row)) + area.X;
    BYTE *out = buffer + static_cast<size_t>(stride) * static_cast<UINT>(row);
    INT pairs = area.Width / 2;
    // The left pixel goes high: colours 5 and 3 give 0x53.
    for (INT pair = 0; pair < pairs; ++pair) out[pair] = static_cast<BYTE>(colours[2 * pair] << 4 | colours[2 * pair + 1]);
    // An odd width leaves one pixel, which fills the high nibble; the low one is 0.
    if (area.Width % 2 != 0) out[pairs] = static_cast<BYTE>(colours[area.Width - 1] << 4);
  }
  return S_OK;
}

// As in the three functions below, the out-parameter may be null and the error code is the same
// either way.
HRESULT NoMetadata(IWICMetadataQueryReader **reader) {
  if (reader != nullptr) *reader = nullptr;
  return WINCODEC_ERR_UNSUPPORTEDOPERATION;
}

HRESULT NoColorContexts(UINT *count) {
  if (count != nullptr) *count = 0;
  return WINCODEC_ERR_UNSUPPORTEDOPERATION;
}

HRESULT NoThumbnail(IWICBitmapSource **thumbnail) {
  if (thumbnail != nullptr) *thumbnail = nullptr;
  return WINCODEC_ERR_CODECNOTHUMBNAIL;
}

HRESULT NoPreview(IWICBitmapSource **preview) {
  if (preview != nullptr) *preview = nullptr;
  return WINCODEC_ERR_UNSUPPORTEDOPERATION;
}
