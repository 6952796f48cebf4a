// A client of trvwic.dll doing what a viewer does through the Windows
// Imaging Component, run under Wine, 64-bit and 32-bit.
//
// usage: wic_client.exe direct DLL SAMPLES_FOLDER SCRATCH_FOLDER [PNG_TO_WRITE]
//          the decoder from the DLL's class factory: every sample through
//          WIC's own file streams, every method, claiming, bad files, the
//          per-user registration; PNG_TO_WRITE receives the 200-line test
//          card's frame, written by WIC's PNG encoder, for a person to look at
//        wic_client.exe installed SAMPLES_FOLDER SCRATCH_FOLDER
//          the decoder as installed, found by WIC itself: every sample through
//          CreateDecoderFromFilename, other formats still with their own
//          decoders, bad files refused
// Prints one line per failed check, then "N passed, N failed"; exits 1 on
// any failure.
#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/windows/check_tally.h"
#include "windows/tests/client_files.h"
#include "windows/tests/endless_stream.h"
#include "trv/trv.h"

namespace {

// Checks the decoder against two independent answers: the picture from trv_decode, packed by
// ExpectedPixels, and the golden PNG read by WIC's own decoder. wmain makes the imaging factory,
// reads the samples and writes the scratch files, then runs CheckDirect, CheckLifetime and
// CheckRegistration, or CheckInstalled alone. Both ways lead through CheckDecoder and CheckFrame;
// they differ in whether the decoder comes from the DLL's class factory or from WIC. Held gives
// COM references back at the end of a scope, which the DllCanUnloadNow checks depend on. The
// direct mode also writes and deletes keys under HKEY_CURRENT_USER.
const CLSID DecoderClsid = {0xE2C983F2, 0x7422, 0x4219, {0xA6, 0xD0, 0x2F, 0xF9, 0xFD, 0xC4, 0x28, 0x96}};
const GUID TrvContainer = {0x350F366E, 0x97CB, 0x4C60, {0x9F, 0x76, 0x8F, 0xD5, 0x56, 0xB2, 0x0A, 0x51}};
const GUID TrvVendor = {0x08B7F8CC, 0x8A96, 0x4BBB, {0x84, 0xC6, 0x1A, 0xEF, 0x76, 0xEF, 0x4A, 0xCA}};
// The CLSID inside these paths is DecoderClsid as text, so a change to one has to be made in the
// others.
const wchar_t ClassKey[] = L"Software\\Classes\\CLSID\\{E2C983F2-7422-4219-A6D0-2FF9FDC42896}";
// WIC finds decoders through the Instance list of this category, where each decoder has a subkey
// named by its CLSID. InstanceKey is our subkey in that list.
const wchar_t InstancesKey[] = L"Software\\Classes\\CLSID\\{7ED96837-96F0-4812-B211-F13C24117ED3}\\Instance";
const wchar_t InstanceKey[] =
    L"Software\\Classes\\CLSID\\{7ED96837-96F0-4812-B211-F13C24117ED3}\\Instance\\"
    L"{E2C983F2-7422-4219-A6D0-2FF9FDC42896}";
// Two pixels share a byte, so a row of 640 pixels takes 320 bytes.
constexpr UINT Width = 640, Height = 400, RowBytes = Width / 2;

using GetClassObjectFunction = HRESULT(__stdcall *)(REFCLSID, REFIID, void **);
using PlainFunction = HRESULT(__stdcall *)();

struct Client : CheckTally {
  // One reference, held for the whole run and released by hand in wmain before CoUninitialize.
  IWICImagingFactory *factory;
  GetClassObjectFunction getClassObject;  // null in the installed mode
  PlainFunction canUnloadNow;
  PlainFunction registerServer;
  PlainFunction unregisterServer;
  // The path the loader reports, compared exactly with InprocServer32.
  std::wstring dllPath;
};

// The releases of COM pointers at the end of a scope.
template <typename T>
struct Held {
  // The one reference this object owns, or null. Copying a Held would copy the bare pointer and
  // release it twice, so it is passed by address.
  T *pointer = nullptr;
  ~Held() {
    if (pointer != nullptr) pointer->Release();
  }
  // For a call that fills in a pointer. What is already held is not released first, so use it only
  // on an empty Held.
  T **out() { return &pointer; }
  // The same for calls that take an interface id and a void **; the id given must be that of T.
  void **outVoid() { return reinterpret_cast<void **>(&pointer); }
  T *operator->() const { return pointer; }
  explicit operator bool() const { return pointer != nullptr; }
};

// Each wide character is cut to one byte, so only ASCII comes through unchanged. The result is
// used for messages and for picking out the test cards by name.
std::string Narrow(const std::wstring &text) { return std::string(text.begin(), text.end()); }

// What the frame must hold: the picture as a viewer shows it, 640 x 400
// colour numbers packed two a byte, the left one in the high nibble.
std::vector<uint8_t> ExpectedPixels(const trv_picture &picture) {
  std::vector<uint8_t> packed(RowBytes * Height);
  for (UINT y = 0; y < Height; ++y) {
    const uint8_t *line = picture.pixels + (y / picture.line_scale) * TRV_WIDTH;
    // The left pixel goes into the high four bits: colours 6 and 1 become 0x61.
    for (UINT x = 0; x < Width; x += 2) packed[y * RowBytes + x / 2] = uint8_t(line[x] << 4 | line[x + 1]);
  }
  return packed;
}

// Undoes the packing for one pixel: x = 5 is in byte 2 of its row, and being odd it is the low
// half.
uint8_t ExpectedColour(const std::vector<uint8_t> &packed, UINT x, UINT y) {
  uint8_t byte = packed[y * RowBytes + x / 2];
  return x % 2 == 0 ? byte >> 4 : byte & 15;
}

// A bitmap source's pixels as 32bppBGRA, through WIC's own format converter.
bool ConvertedToBgra(Client *client, IWICBitmapSource *source, UINT *width, UINT *height,
                     std::vector<uint32_t> *pixels) {
  Held<IWICFormatConverter> converter;
  HRESULT result = client->factory->CreateFormatConverter(converter.out());
  if (SUCCEEDED(result)) {
    // The target format is not indexed, so no palette is handed over.
    result = converter->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
  }
  if (SUCCEEDED(result)) result = converter->GetSize(width, height);
  if (SUCCEEDED(result)) {
    // Sized from the converter's own answer before CopyPixels writes into it, at four bytes a
    // pixel without padding.
    pixels->assign(size_t(*width) * *height, 0);
    result = converter->CopyPixels(nullptr, *width * 4, UINT(pixels->size() * 4),
                                   reinterpret_cast<BYTE *>(pixels->data()));
  }
  // Each step runs only if those before it succeeded, so `result` still holds the first failure
  // when it is reported here.
  return Expect(client, SUCCEEDED(result), "the format converter to 32bppBGRA failed: 0x%08lx", result);
}

// 0xFFRRGGBB, which lies in memory as blue, green, red, alpha. WICColor has the same layout, so
// CheckFrame can compare palette entries with it as well.
uint32_t Bgra(int colour) {
  uint8_t rgb[3];
  trv_colour_rgb(colour, rgb);
  return rgb[2] | rgb[1] << 8 | rgb[0] << 16 | 0xFF000000u;
}

// The golden PNG beside a sample, opened by WIC's own PNG decoder, as
// 32bppBGRA with a 200-line picture's lines doubled.
bool GoldenBgra(Client *client, const std::wstring &pngPath, std::vector<uint32_t> *shown) {
  Held<IWICBitmapDecoder> decoder;
  HRESULT result = client->factory->CreateDecoderFromFilename(pngPath.c_str(), nullptr, GENERIC_READ,
                                                              WICDecodeMetadataCacheOnDemand, decoder.out());
  if (!Expect(client, SUCCEEDED(result), "%s: WIC cannot open the golden PNG: 0x%08lx", Narrow(pngPath).c_str(),
              result)) {
    return false;
  }
  GUID container{};
  decoder->GetContainerFormat(&container);
  // Makes sure that the reference was read by WIC's PNG decoder, independent of the one under
  // test.
  Expect(client, IsEqualGUID(container, GUID_ContainerFormatPng), "%s: not opened by the PNG decoder",
         Narrow(pngPath).c_str());
  Held<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.out()))) return false;
  UINT width = 0, height = 0;
  std::vector<uint32_t> stored;
  if (!ConvertedToBgra(client, frame.pointer, &width, &height, &stored)) return false;
  // The line doubling below is meant for these two heights only.
  if (!Expect(client, width == Width && (height == 200 || height == 400), "%s: golden of %ux%u",
              Narrow(pngPath).c_str(), width, height)) {
    return false;
  }
  shown->assign(size_t(Width) * Height, 0);
  for (UINT y = 0; y < Height; ++y) {
    for (UINT x = 0; x < Width; ++x) (*shown)[y * Width + x] = stored[(y * height / Height) * Width + x];
  }
  return true;
}

