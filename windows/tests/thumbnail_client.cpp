// A client of trvthumb.dll doing what Explorer does, run under 64-bit Wine:
// the class factory, IInitializeWithStream with a memory stream,
// IThumbnailProvider at several sizes with the bitmap read back through
// GetDIBits, bad streams, DllCanUnloadNow, and the registration read back
// from the registry.
//
// usage: thumbnail_client.exe DLL SAMPLES_FOLDER [BMP_TO_WRITE]
// Prints one line per failed check, then "N passed, N failed"; exits 1 on
// any failure. With a third argument, the 256-pixel thumbnail of the
// 200-line test card is written there for a person to look at.
#include <windows.h>
#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/windows/check_tally.h"
#include "windows/tests/client_files.h"
#include "windows/tests/endless_stream.h"
#include "trv/trv.h"

namespace {

// Drives the DLL through its four exports and compares the results with answers worked out here
// from trv_decode and trv_colour_rgb. wmain fills one Client with the export pointers and the
// DLL's path; the checks pass it along, and it carries the tally too. A thumbnail is made by
// ThumbnailOf, through InitializeHandler and CreateHandler, and read by ReadBack, so each one
// comes from a new handler. COM references have to balance, because CheckLifetime and the last
// check in wmain expect DllCanUnloadNow to answer S_OK. CheckRegistration writes and deletes keys
// under HKEY_CURRENT_USER, so a run changes the account it runs under.
const CLSID HandlerClsid = {0x118425A8, 0x0DE5, 0x4070, {0xB3, 0xAB, 0xDE, 0xB6, 0x35, 0x87, 0xF4, 0xE2}};
// The same GUID, in lower case, is the last part of TrvSlot and Tr4Slot. Registry key names ignore
// case, so the two spellings agree.
const IID ThumbnailProviderIid = {0xE357FCCD, 0xA995, 0x4576, {0xB0, 0x1F, 0x23, 0x46, 0x30, 0x15, 0x4E, 0x96}};
// HandlerClsid as text, which must change together with ClassKey and ServerKey. It is compared
// with the registry value character by character, so the hexadecimal digits must be in upper case
// there as well.
const wchar_t ClsidText[] = L"{118425A8-0DE5-4070-B3AB-DEB63587F4E2}";
const wchar_t ClassKey[] = L"Software\\Classes\\CLSID\\{118425A8-0DE5-4070-B3AB-DEB63587F4E2}";
const wchar_t ServerKey[] =
    L"Software\\Classes\\CLSID\\{118425A8-0DE5-4070-B3AB-DEB63587F4E2}\\InprocServer32";
// These paths are relative to HKEY_CURRENT_USER, the only root that TextValue and KeyExists open
// here.
const wchar_t TrvKey[] = L"Software\\Classes\\.trv";
const wchar_t Tr4Key[] = L"Software\\Classes\\.tr4";
const wchar_t TrvSlot[] = L"Software\\Classes\\.trv\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";
const wchar_t Tr4Slot[] = L"Software\\Classes\\.tr4\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";

using GetClassObjectFunction = HRESULT(__stdcall *)(REFCLSID, REFIID, void **);
using PlainFunction = HRESULT(__stdcall *)();

// The four pointers lead into the loaded DLL, so they hold only while it stays loaded; wmain never
// frees it.
struct Client : CheckTally {
  GetClassObjectFunction getClassObject;
  PlainFunction canUnloadNow;
  PlainFunction registerServer;
  PlainFunction unregisterServer;
  // The full path as the loader reports it, not the command line's spelling, because
  // InprocServer32 is compared with it exactly.
  std::wstring dllPath;
};

// Null when the DLL has no such export, which wmain checks before any call. Going through void *
// allows the later cast to each signature without a compiler warning about unlike function types.
void *Export(HMODULE module, const char *name) { return reinterpret_cast<void *>(GetProcAddress(module, name)); }

// The picture as a viewer shows it: 640 x 400 colour numbers.
std::vector<uint8_t> ShownPixels(const trv_picture &picture) {
  std::vector<uint8_t> shown(TRV_WIDTH * TRV_MAX_LINES);
  for (int y = 0; y < TRV_MAX_LINES; ++y) {
    const uint8_t *line = picture.pixels + (y / picture.line_scale) * TRV_WIDTH;
    std::copy(line, line + TRV_WIDTH, shown.begin() + y * TRV_WIDTH);
  }
  return shown;
}

// A colour number as a 32-bit DIB pixel, 0xFFRRGGBB, which lies in memory as blue, green, red, FF.
// Pure red (255, 0, 0) gives 0xFFFF0000. Because the top byte is FF, comparing whole values tests
// opacity too.
uint32_t Bgrx(int colour) {
  uint8_t rgb[3];
  trv_colour_rgb(colour, rgb);
  return rgb[2] | rgb[1] << 8 | rgb[0] << 16 | 0xFF000000u;
}

// A thumbnail read back from its bitmap as Explorer reads it.
struct Thumbnail {
  int width = 0;
  int height = 0;
  // Pixel (x, y) is at y * width + x; rows of 32-bit pixels need no padding.
  std::vector<uint32_t> pixels;  // top-down
};

// Fails for a handle that is no bitmap, for a depth other than 32 bits, and when fewer lines are
// copied than the bitmap has. The bitmap stays the caller's.
bool ReadBack(HBITMAP bitmap, Thumbnail *thumbnail) {
  BITMAP header{};
  if (GetObjectW(bitmap, sizeof header, &header) != sizeof header || header.bmBitsPixel != 32) return false;
  thumbnail->width = header.bmWidth;
  thumbnail->height = header.bmHeight;
  // GetDIBits writes straight into this buffer, so it must have its full size before the call.
  // Widening to size_t first keeps the product from being computed as an int.
  thumbnail->pixels.assign(size_t(header.bmWidth) * header.bmHeight, 0);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = header.bmWidth;
  // A negative height asks for rows from the top down. With a positive one the picture would
  // arrive upside down and the comparisons by position would fail.
  info.bmiHeader.biHeight = -header.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // GetDIBits needs a device context, and the screen's will do, since nothing is drawn. It must be
  // given back with ReleaseDC.
  HDC screen = GetDC(nullptr);
  int lines = GetDIBits(screen, bitmap, 0, header.bmHeight, thumbnail->pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return lines == header.bmHeight;
}

// A handler through the class factory, as Explorer makes one.
IInitializeWithStream *CreateHandler(Client *client) {
  // The caller owns the one reference returned, or gets null after a failed check.
  IClassFactory *factory = nullptr;
  HRESULT result = client->getClassObject(HandlerClsid, IID_IClassFactory, reinterpret_cast<void **>(&factory));
  if (!Expect(client, result == S_OK && factory != nullptr, "DllGetClassObject: 0x%08lx", result)) return nullptr;
  IInitializeWithStream *handler = nullptr;
  result = factory->CreateInstance(nullptr, IID_IInitializeWithStream, reinterpret_cast<void **>(&handler));
  // The handler does not depend on the factory's reference, so this can go before the handler is
  // used.
  factory->Release();
  Expect(client, result == S_OK && handler != nullptr, "CreateInstance: 0x%08lx", result);
  return handler;
}

// Initialises a new handler with `stream`; false (and the handler released)
// when Initialize fails.
HRESULT InitializeHandler(Client *client, IStream *stream, IThumbnailProvider **provider) {
  *provider = nullptr;
  IInitializeWithStream *handler = CreateHandler(client);
  // *provider is still null here, which tells callers that there is nothing to ask or release.
  if (handler == nullptr) return E_FAIL;
  HRESULT result = handler->Initialize(stream, STGM_READ);
  // Asked for even when Initialize failed, so that ExpectRefused can go on to call GetThumbnail on
  // a handler that took no picture. The provider holds a reference of its own, which the caller
  // releases after `handler` is let go.
  handler->QueryInterface(ThumbnailProviderIid, reinterpret_cast<void **>(provider));
  handler->Release();
  return result;
}

// Gives two results: Initialize's in *initialized and GetThumbnail's as the return value.
// GetThumbnail is called whatever Initialize said, so callers that care must look at both.
HRESULT ThumbnailOf(Client *client, const std::vector<uint8_t> &bytes, UINT size, Thumbnail *thumbnail,
                    HRESULT *initialized) {
  IStream *stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  IThumbnailProvider *provider = nullptr;
  *initialized = InitializeHandler(client, stream, &provider);
  // Dropped before GetThumbnail, so the handler must by now have read the stream or hold its own
  // reference to it.
  stream->Release();
  if (provider == nullptr) return E_NOINTERFACE;
  // Deliberately not null: if GetThumbnail fails without clearing it, the check below sees the 1
  // still there.
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  HRESULT result = provider->GetThumbnail(size, &bitmap, &alpha);
  provider->Release();
  if (FAILED(result)) {
    Expect(client, bitmap == nullptr, "a failed GetThumbnail must leave no bitmap");
    return result;
  }
  Expect(client, alpha == WTSAT_RGB, "GetThumbnail: alpha type %d, expected WTSAT_RGB", alpha);
  Expect(client, ReadBack(bitmap, thumbnail), "GetDIBits could not read the thumbnail back");
  // The bitmap belongs to whoever asked for it, so it is deleted once its pixels are copied, even
  // if reading them back failed.
  DeleteObject(bitmap);
  return result;
}

// A size to ask for and the size that must come back: 96 gives 96 x 60, since 96 * 10 / 16 = 60.
// The requests for 320 and 1024 give exactly half and full size, the two scales that CheckAverages
// can judge.
struct SizeCase {
  UINT requested;
  int width;
  int height;
};

// Every picture is shown at 16:10; the larger side is the size asked for,
// but never more than 640.
constexpr SizeCase SizeCases[] = {{32, 32, 20}, {96, 96, 60}, {256, 256, 160}, {320, 320, 200}, {1024, 640, 400}};

// A thumbnail pixel whose covered shown pixels (and one more around them)
// are all one colour has exactly that colour.
void CheckFlatAreas(Client *client, const char *name, const std::vector<uint8_t> &shown,
                    const Thumbnail &thumbnail) {
  int wrong = 0;
  // Shown pixels to one thumbnail pixel, often not a whole number: 640 / 96 is about 6.67.
  double scaleX = double(TRV_WIDTH) / thumbnail.width, scaleY = double(TRV_MAX_LINES) / thumbnail.height;
  for (int y = 0; y < thumbnail.height; ++y) {
    for (int x = 0; x < thumbnail.width; ++x) {
      // The covered columns run from x0 up to but not including x1, with one more on either side
      // to allow for rounding in the scaler. At width 96, x = 1 covers 6.67 to 13.33, so x0 = 6 -
      // 1 = 5 and x1 = 14 + 1 = 15. The limits keep the edge pixels inside the picture.
      int x0 = std::max(0, int(std::floor(x * scaleX)) - 1), x1 = std::min(int{TRV_WIDTH}, int(std::ceil((x + 1) * scaleX)) + 1);
      int y0 = std::max(0, int(std::floor(y * scaleY)) - 1), y1 = std::min(int{TRV_MAX_LINES}, int(std::ceil((y + 1) * scaleY)) + 1);
      uint8_t colour = shown[y0 * TRV_WIDTH + x0];
      bool flat = true;
      // Both loops end at the first differing colour. A thumbnail pixel over a mixed area is not
      // judged here.
      for (int sy = y0; sy < y1 && flat; ++sy) {
        for (int sx = x0; sx < x1 && flat; ++sx) flat = shown[sy * TRV_WIDTH + sx] == colour;
      }
      if (flat && thumbnail.pixels[y * thumbnail.width + x] != Bgrx(colour)) ++wrong;
    }
  }
  Expect(client, wrong == 0, "%s at %dx%d: %d pixels of flat areas are not their area's colour", name,
         thumbnail.width, thumbnail.height, wrong);
}

// At half size each pixel is the rounded mean of its 2 x 2 shown pixels,
// and at full size each pixel is its shown pixel: the average is a true one.
void CheckAverages(Client *client, const char *name, const std::vector<uint8_t> &shown,
                   const Thumbnail &thumbnail) {
  int factor = TRV_WIDTH / thumbnail.width;
  // Goes on only when the scale is exactly 1 or 2. Width 320 gives 2 and 640 gives 1; width 256
  // gives 2 as well, but 2 * 256 = 512 is not 640, so it is left to CheckFlatAreas.
  if (factor * thumbnail.width != TRV_WIDTH || factor > 2) return;
  int wrong = 0;
  for (int y = 0; y < thumbnail.height; ++y) {
    for (int x = 0; x < thumbnail.width; ++x) {
      int sums[3] = {0, 0, 0};
      for (int sy = 0; sy < factor; ++sy) {
        for (int sx = 0; sx < factor; ++sx) {
          uint8_t rgb[3];
          trv_colour_rgb(shown[(y * factor + sy) * TRV_WIDTH + x * factor + sx], rgb);
          for (int c = 0; c < 3; ++c) sums[c] += rgb[c];
        }
      }
      int n = factor * factor;
      // Adding n / 2 before dividing rounds to the nearest value: two pixels of 255 and two of 0
      // sum to 510, and (510 + 2) / 4 = 128. At full size n is 1 and n / 2 is 0, so the colour is
      // unchanged.
      uint32_t expected = (sums[2] + n / 2) / n | (sums[1] + n / 2) / n << 8 | (sums[0] + n / 2) / n << 16 | 0xFF000000u;
      if (thumbnail.pixels[y * thumbnail.width + x] != expected) ++wrong;
    }
  }
  Expect(client, wrong == 0, "%s at %dx%d: %d pixels are not the mean of the pixels they cover", name,
         thumbnail.width, thumbnail.height, wrong);
}

// Decodes the bytes here with trv_decode for the reference, then has the DLL make a thumbnail of
// the same bytes at each size.
void CheckPicture(Client *client, const char *name, const std::vector<uint8_t> &bytes, const wchar_t *bmpPath) {
  trv_picture picture;
  if (!Expect(client, trv_decode(bytes.data(), bytes.size(), &picture) == TRV_OK, "%s: not a picture", name)) {
    return;
  }
  std::vector<uint8_t> shown = ShownPixels(picture);
  for (const SizeCase &size : SizeCases) {
    Thumbnail thumbnail;
    HRESULT initialized = E_FAIL;
    HRESULT result = ThumbnailOf(client, bytes, size.requested, &thumbnail, &initialized);
    if (!Expect(client, initialized == S_OK && result == S_OK, "%s at %u: Initialize 0x%08lx, GetThumbnail 0x%08lx",
                name, size.requested, initialized, result)) {
      // One failed size does not keep the others from being tried.
      continue;
    }
    Expect(client, thumbnail.width == size.width && thumbnail.height == size.height,
           "%s at %u: %dx%d, expected %dx%d", name, size.requested, thumbnail.width, thumbnail.height, size.width,
           size.height);
    int translucent = 0;
    // A comparison counts as 1 when true, so this adds up the pixels whose top byte is not FF.
    for (uint32_t pixel : thumbnail.pixels) translucent += (pixel >> 24) != 0xFF;
    Expect(client, translucent == 0, "%s at %u: %d pixels not opaque", name, size.requested, translucent);
    CheckFlatAreas(client, name, shown, thumbnail);
    CheckAverages(client, name, shown, thumbnail);
    if (bmpPath != nullptr && size.requested == 256) {
      // Written bottom-up as BMP files are, for a person to look at.
      BITMAPFILEHEADER file{};
      BITMAPINFOHEADER info{};
      info.biSize = sizeof info;
      info.biWidth = thumbnail.width;
      // Negative because the rows are written from the top down, the order in which ReadBack
      // stored them.
      info.biHeight = -thumbnail.height;
      info.biPlanes = 1;
      info.biBitCount = 32;
      // Stored low byte first, so the file begins with the letters BM.
      file.bfType = 0x4D42;
      file.bfOffBits = sizeof file + sizeof info;
      // For 256 x 160 pixels this is 14 + 40 bytes of headers and 163840 of pixels, 163894 in all.
      file.bfSize = file.bfOffBits + static_cast<DWORD>(thumbnail.pixels.size() * 4);
      if (FILE *out = _wfopen(bmpPath, L"wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info, sizeof info, 1, out);
        std::fwrite(thumbnail.pixels.data(), 4, thumbnail.pixels.size(), out);
        std::fclose(out);
      }
      bmpPath = nullptr;
    }
  }
}

// With a single colour every weighted mean must give that colour back exactly. Size 96 is the
// telling one, because 640 / 96 is not whole and the weights of partly covered pixels have to add
// up.
void CheckSolidColour(Client *client) {
  std::vector<uint8_t> pixels(TRV_WIDTH * 200, 6);
  std::vector<uint8_t> stream(200000);
  size_t written = 0;
  trv_encode(pixels.data(), 200, stream.data(), stream.size(), &written);
  // The buffer was only a generous guess, so it is cut to the bytes that trv_encode reports;
  // otherwise the stream would carry trailing zeros.
  stream.resize(written);
  Thumbnail thumbnail;
  HRESULT initialized = E_FAIL;
  if (!Expect(client, ThumbnailOf(client, stream, 96, &thumbnail, &initialized) == S_OK, "solid picture failed")) return;
  int wrong = 0;
  for (uint32_t pixel : thumbnail.pixels) wrong += pixel != Bgrx(6);
  Expect(client, wrong == 0, "solid colour 6: %d of %zu pixels differ", wrong, thumbnail.pixels.size());
}

// Both steps must fail: Initialize, and then GetThumbnail on the same handler. The stream stays
// the caller's to release.
void ExpectRefused(Client *client, const char *name, IStream *stream) {
  IThumbnailProvider *provider = nullptr;
  HRESULT initialized = InitializeHandler(client, stream, &provider);
  Expect(client, FAILED(initialized), "%s: Initialize must fail (0x%08lx)", name, initialized);
  if (provider == nullptr) return;
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  HRESULT result = provider->GetThumbnail(96, &bitmap, &alpha);
  Expect(client, FAILED(result) && bitmap == nullptr, "%s: GetThumbnail must fail with no bitmap (0x%08lx)", name,
         result);
  provider->Release();
}

void CheckBadStreams(Client *client, const std::vector<uint8_t> &good) {
  struct BadCase {
    const char *name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> firstByte4 = good;
  // Indexes the first byte, so `good` must not be empty; wmain makes sure of that before calling.
  firstByte4[0] = 4;
  const BadCase cases[] = {{"empty stream", {}},
                           {"cut stream", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
                           {"first byte 4", firstByte4}};
  for (const BadCase &bad : cases) {
    IStream *stream = SHCreateMemStream(bad.bytes.data(), static_cast<UINT>(bad.bytes.size()));
    ExpectRefused(client, bad.name, stream);
    stream->Release();
  }
  // A good picture followed by more than the limit of trailing bytes.
  EndlessStream stated;
  stated.head = good;
  // One byte over the limit is the smallest stated size that must be refused.
  stated.statedSize = ULONGLONG{TRV_MAX_INPUT_BYTES} + 1;
  ExpectRefused(client, "stream stating a size over the limit", &stated);
  // The stream lives on the stack and its Release only counts, so `served` can still be read after
  // the handler is gone.
  Expect(client, stated.served == 0, "a stream stating its size over the limit must not be read (%llu bytes read)",
         stated.served);
  EndlessStream endless;
  endless.head = good;
  ExpectRefused(client, "endless stream", &endless);
  // The one byte past the limit is allowed because a reader needs it to learn that the stream is
  // too long.
  Expect(client, endless.served <= ULONGLONG{TRV_MAX_INPUT_BYTES} + 1,
         "an endless stream must be read no further than the limit (%llu bytes read)", endless.served);
}

// Class factory details and the unload count.
void CheckLifetime(Client *client) {
  IClassFactory *factory = nullptr;
  void *none = reinterpret_cast<void *>(1);
  // IID_IUnknown serves as a CLSID that the DLL cannot have. `none` starts as 1 so that a refusal
  // which does not clear it is noticed.
  Expect(client, client->getClassObject(IID_IUnknown, IID_IClassFactory, &none) == CLASS_E_CLASSNOTAVAILABLE &&
                     none == nullptr,
         "DllGetClassObject must refuse another CLSID");
  client->getClassObject(HandlerClsid, IID_IClassFactory, reinterpret_cast<void **>(&factory));
  if (!Expect(client, factory != nullptr, "no class factory")) return;
  IUnknown *aggregated = nullptr;
  // The factory itself serves as the outer object, since a non-null pointer is what asks for
  // aggregation.
  Expect(client, factory->CreateInstance(reinterpret_cast<IUnknown *>(factory), IID_IUnknown,
                                         reinterpret_cast<void **>(&aggregated)) == CLASS_E_NOAGGREGATION,
         "CreateInstance must refuse aggregation");
  IUnknown *handler = nullptr;
  factory->CreateInstance(nullptr, ThumbnailProviderIid, reinterpret_cast<void **>(&handler));
  Expect(client, client->canUnloadNow() == S_FALSE, "DllCanUnloadNow while an object lives must be S_FALSE");
  if (handler != nullptr) handler->Release();
  // The factory is still held here, yet S_OK is expected: a reference to the factory alone must
  // not keep the DLL loaded. The count is the whole DLL's, so a handler leaked by an earlier check
  // would also fail this one.
  Expect(client, client->canUnloadNow() == S_OK, "DllCanUnloadNow once all objects are released must be S_OK");
  factory->LockServer(TRUE);
  Expect(client, client->canUnloadNow() == S_FALSE, "DllCanUnloadNow while the server is locked must be S_FALSE");
  factory->LockServer(FALSE);
  factory->Release();
  Expect(client, client->canUnloadNow() == S_OK, "DllCanUnloadNow after unlocking must be S_OK");
}

// A null name reads the key's default value. "(none)" stands for a missing value, but also for one
// that is not REG_SZ or does not fit in 1024 characters.
std::wstring TextValue(const wchar_t *key, const wchar_t *name) {
  wchar_t text[1024];
  DWORD bytes = sizeof text;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS) {
    return L"(none)";
  }
  return text;
}

bool KeyExists(const wchar_t *key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// .trv already belongs to a viewer, which set a PerceivedType and a
// thumbnail handler of its own; .tr4 is unknown. Registration adds the
// handler where the slot is free and leaves the viewer's values; removal
// takes away exactly what registration wrote.
void CheckRegistration(Client *client) {
  // Clears what an interrupted run may have left. A missing key only gives an error code, which is
  // ignored.
  RegDeleteTreeW(HKEY_CURRENT_USER, TrvKey);
  RegDeleteTreeW(HKEY_CURRENT_USER, Tr4Key);
  RegDeleteTreeW(HKEY_CURRENT_USER, ClassKey);
  const wchar_t viewer[] = L"SomeViewer.Picture", perceived[] = L"picture";
  // sizeof counts bytes and includes the terminating null, as REG_SZ data should. RegSetKeyValueW
  // creates the key when it is missing.
  RegSetKeyValueW(HKEY_CURRENT_USER, TrvKey, nullptr, REG_SZ, viewer, sizeof viewer);
  RegSetKeyValueW(HKEY_CURRENT_USER, TrvKey, L"PerceivedType", REG_SZ, perceived, sizeof perceived);
  const wchar_t viewerHandler[] = L"{11111111-2222-3333-4444-555555555555}";
  RegSetKeyValueW(HKEY_CURRENT_USER, TrvSlot, nullptr, REG_SZ, viewerHandler, sizeof viewerHandler);

  for (int round = 1; round <= 2; ++round) {  // registering twice is the same as once
    Expect(client, client->registerServer() == S_OK, "DllRegisterServer failed (round %d)", round);
    Expect(client, TextValue(ServerKey, nullptr) == client->dllPath, "InprocServer32 is not the DLL's path: %ls",
           TextValue(ServerKey, nullptr).c_str());
    Expect(client, TextValue(ServerKey, L"ThreadingModel") == L"Apartment", "ThreadingModel: %ls",
           TextValue(ServerKey, L"ThreadingModel").c_str());
    Expect(client, TextValue(Tr4Slot, nullptr) == ClsidText, "the thumbnail slot of .tr4 must name the handler");
    Expect(client, TextValue(TrvSlot, nullptr) == viewerHandler, "the viewer's thumbnail handler of .trv was replaced");
    Expect(client, TextValue(TrvKey, nullptr) == viewer, "the default program of .trv was changed: %ls",
           TextValue(TrvKey, nullptr).c_str());
    Expect(client, TextValue(TrvKey, L"PerceivedType") == perceived, ".trv's own PerceivedType was changed");
    Expect(client, TextValue(Tr4Key, L"PerceivedType") == L"image", ".tr4 must be perceived as an image");
    Expect(client, TextValue(Tr4Key, nullptr) == L"(none)", "a default program was given to .tr4");
  }

  Expect(client, client->unregisterServer() == S_OK, "DllUnregisterServer failed");
  Expect(client, !KeyExists(ClassKey), "the CLSID key remains after DllUnregisterServer");
  // The key was deleted at the start, so registration made all of it and removal must leave none
  // of it behind.
  Expect(client, !KeyExists(Tr4Key), ".tr4 remains although registration made it");
  Expect(client, TextValue(TrvKey, nullptr) == viewer && TextValue(TrvKey, L"PerceivedType") == perceived &&
                     TextValue(TrvSlot, nullptr) == viewerHandler,
         "DllUnregisterServer took away the viewer's own values of .trv");
  Expect(client, client->unregisterServer() == S_OK, "DllUnregisterServer a second time must succeed");
  // The viewer's values were planted by this test, so it removes them itself.
  RegDeleteTreeW(HKEY_CURRENT_USER, TrvKey);
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc < 3) {
    std::printf("usage: thumbnail_client.exe DLL SAMPLES_FOLDER [BMP_TO_WRITE]\n");
    return 2;
  }
  Client client{};
  HMODULE module = LoadLibraryW(argv[1]);
  if (module == nullptr) {
    std::printf("FAIL: cannot load %ls (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(module, path, MAX_PATH);
  client.dllPath = path;
  client.getClassObject = reinterpret_cast<GetClassObjectFunction>(Export(module, "DllGetClassObject"));
  client.canUnloadNow = reinterpret_cast<PlainFunction>(Export(module, "DllCanUnloadNow"));
  client.registerServer = reinterpret_cast<PlainFunction>(Export(module, "DllRegisterServer"));
  client.unregisterServer = reinterpret_cast<PlainFunction>(Export(module, "DllUnregisterServer"));
  // The later checks call these pointers without testing them, so a missing export ends the run
  // here.
  if (!Expect(&client, client.getClassObject && client.canUnloadNow && client.registerServer && client.unregisterServer,
              "the four exports")) {
    return 1;
  }
  // A single-threaded apartment, in line with the ThreadingModel that CheckRegistration expects.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring samples = argv[2];
  std::vector<uint8_t> card200 = ReadFileBytes(samples + L"\\test_card_200.trv");
  std::vector<uint8_t> card400 = ReadFileBytes(samples + L"\\test_card_400.trv");
  // Only these checks need the sample files; the ones after this block make their own data and run
  // in either case.
  if (Expect(&client, !card200.empty() && !card400.empty(), "cannot read the test cards from %ls", argv[2])) {
    CheckPicture(&client, "test_card_200", card200, argc > 3 ? argv[3] : nullptr);
    CheckPicture(&client, "test_card_400", card400, nullptr);
    CheckBadStreams(&client, card200);
  }
  CheckSolidColour(&client);
  CheckLifetime(&client);
  CheckRegistration(&client);
  // Asked last, so that a reference leaked by an earlier check shows up here.
  Expect(&client, client.canUnloadNow() == S_OK, "objects left alive at the end");
  CoUninitialize();
  return ReportTally(client);
}