// A rectangle of the frame, in any stride: the bytes equal the expected
// ones, the bytes between rows and after the last row are not written.
struct RectangleCase {
  WICRect area;
  // Bytes added to each row beyond what its pixels need.
  UINT extraStride;
};

// An odd X makes an output byte take its halves from two different bytes of the frame, and an odd
// width leaves half a byte over at the end of a row. {639, 399, 1, 1} is the very last pixel, and
// other cases touch the right and bottom edges.
constexpr RectangleCase RectangleCases[] = {
    {{0, 0, 640, 400}, 0},   {{0, 0, 640, 400}, 13}, {{1, 1, 3, 5}, 0},      {{1, 0, 638, 400}, 1},
    {{639, 399, 1, 1}, 0},   {{7, 3, 101, 61}, 7},   {{0, 199, 640, 2}, 0},  {{333, 100, 2, 300}, 2},
    {{2, 398, 637, 2}, 5},
};

void CheckRectangles(Client *client, const char *name, IWICBitmapFrameDecode *frame,
                     const std::vector<uint8_t> &expected) {
  for (const RectangleCase &test : RectangleCases) {
    const WICRect &area = test.area;
    // Rounded up to whole bytes: 101 pixels need 51 bytes, and with 7 extra the stride is 58.
    UINT rowBytes = (area.Width + 1) / 2, stride = rowBytes + test.extraStride;
    // The last row needs no padding, so this is the smallest buffer that must be accepted: for 101
    // x 61 at stride 58 it is 58 * 60 + 51 = 3531 bytes.
    UINT size = stride * (area.Height - 1) + rowBytes;
    // The 16 bytes past `size` are a guard that CopyPixels is not told about. The fill 0xCD shows
    // up untouched bytes, and its halves, 12 and 13, are no colours of the picture, so a pixel
    // left unwritten counts as wrong.
    std::vector<uint8_t> buffer(size + 16, 0xCD);
    HRESULT result = frame->CopyPixels(&area, stride, size, buffer.data());
    if (!Expect(client, result == S_OK, "%s: CopyPixels(%d,%d %dx%d, stride %u): 0x%08lx", name, area.X, area.Y,
                area.Width, area.Height, stride, result)) {
      continue;
    }
    int wrong = 0, touched = 0;
    for (INT row = 0; row < area.Height; ++row) {
      const uint8_t *out = buffer.data() + row * stride;
      for (INT column = 0; column < area.Width; ++column) {
        uint8_t byte = out[column / 2];
        // Output rows start in the high half of their first byte even when area.X is odd, so
        // `column` decides here, not the position in the frame.
        uint8_t got = column % 2 == 0 ? byte >> 4 : byte & 15;
        wrong += got != ExpectedColour(expected, area.X + column, area.Y + row);
      }
      // With an odd width the low half of the last byte belongs to no pixel and must be zero.
      if (area.Width % 2 != 0) wrong += (out[rowBytes - 1] & 15) != 0;
      // Leaves out the last row: what follows it lies past `size` and is counted by the loop
      // below.
      for (UINT pad = rowBytes; pad < stride && row + 1 < area.Height; ++pad) touched += out[pad] != 0xCD;
    }
    for (size_t after = size; after < buffer.size(); ++after) touched += buffer[after] != 0xCD;
    Expect(client, wrong == 0 && touched == 0,
           "%s: CopyPixels(%d,%d %dx%d, stride %u): %d pixels differ, %d bytes outside the rows written", name,
           area.X, area.Y, area.Width, area.Height, stride, wrong, touched);
  }
}

// Every check a viewer's reading makes of one of our decoders, initialised.
void CheckFrame(Client *client, const char *name, IWICBitmapDecoder *decoder, const trv_picture &picture,
                const std::wstring &pngPath, const wchar_t *pngToWrite);

// Used for decoders from the class factory and for those WIC found. In the second case the
// container format also shows that WIC chose our decoder and not another.
void CheckDecoder(Client *client, const char *name, IWICBitmapDecoder *decoder, const trv_picture &picture,
                  const std::wstring &pngPath, const wchar_t *pngToWrite) {
  GUID container{};
  HRESULT result = decoder->GetContainerFormat(&container);
  Expect(client, result == S_OK && IsEqualGUID(container, TrvContainer), "%s: GetContainerFormat is not ours", name);
  UINT count = 0;
  result = decoder->GetFrameCount(&count);
  Expect(client, result == S_OK && count == 1, "%s: GetFrameCount 0x%08lx, %u frames", name, result, count);
  Held<IWICBitmapFrameDecode> missing;
  // Index 1 is the first one past the only frame. The pointer must stay null as well, not just the
  // call fail.
  result = decoder->GetFrame(1, missing.out());
  Expect(client, result == WINCODEC_ERR_FRAMEMISSING && !missing, "%s: GetFrame(1): 0x%08lx", name, result);
  CheckFrame(client, name, decoder, picture, pngPath, pngToWrite);
}

// The calls are in the order WIC demands: the stream before the encoder, the encoder initialised
// before a frame is made, the frame initialised before it is written. The first failure skips the
// rest and is reported once.
void WritePng(Client *client, IWICBitmapSource *frame, const wchar_t *path) {
  Held<IWICStream> stream;
  Held<IWICBitmapEncoder> encoder;
  Held<IWICBitmapFrameEncode> target;
  HRESULT result = client->factory->CreateStream(stream.out());
  if (SUCCEEDED(result)) result = stream->InitializeFromFilename(path, GENERIC_WRITE);
  if (SUCCEEDED(result)) result = client->factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
  if (SUCCEEDED(result)) result = encoder->Initialize(stream.pointer, WICBitmapEncoderNoCache);
  if (SUCCEEDED(result)) result = encoder->CreateNewFrame(target.out(), nullptr);
  if (SUCCEEDED(result)) result = target->Initialize(nullptr);
  if (SUCCEEDED(result)) result = target->WriteSource(frame, nullptr);
  // The frame has to be committed before the encoder; the file is complete only after both.
  if (SUCCEEDED(result)) result = target->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  Expect(client, SUCCEEDED(result), "WIC's PNG encoder could not write the frame: 0x%08lx", result);
}

void CheckFrame(Client *client, const char *name, IWICBitmapDecoder *decoder, const trv_picture &picture,
                const std::wstring &pngPath, const wchar_t *pngToWrite) {
  Held<IWICBitmapFrameDecode> frame;
  HRESULT result = decoder->GetFrame(0, frame.out());
  // All that follows works on the frame, so there is nothing more to test without it.
  if (!Expect(client, result == S_OK && frame, "%s: GetFrame(0): 0x%08lx", name, result)) return;
  UINT width = 0, height = 0;
  frame->GetSize(&width, &height);
  Expect(client, width == Width && height == Height, "%s: frame of %ux%u, expected 640x400", name, width, height);
  WICPixelFormatGUID format{};
  frame->GetPixelFormat(&format);
  Expect(client, IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed), "%s: the frame is not 4bppIndexed", name);
  double dpiX = 0, dpiY = 0;
  frame->GetResolution(&dpiX, &dpiY);
  Expect(client, dpiX == 72.0 && dpiY == 72.0, "%s: %g x %g dpi, expected 72 x 72", name, dpiX, dpiY);

  Held<IWICPalette> palette;
  client->factory->CreatePalette(palette.out());
  // The caller supplies an empty palette object and the frame fills it in.
  result = frame->CopyPalette(palette.pointer);
  WICColor colours[16] = {};
  UINT colourCount = 0;
  // There is room for 16 entries, the most that four bits can address, so a palette with more than
  // the expected 8 shows in colourCount.
  if (SUCCEEDED(result)) result = palette->GetColors(16, colours, &colourCount);
  bool paletteRight = SUCCEEDED(result) && colourCount == TRV_COLOURS;
  // Runs only when the count was right, and stops at the first wrong entry.
  for (UINT colour = 0; paletteRight && colour < colourCount; ++colour) paletteRight = colours[colour] == Bgra(colour);
  Expect(client, paletteRight, "%s: the palette is not the 8 digital colours (0x%08lx, %u colours)", name, result,
         colourCount);

  std::vector<uint8_t> expected = ExpectedPixels(picture);
  std::vector<uint8_t> pixels(expected.size());
  // A null rectangle asks for the whole frame. The buffer has exactly the 128000 bytes needed.
  result = frame->CopyPixels(nullptr, RowBytes, UINT(pixels.size()), pixels.data());
  Expect(client, result == S_OK && pixels == expected, "%s: CopyPixels of the whole frame: 0x%08lx, %s", name,
         result, pixels == expected ? "same bytes" : "other bytes");
  // The same expected bytes serve as the reference for parts of the frame.
  CheckRectangles(client, name, frame.pointer, expected);

  // As a viewer that draws in 32 bits sees it, against the golden PNG.
  std::vector<uint32_t> converted, golden;
  // This comparison does not go through trv_decode, so it can show an error that the decoder and
  // ExpectedPixels have in common. `width` and `height` are overwritten here with the converter's
  // answer.
  if (ConvertedToBgra(client, frame.pointer, &width, &height, &converted) && GoldenBgra(client, pngPath, &golden)) {
    size_t differing = 0;
    for (size_t i = 0; i < golden.size(); ++i) differing += converted[i] != golden[i];
    Expect(client, width == Width && height == Height && differing == 0,
           "%s: converted to 32bppBGRA, %zu of 256000 pixels differ from the golden PNG doubled", name, differing);
  }
  if (pngToWrite != nullptr) WritePng(client, frame.pointer, pngToWrite);
}

// The frame's answers to what it does not have, and to bad arguments.
void CheckFrameRefusals(Client *client, IWICBitmapDecoder *decoder) {
  Held<IWICBitmapFrameDecode> frame;
  if (!Expect(client, SUCCEEDED(decoder->GetFrame(0, frame.out())), "GetFrame(0) failed")) return;
  std::vector<uint8_t> buffer(RowBytes * Height + 1);
  struct ArgumentCase {
    const char *name;
    WICRect area;
    UINT stride;
    UINT size;
    // True passes a null pointer in place of the buffer.
    bool nullBuffer;
    HRESULT expected;
  };
  const UINT whole = RowBytes * Height;
  // Each case breaks one rule, except the empty rectangle, which is allowed. For the huge width, X
  // + Width would overflow a signed 32-bit sum, so the bounds must be tested without it. Three
  // pixels need 2 bytes, hence the refusal of stride 1. The whole frame needs 320 * 399 + 320 =
  // 128000 bytes, so one less is too small, and a stride of 0x80000000 needs more than 32 bits can
  // count.
  const ArgumentCase cases[] = {
      {"negative X", {-1, 0, 2, 1}, RowBytes, whole, false, E_INVALIDARG},
      {"negative Y", {0, -1, 2, 1}, RowBytes, whole, false, E_INVALIDARG},
      {"negative width", {0, 0, -2, 1}, RowBytes, whole, false, E_INVALIDARG},
      {"wider than the frame", {0, 0, 641, 1}, RowBytes + 1, whole, false, E_INVALIDARG},
      {"past the right edge", {639, 0, 2, 1}, RowBytes, whole, false, E_INVALIDARG},
      {"past the bottom", {0, 399, 2, 2}, RowBytes, whole, false, E_INVALIDARG},
      {"below the frame", {0, 400, 1, 1}, RowBytes, whole, false, E_INVALIDARG},
      {"huge width", {1, 0, 0x7FFFFFFF, 1}, RowBytes, whole, false, E_INVALIDARG},
      {"stride below a row", {0, 0, 640, 2}, RowBytes - 1, whole, false, E_INVALIDARG},
      {"odd width's stride", {0, 0, 3, 2}, 1, whole, false, E_INVALIDARG},
      {"buffer a byte short", {0, 0, 640, 400}, RowBytes, whole - 1, false, WINCODEC_ERR_INSUFFICIENTBUFFER},
      {"huge stride", {0, 0, 640, 400}, 0x80000000u, whole, false, WINCODEC_ERR_INSUFFICIENTBUFFER},
      {"no buffer", {0, 0, 640, 400}, RowBytes, whole, true, E_INVALIDARG},
      {"empty rectangle", {5, 5, 0, 0}, RowBytes, whole, false, S_OK},
  };
  for (const ArgumentCase &test : cases) {
    HRESULT result = frame->CopyPixels(&test.area, test.stride, test.size, test.nullBuffer ? nullptr : buffer.data());
    Expect(client, result == test.expected, "CopyPixels, %s: 0x%08lx, expected 0x%08lx", test.name, result,
           test.expected);
  }
  Held<IWICBitmapSource> thumbnail;
  HRESULT result = frame->GetThumbnail(thumbnail.out());
  Expect(client, result == WINCODEC_ERR_CODECNOTHUMBNAIL && !thumbnail, "frame GetThumbnail: 0x%08lx", result);
  Held<IWICMetadataQueryReader> reader;
  result = frame->GetMetadataQueryReader(reader.out());
  Expect(client, result == WINCODEC_ERR_UNSUPPORTEDOPERATION && !reader, "frame GetMetadataQueryReader: 0x%08lx",
         result);
  // Starts at 7 so that the check can tell whether the call really set it to 0.
  UINT contexts = 7;
  result = frame->GetColorContexts(0, nullptr, &contexts);
  Expect(client, result == WINCODEC_ERR_UNSUPPORTEDOPERATION && contexts == 0, "frame GetColorContexts: 0x%08lx",
         result);
  result = frame->CopyPalette(nullptr);
  Expect(client, result == E_INVALIDARG, "frame CopyPalette(null): 0x%08lx", result);
}

// What the decoder as a whole does not offer. The palette belongs to the frame, so asking the
// decoder for one must fail even though the frame has it.
void CheckDecoderRefusals(Client *client, IWICBitmapDecoder *decoder) {
  Held<IWICPalette> palette;
  client->factory->CreatePalette(palette.out());
  HRESULT result = decoder->CopyPalette(palette.pointer);
  Expect(client, result == WINCODEC_ERR_PALETTEUNAVAILABLE, "decoder CopyPalette: 0x%08lx", result);
  Held<IWICMetadataQueryReader> reader;
  result = decoder->GetMetadataQueryReader(reader.out());
  Expect(client, result == WINCODEC_ERR_UNSUPPORTEDOPERATION && !reader, "decoder GetMetadataQueryReader: 0x%08lx",
         result);
  Held<IWICBitmapSource> preview, thumbnail;
  result = decoder->GetPreview(preview.out());
  Expect(client, result == WINCODEC_ERR_UNSUPPORTEDOPERATION && !preview, "decoder GetPreview: 0x%08lx", result);
  result = decoder->GetThumbnail(thumbnail.out());
  Expect(client, result == WINCODEC_ERR_CODECNOTHUMBNAIL && !thumbnail, "decoder GetThumbnail: 0x%08lx", result);
  // Not 0 to begin with, so a call that fails without writing the count is noticed.
  UINT contexts = 7;
  result = decoder->GetColorContexts(0, nullptr, &contexts);
  Expect(client, result == WINCODEC_ERR_UNSUPPORTEDOPERATION && contexts == 0, "decoder GetColorContexts: 0x%08lx",
         result);
}

// A stream of WIC's own on a file, as CreateDecoderFromFilename makes one.
bool FileStream(Client *client, const std::wstring &path, Held<IWICStream> *stream) {
  // On failure one check is counted and false returned; the loops that call this then skip the
  // file and go on with the next.
  HRESULT result = client->factory->CreateStream(stream->out());
  if (SUCCEEDED(result)) result = (*stream)->InitializeFromFilename(path.c_str(), GENERIC_READ);
  return Expect(client, SUCCEEDED(result), "cannot open %s as a WIC stream: 0x%08lx", Narrow(path).c_str(), result);
}

// Makes a fresh decoder each time, because one that has been initialised refuses a second
// Initialize. The class factory is let go on return, while the decoder stays with the caller's
// Held.
bool NewDecoder(Client *client, Held<IWICBitmapDecoder> *decoder) {
  Held<IClassFactory> classFactory;
  HRESULT result = client->getClassObject(DecoderClsid, IID_IClassFactory, classFactory.outVoid());
  if (SUCCEEDED(result)) result = classFactory->CreateInstance(nullptr, IID_IWICBitmapDecoder, decoder->outVoid());
  return Expect(client, SUCCEEDED(result), "no decoder from the class factory: 0x%08lx", result);
}

struct Sample {
  // The file's name without its folder, for messages and for finding the two test cards.
  std::string name;
  std::wstring path;
  // Where the golden PNG is expected; AddSamples builds the path without looking for the file.
  std::wstring png;
  trv_picture picture;
};

void AddSamples(std::vector<Sample> *samples, const std::wstring &folder, const wchar_t *pattern) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
  // No match, or no such folder, adds nothing; the count in ReadSamples is what notices it.
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring file = found.cFileName;
    Sample sample;
    sample.name = Narrow(file);
    sample.path = folder + L"\\" + file;
    // Cuts the last four characters, which fits both .trv and .tr4: a.tr4 leads to a.png in the
    // same folder.
    sample.png = folder + L"\\" + file.substr(0, file.size() - 4) + L".png";
    std::vector<uint8_t> bytes = ReadFileBytes(sample.path);
    // A file that trv_decode refuses is left out without a message, so only pictures with a known
    // right answer become samples.
    if (trv_decode(bytes.data(), bytes.size(), &sample.picture) == TRV_OK) samples->push_back(sample);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

std::vector<Sample> ReadSamples(Client *client, const std::wstring &folder) {
  std::vector<Sample> samples;
  AddSamples(&samples, folder, L"*.trv");
  AddSamples(&samples, folder + L"\\edge", L"*.trv");
  AddSamples(&samples, folder + L"\\edge", L"*.tr4");
  // Without a lower limit, a wrong folder would leave the loops over samples with nothing to do
  // and the run could pass.
  Expect(client, samples.size() >= 20, "only %zu samples found in %s", samples.size(), Narrow(folder).c_str());
  return samples;
}

// Files that are not pictures of ours, or not whole ones, written into the
// scratch folder.
struct ScratchFiles {
  // WriteScratchFiles fills these fields by position, so a new or moved field must be matched in
  // its list of names.
  std::wstring picture_dat;   // a whole picture whose name does not end in ours
  std::wstring picture_tr4;   // the same picture as PICTURE.TR4
  std::wstring icon;          // an icon: its first byte is 0, as ours may be
  std::wstring bmp;
  std::wstring zeros_dat;     // a cut picture (byte 0 first) without our ending
  std::wstring empty_trv;
  std::wstring cut_trv;
  std::wstring byte4_trv;     // a first byte no picture has
  std::wstring huge_trv;      // a whole picture, then trailing bytes past the limit
};

// The 40 bytes of an uncompressed BITMAPINFOHEADER, as icons and BMP files
// hold it.
void AppendInfoHeader(std::vector<uint8_t> *bytes, LONG width, LONG height, WORD bitsPerPixel) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bitsPerPixel;
  // The header is copied as it lies in memory, which on x86 is the low-byte-first order the files
  // use.
  const uint8_t *raw = reinterpret_cast<const uint8_t *>(&header);
  bytes->insert(bytes->end(), raw, raw + sizeof header);
}

// The 14 bytes first written are the 6-byte directory and the first 8 bytes of its entry. The size
// and the offset complete the entry, which makes 22 bytes, where the image begins.
std::vector<uint8_t> IconBytes() {
  // One 16 x 16 image of 32 bits: the directory, its entry, a
  // BITMAPINFOHEADER of twice the height, the colours, the AND mask.
  std::vector<uint8_t> icon = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
  // 40 bytes of header, 1024 of colours and 64 of mask make 1128. A mask row of 16 bits is padded
  // to 4 bytes, hence 16 * 4.
  const uint32_t imageBytes = 40 + 16 * 16 * 4 + 16 * 4, offset = 22;
  for (uint32_t value : {imageBytes, offset}) {
    // Appends the four bytes of the value, lowest first.
    for (int shift = 0; shift < 32; shift += 8) icon.push_back(uint8_t(value >> shift));
  }
  // The height is 32 for a 16-line icon, because it counts the colour rows and the mask rows
  // together.
  AppendInfoHeader(&icon, 16, 32, 32);
  for (int pixel = 0; pixel < 256; ++pixel) icon.insert(icon.end(), {0x20, 0x80, 0xE0, 0xFF});
  icon.insert(icon.end(), 16 * 4, 0);
  return icon;
}

std::vector<uint8_t> BmpBytes() {
  // 2 x 2 pixels of 24 bits, rows padded to 8 bytes.
  std::vector<uint8_t> bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
  // Together with the 14 bytes above, the headers take 54 bytes, the offset given there for the
  // pixels.
  AppendInfoHeader(&bmp, 2, 2, 24);
  // Two rows of 6 colour bytes and 2 of padding make 16 bytes, and 54 + 16 = 70 is the file size
  // stated at the start.
  bmp.insert(bmp.end(), 16, 0x7F);
  return bmp;
}

// Derives the broken files from one good picture, which must not be empty because its first byte
// is overwritten. The returned paths are used even if writing failed; the failed check tells of
// it.
ScratchFiles WriteScratchFiles(Client *client, const std::wstring &scratch, const std::vector<uint8_t> &picture) {
  ScratchFiles files{scratch + L"\\picture.dat", scratch + L"\\PICTURE.TR4", scratch + L"\\icon.ico",
                     scratch + L"\\two.bmp",     scratch + L"\\zeros.dat",   scratch + L"\\empty.trv",
                     scratch + L"\\cut.trv",     scratch + L"\\byte4.trv",   scratch + L"\\huge.trv"};
  std::vector<uint8_t> cut(picture.begin(), picture.begin() + picture.size() / 2);
  std::vector<uint8_t> byte4 = picture;
  byte4[0] = 4;
  std::vector<uint8_t> huge = picture;
  // The added bytes are zeros, and the length ends one byte over the limit, the shortest file that
  // is too long.
  huge.resize(size_t{TRV_MAX_INPUT_BYTES} + 1, 0);
  // The && chain stops at the first failure, so the files after it are not written.
  bool written = WriteFileBytes(files.picture_dat, picture) && WriteFileBytes(files.picture_tr4, picture) &&
                 WriteFileBytes(files.icon, IconBytes()) && WriteFileBytes(files.bmp, BmpBytes()) &&
                 WriteFileBytes(files.zeros_dat, cut) && WriteFileBytes(files.empty_trv, {}) &&
                 WriteFileBytes(files.cut_trv, cut) && WriteFileBytes(files.byte4_trv, byte4) &&
                 WriteFileBytes(files.huge_trv, huge);
  Expect(client, written, "cannot write the scratch files into %s", Narrow(scratch).c_str());
  return files;
}

// QueryCapability claims whole pictures with our endings, and streams
// without a name by their bytes; the stream's position is kept.
void CheckClaiming(Client *client, const ScratchFiles &files, const std::vector<uint8_t> &picture) {
  struct ClaimCase {
    const wchar_t *path;
    DWORD expected;
  };
  // PICTURE.TR4 must be claimed although its ending is in capitals. picture.dat has the same bytes
  // and is not claimed, because a stream with a name needs our ending too. The rest fail by their
  // contents, by their names or by both.
  const ClaimCase cases[] = {
      {files.picture_tr4.c_str(), WICBitmapDecoderCapabilityCanDecodeAllImages},
      {files.picture_dat.c_str(), 0},
      {files.icon.c_str(), 0},
      {files.zeros_dat.c_str(), 0},
      {files.empty_trv.c_str(), 0},
      {files.cut_trv.c_str(), 0},
      {files.byte4_trv.c_str(), 0},
      {files.huge_trv.c_str(), 0},
  };
  for (const ClaimCase &test : cases) {
    Held<IWICStream> stream;
    Held<IWICBitmapDecoder> decoder;
    if (!FileStream(client, test.path, &stream) || !NewDecoder(client, &decoder)) continue;
    LARGE_INTEGER at;
    // Starts one byte in, so the decoder must go back to the beginning to judge the file and
    // afterwards return to 1. Starting at 0 would not tell a restored position from a rewound one.
    at.QuadPart = 1;
    stream->Seek(at, STREAM_SEEK_SET, nullptr);
    // Neither of the expected answers, so a call that leaves it unset is caught.
    DWORD capability = 0xFFFF;
    HRESULT result = decoder->QueryCapability(stream.pointer, &capability);
    ULARGE_INTEGER position{};
    LARGE_INTEGER none{};
    // Moving by 0 from the current place only reports the position.
    stream->Seek(none, STREAM_SEEK_CUR, &position);
    Expect(client, result == S_OK && capability == test.expected,
           "QueryCapability(%s): 0x%08lx, capability %lu, expected %lu", Narrow(test.path).c_str(), result,
           capability, test.expected);
    Expect(client, position.QuadPart == 1, "QueryCapability(%s) moved the stream to %llu",
           Narrow(test.path).c_str(), position.QuadPart);
  }
  // A stream in memory has no name: its bytes decide.
  Held<IWICStream> memory;
  Held<IWICBitmapDecoder> decoder;
  client->factory->CreateStream(memory.out());
  std::vector<uint8_t> bytes = picture;
  // The stream reads from this memory without copying it, so `bytes` must stay alive and unchanged
  // while the decoder uses the stream.
  memory->InitializeFromMemory(bytes.data(), DWORD(bytes.size()));
  if (NewDecoder(client, &decoder)) {
    DWORD capability = 0;
    HRESULT result = decoder->QueryCapability(memory.pointer, &capability);
    Expect(client, result == S_OK && capability == WICBitmapDecoderCapabilityCanDecodeAllImages,
           "QueryCapability of a picture in memory: 0x%08lx, capability %lu", result, capability);
    // Each call leaves out one of the two pointers.
    Expect(client, decoder->QueryCapability(nullptr, &capability) == E_INVALIDARG &&
                       decoder->QueryCapability(memory.pointer, nullptr) == E_INVALIDARG,
           "QueryCapability must refuse null arguments");
  }
}

// Streams too long for a picture: one that says so is refused unread, one
// that does not is read no further than the limit.
void CheckLongStreams(Client *client, const std::vector<uint8_t> &picture) {
  // The second round uses 0, for which EndlessStream's Stat fails, so the reader has to find the
  // end of its patience by counting.
  for (ULONGLONG statedSize : {ULONGLONG{TRV_MAX_INPUT_BYTES} + 1, ULONGLONG{0}}) {
    const char *name = statedSize != 0 ? "a stream stating a size over the limit" : "an endless stream";
    // One stream for each call, so that the bytes read are counted apart. They are declared before
    // the decoders and therefore outlive them, which matters if a decoder still holds a reference
    // when it is released.
    EndlessStream claimed, initialized;
    claimed.head = initialized.head = picture;
    claimed.statedSize = initialized.statedSize = statedSize;
    Held<IWICBitmapDecoder> decoder, other;
    if (!NewDecoder(client, &decoder) || !NewDecoder(client, &other)) return;
    DWORD capability = 9;
    // Being unable to claim a stream is an ordinary answer here, S_OK with capability 0; only
    // Initialize reports an error.
    HRESULT result = decoder->QueryCapability(&claimed, &capability);
    Expect(client, result == S_OK && capability == 0, "QueryCapability of %s: 0x%08lx, capability %lu", name, result,
           capability);
    result = other->Initialize(&initialized, WICDecodeMetadataCacheOnDemand);
    Expect(client, result == WINCODEC_ERR_BADIMAGE, "Initialize of %s: 0x%08lx", name, result);
    // Nothing may be read when the stated size already says too much. Otherwise one byte past the
    // limit is allowed, as that is how a reader finds out.
    ULONGLONG most = statedSize != 0 ? 0 : ULONGLONG{TRV_MAX_INPUT_BYTES} + 1;
    Expect(client, claimed.served <= most && initialized.served <= most,
           "%s: %llu and %llu bytes read, at most %llu expected", name, claimed.served, initialized.served, most);
  }
}

// Initialize of files that are no whole picture: the reason in WIC's words.
void CheckBadInitialize(Client *client, const ScratchFiles &files) {
  struct BadCase {
    const wchar_t *path;
    HRESULT expected;
  };
  // An empty file and a first byte of 4 cannot be ours at all, so the format is unknown. The icon
  // starts with 0, as our pictures may, and so counts as a damaged picture, like the cut and the
  // overlong file.
  const BadCase cases[] = {{files.empty_trv.c_str(), WINCODEC_ERR_UNKNOWNIMAGEFORMAT},
                           {files.byte4_trv.c_str(), WINCODEC_ERR_UNKNOWNIMAGEFORMAT},
                           {files.icon.c_str(), WINCODEC_ERR_BADIMAGE},
                           {files.cut_trv.c_str(), WINCODEC_ERR_BADIMAGE},
                           {files.huge_trv.c_str(), WINCODEC_ERR_BADIMAGE}};
  for (const BadCase &test : cases) {
    Held<IWICStream> stream;
    Held<IWICBitmapDecoder> decoder;
    if (!FileStream(client, test.path, &stream) || !NewDecoder(client, &decoder)) continue;
    HRESULT result = decoder->Initialize(stream.pointer, WICDecodeMetadataCacheOnDemand);
    Expect(client, result == test.expected, "Initialize(%s): 0x%08lx, expected 0x%08lx", Narrow(test.path).c_str(),
           result, test.expected);
    UINT count = 9;
    Held<IWICBitmapFrameDecode> frame;
    // The decoder must answer as if Initialize had never been called, and hand out no frame
    // pointer.
    Expect(client, decoder->GetFrameCount(&count) == WINCODEC_ERR_NOTINITIALIZED &&
                       decoder->GetFrame(0, frame.out()) == WINCODEC_ERR_NOTINITIALIZED && !frame,
           "%s: a failed Initialize must leave no frame", Narrow(test.path).c_str());
  }
}

// The decoder from the class factory, on every sample and every bad file.
void CheckDirect(Client *client, const std::vector<Sample> &samples, const ScratchFiles &files,
                 const std::vector<uint8_t> &card200, const wchar_t *pngToWrite) {
  for (const Sample &sample : samples) {
    Held<IWICStream> stream;
    Held<IWICBitmapDecoder> decoder;
    if (!FileStream(client, sample.path, &stream) || !NewDecoder(client, &decoder)) continue;
    DWORD capability = 0;
    // Must come before Initialize, since an initialised decoder refuses the question. The same
    // stream is used for both, which works because QueryCapability puts the position back.
    HRESULT result = decoder->QueryCapability(stream.pointer, &capability);
    Expect(client, result == S_OK && capability == WICBitmapDecoderCapabilityCanDecodeAllImages,
           "%s: QueryCapability 0x%08lx, capability %lu", sample.name.c_str(), result, capability);
    result = decoder->Initialize(stream.pointer, WICDecodeMetadataCacheOnDemand);
    if (!Expect(client, result == S_OK, "%s: Initialize 0x%08lx", sample.name.c_str(), result)) continue;
    bool card = sample.name == "test_card_200.trv";
    CheckDecoder(client, sample.name.c_str(), decoder.pointer, sample.picture, sample.png,
                 card ? pngToWrite : nullptr);
    // These answers do not depend on the picture, so one sample is enough. The 200-line card is
    // also the one written as a PNG.
    if (card) {
      CheckFrameRefusals(client, decoder.pointer);
      CheckDecoderRefusals(client, decoder.pointer);
      // Must follow the checks above, which need the decoder in its first, successful state.
      result = decoder->Initialize(stream.pointer, WICDecodeMetadataCacheOnDemand);
      Expect(client, result == WINCODEC_ERR_WRONGSTATE, "a second Initialize: 0x%08lx", result);
      result = decoder->QueryCapability(stream.pointer, &capability);
      Expect(client, result == WINCODEC_ERR_WRONGSTATE, "QueryCapability once initialised: 0x%08lx", result);
    }
  }
  CheckClaiming(client, files, card200);
  CheckBadInitialize(client, files);
  CheckLongStreams(client, card200);

  // Asked by name, a picture is decoded whatever its file is called.
  Held<IWICStream> stream;
  Held<IWICBitmapDecoder> decoder;
  if (FileStream(client, files.picture_dat, &stream) && NewDecoder(client, &decoder)) {
    // The name matters only to QueryCapability, which gives 0 for this same file in CheckClaiming.
    HRESULT result = decoder->Initialize(stream.pointer, WICDecodeMetadataCacheOnDemand);
    Expect(client, result == S_OK, "Initialize of a picture named picture.dat: 0x%08lx", result);
  }
}

// A frame outlives its decoder's last reference, and DllCanUnloadNow counts.
void CheckLifetime(Client *client, const Sample &sample) {
  // The decoder and the frame are kept as bare pointers here because the order of their releases
  // is what is being tested.
  Held<IWICStream> stream;
  if (!FileStream(client, sample.path, &stream)) return;
  IWICBitmapDecoder *decoder = nullptr;
  Held<IClassFactory> classFactory;
  client->getClassObject(DecoderClsid, IID_IClassFactory, classFactory.outVoid());
  if (!Expect(client, bool(classFactory), "no class factory")) return;
  IUnknown *aggregated = nullptr;
  // A non-null outer object is what asks for aggregation, and the class factory serves as one.
  Expect(client, classFactory->CreateInstance(classFactory.pointer, IID_IUnknown,
                                              reinterpret_cast<void **>(&aggregated)) == CLASS_E_NOAGGREGATION,
         "CreateInstance must refuse aggregation");
  // Not null, so a refusal that forgets to clear the pointer is noticed.
  void *none = reinterpret_cast<void *>(1);
  Expect(client, client->getClassObject(IID_IUnknown, IID_IClassFactory, &none) == CLASS_E_CLASSNOTAVAILABLE &&
                     none == nullptr,
         "DllGetClassObject must refuse another CLSID");
  classFactory->CreateInstance(nullptr, IID_IWICBitmapDecoder, reinterpret_cast<void **>(&decoder));
  if (!Expect(client, decoder != nullptr, "no decoder")) return;
  IWICBitmapFrameDecode *frame = nullptr;
  decoder->Initialize(stream.pointer, WICDecodeMetadataCacheOnDemand);
  decoder->GetFrame(0, &frame);
  // The last reference to the decoder that this code holds. The frame must keep what it needs
  // alive for the CopyPixels below.
  decoder->Release();
  if (!Expect(client, frame != nullptr, "no frame")) return;
  Expect(client, client->canUnloadNow() == S_FALSE, "DllCanUnloadNow while a frame lives must be S_FALSE");
  std::vector<uint8_t> expected = ExpectedPixels(sample.picture), pixels(expected.size());
  HRESULT result = frame->CopyPixels(nullptr, RowBytes, UINT(pixels.size()), pixels.data());
  Expect(client, result == S_OK && pixels == expected, "a frame whose decoder was released: 0x%08lx", result);
  frame->Release();
  // The class factory is still held, yet S_OK is expected, so a reference to the factory alone
  // must not count; LockServer must.
  Expect(client, client->canUnloadNow() == S_OK, "DllCanUnloadNow once all objects are released must be S_OK");
  classFactory->LockServer(TRUE);
  Expect(client, client->canUnloadNow() == S_FALSE, "DllCanUnloadNow while the server is locked must be S_FALSE");
  classFactory->LockServer(FALSE);
}

// A null name reads the default value. "(none)" is returned for a missing value, for one that is
// not REG_SZ and for one that does not fit in 1024 characters.
std::wstring TextValue(HKEY root, const std::wstring &key, const wchar_t *name) {
  wchar_t text[1024];
  DWORD bytes = sizeof text;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS) return L"(none)";
  return text;
}

// Looks only at the key itself, so a key without values counts as existing.
bool KeyExists(HKEY root, const wchar_t *key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// The per-user registration of the zip: WIC's description of the decoder,
// read back, then taken away exactly, another decoder's entry kept.
void CheckRegistration(Client *client) {
  // An entry planted beside ours, to show that removal deletes our subkey and not the whole list.
  const std::wstring other = std::wstring(InstancesKey) + L"\\{11111111-2222-3333-4444-555555555555}";
  const wchar_t otherName[] = L"Another decoder";
  RegSetKeyValueW(HKEY_CURRENT_USER, other.c_str(), L"FriendlyName", REG_SZ, otherName, sizeof otherName);
  for (int round = 1; round <= 2; ++round) {  // registering twice is the same as once
    Expect(client, client->registerServer() == S_OK, "DllRegisterServer failed (round %d)", round);
    std::wstring server = std::wstring(ClassKey) + L"\\InprocServer32";
    Expect(client, TextValue(HKEY_CURRENT_USER, server, nullptr) == client->dllPath,
           "InprocServer32 is not the DLL's path");
    Expect(client, TextValue(HKEY_CURRENT_USER, server, L"ThreadingModel") == L"Both", "ThreadingModel is not Both");
    struct TextCase {
      const wchar_t *name;
      const wchar_t *text;
    };
    // The first two are TrvContainer and TrvVendor as text and must change with them. The
    // comparison is exact, so the case of the digits and the order of the endings count.
    const TextCase texts[] = {{L"ContainerFormat", L"{350F366E-97CB-4C60-9F76-8FD556B20A51}"},
                              {L"Vendor", L"{08B7F8CC-8A96-4BBB-84C6-1AEF76EF4ACA}"},
                              {L"FileExtensions", L".trv,.tr4"},
                              {L"MimeTypes", L"image/x-derez-trv"},
                              {L"FriendlyName", L"Derez(4bit) picture decoder"}};
    for (const TextCase &text : texts) {
      Expect(client, TextValue(HKEY_CURRENT_USER, ClassKey, text.name) == text.text, "%ls is %ls", text.name,
             TextValue(HKEY_CURRENT_USER, ClassKey, text.name).c_str());
    }
    Expect(client, TextValue(HKEY_CURRENT_USER, InstanceKey, L"CLSID") == L"{E2C983F2-7422-4219-A6D0-2FF9FDC42896}",
           "the decoder is not in WIC's list of decoders");
    // There is room for more than the one byte expected, so a longer value shows in the byte
    // counts instead of only failing to fit.
    BYTE pattern[4] = {}, mask[4] = {};
    DWORD patternBytes = sizeof pattern, maskBytes = sizeof mask;
    std::wstring patternKey = std::wstring(ClassKey) + L"\\Patterns\\0";
    RegGetValueW(HKEY_CURRENT_USER, patternKey.c_str(), L"Pattern", RRF_RT_REG_BINARY, nullptr, pattern, &patternBytes);
    RegGetValueW(HKEY_CURRENT_USER, patternKey.c_str(), L"Mask", RRF_RT_REG_BINARY, nullptr, mask, &maskBytes);
    // A file matches when its first byte, under the mask, equals the pattern. FC drops the two
    // lowest bits, so bytes 0 to 3 match, while 4 & 0xFC = 4 does not.
    Expect(client, patternBytes == 1 && pattern[0] == 0 && maskBytes == 1 && mask[0] == 0xFC,
           "the pattern is not 00 under the mask FC");
    std::wstring formatKey = std::wstring(ClassKey) + L"\\Formats\\{6FDDC324-4E03-4BFE-B185-3D77768DC903}";
    Expect(client, KeyExists(HKEY_CURRENT_USER, formatKey.c_str()), "4bppIndexed is not among the formats");
  }
  Expect(client, client->unregisterServer() == S_OK, "DllUnregisterServer failed");
  // Both places must be cleared: the class itself and its entry in WIC's list.
  Expect(client, !KeyExists(HKEY_CURRENT_USER, ClassKey) && !KeyExists(HKEY_CURRENT_USER, InstanceKey),
         "DllUnregisterServer left keys of ours");
  Expect(client, TextValue(HKEY_CURRENT_USER, other, L"FriendlyName") == otherName,
         "DllUnregisterServer took away another decoder's entry");
  Expect(client, client->unregisterServer() == S_OK, "DllUnregisterServer a second time must succeed");
  // Removes the planted entry by deleting the whole per-user list it stands in.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{7ED96837-96F0-4812-B211-F13C24117ED3}");
}

// The decoder as installed, found by WIC as any viewer's request finds it.
void CheckInstalled(Client *client, const std::vector<Sample> &samples, const ScratchFiles &files) {
  for (const Sample &sample : samples) {
    Held<IWICBitmapDecoder> decoder;
    // WIC chooses the decoder here; nothing in this call names ours. CheckDecoder then tells by
    // the container format which one it was.
    HRESULT result = client->factory->CreateDecoderFromFilename(sample.path.c_str(), nullptr, GENERIC_READ,
                                                                WICDecodeMetadataCacheOnDemand, decoder.out());
    if (!Expect(client, result == S_OK, "CreateDecoderFromFilename(%s): 0x%08lx", sample.name.c_str(), result)) {
      continue;
    }
    CheckDecoder(client, sample.name.c_str(), decoder.pointer, sample.picture, sample.png, nullptr);
    // The description is the same for every picture, so one sample is enough to read it.
    if (sample.name == "test_card_400.trv") {
      Held<IWICBitmapDecoderInfo> info;
      result = decoder->GetDecoderInfo(info.out());
      wchar_t text[128] = {};
      UINT length = 0;
      GUID vendor{};
      if (SUCCEEDED(result)) result = info->GetFileExtensions(128, text, &length);
      if (SUCCEEDED(result)) result = info->GetVendorGUID(&vendor);
      // TrvVendor shows that the information is about our decoder, and the endings must read
      // exactly as CheckRegistration expects them.
      Expect(client, SUCCEEDED(result) && std::wstring(text) == L".trv,.tr4" && IsEqualGUID(vendor, TrvVendor),
             "GetDecoderInfo: 0x%08lx, extensions %ls", result, text);
    }
  }
  // Other formats keep their own decoders; what is not a whole picture is
  // refused by every decoder.
  struct OtherCase {
    std::wstring path;
    const GUID *container;  // null: no decoder may take it
  };
  // The icon shares its first byte with our pictures, so it shows whether our decoder takes files
  // that are not its own. The PNG is the one beside the first sample, which is why the list is
  // tested for being empty.
  const OtherCase others[] = {{files.icon, &GUID_ContainerFormatIco},
                              {files.bmp, &GUID_ContainerFormatBmp},
                              {samples.empty() ? files.bmp : samples.front().png, &GUID_ContainerFormatPng},
                              {files.zeros_dat, nullptr},
                              {files.empty_trv, nullptr},
                              {files.cut_trv, nullptr},
                              {files.byte4_trv, nullptr},
                              {files.huge_trv, nullptr}};
  for (const OtherCase &other : others) {
    Held<IWICBitmapDecoder> decoder;
    HRESULT result = client->factory->CreateDecoderFromFilename(other.path.c_str(), nullptr, GENERIC_READ,
                                                                WICDecodeMetadataCacheOnDemand, decoder.out());
    GUID container{};
    // After a refusal there is no decoder to ask, and `container` stays all zeros.
    if (decoder) decoder->GetContainerFormat(&container);
    if (other.container != nullptr) {
      Expect(client, result == S_OK && IsEqualGUID(container, *other.container),
             "%s: not opened by its own decoder (0x%08lx)", Narrow(other.path).c_str(), result);
    } else {
      Expect(client, FAILED(result) && !decoder, "%s: must be refused, got 0x%08lx", Narrow(other.path).c_str(),
             result);
    }
  }
  // A program that asks for the format by its GUID gets our decoder.
  Held<IWICBitmapDecoder> decoder;
  HRESULT result = client->factory->CreateDecoder(TrvContainer, nullptr, decoder.out());
  Held<IWICStream> stream;
  if (Expect(client, result == S_OK, "CreateDecoder(our container format): 0x%08lx", result) &&
      FileStream(client, files.picture_dat, &stream)) {
    // A decoder made by format has no stream yet, so the caller initialises it. The file's name,
    // picture.dat, plays no part this way.
    result = decoder->Initialize(stream.pointer, WICDecodeMetadataCacheOnDemand);
    Expect(client, result == S_OK, "the decoder asked for by GUID refused picture.dat: 0x%08lx", result);
  }
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  Client client{};
  std::wstring mode = argc > 1 ? argv[1] : L"";
  // Five arguments counting the program's name: mode, DLL, samples and scratch follow it. The
  // installed mode has no DLL and needs four.
  bool direct = mode == L"direct" && argc >= 5;
  if (!direct && !(mode == L"installed" && argc >= 4)) {
    std::printf("usage: wic_client.exe direct DLL SAMPLES SCRATCH [PNG] | installed SAMPLES SCRATCH\n");
    return 2;
  }
  // The DLL's place on the command line shifts the two folders by one in the direct mode.
  std::wstring samplesFolder = argv[direct ? 3 : 2], scratch = argv[direct ? 4 : 3];
  // A multithreaded apartment; the decoder is registered as Both, so it can be created here
  // directly.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void **>(&client.factory));
  // Nothing below works without the imaging factory, so the run ends with this one failure in the
  // tally.
  if (!Expect(&client, SUCCEEDED(result), "no WIC imaging factory: 0x%08lx", result)) return ReportTally(client);

  std::vector<Sample> samples = ReadSamples(&client, samplesFolder);
  std::vector<uint8_t> card200 = ReadFileBytes(samplesFolder + L"\\test_card_200.trv");
  // The result is not looked at, because the folder may exist already. If it could not be made,
  // writing the scratch files fails and is reported.
  CreateDirectoryW(scratch.c_str(), nullptr);
  if (Expect(&client, !card200.empty(), "no test_card_200.trv in %s", Narrow(samplesFolder).c_str())) {
    ScratchFiles files = WriteScratchFiles(&client, scratch, card200);
    if (direct) {
      // Loaded directly, without the registry, so this mode does not need the decoder to be
      // installed. The DLL stays loaded to the end, since the pointers in `client` lead into it.
      HMODULE module = LoadLibraryW(argv[2]);
      if (!Expect(&client, module != nullptr, "cannot load %s (error %lu)", Narrow(argv[2]).c_str(), GetLastError())) {
        return ReportTally(client);
      }
      wchar_t path[MAX_PATH];
      GetModuleFileNameW(module, path, MAX_PATH);
      client.dllPath = path;
      // The step through void * avoids a compiler warning about casting between unlike function
      // types.
      client.getClassObject =
          reinterpret_cast<GetClassObjectFunction>(reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
      client.canUnloadNow = reinterpret_cast<PlainFunction>(reinterpret_cast<void *>(GetProcAddress(module, "DllCanUnloadNow")));
      client.registerServer =
          reinterpret_cast<PlainFunction>(reinterpret_cast<void *>(GetProcAddress(module, "DllRegisterServer")));
      client.unregisterServer =
          reinterpret_cast<PlainFunction>(reinterpret_cast<void *>(GetProcAddress(module, "DllUnregisterServer")));
      // The checks call the pointers without testing them, so they run only if all four were
      // found.
      if (Expect(&client, client.getClassObject && client.canUnloadNow && client.registerServer && client.unregisterServer,
                 "the four exports")) {
        CheckDirect(&client, samples, files, card200, argc > 5 ? argv[5] : nullptr);
        // front() needs at least one sample; an empty list has already been counted as a failure
        // by ReadSamples.
        if (!samples.empty()) CheckLifetime(&client, samples.front());
        CheckRegistration(&client);
        // The checks before this have returned and their Held objects are gone, so an object still
        // counted now was leaked.
        Expect(&client, client.canUnloadNow() == S_OK, "objects left alive at the end");
      }
    } else {
      CheckInstalled(&client, samples, files);
    }
  }
  // Must come before CoUninitialize, after which no COM pointer may be used.
  client.factory->Release();
  CoUninitialize();
  return ReportTally(client);
}
