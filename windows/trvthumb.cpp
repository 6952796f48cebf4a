// trvthumb.dll: Explorer's thumbnails of Derez(4bit) pictures. COM wants
// objects with vtables; the class here is a thin shell over the free
// functions of thumbnail_handler.h.
#include <propsys.h>

#include "windows/com_server.h"
#include "windows/thumbnail_handler.h"

namespace {

// Initialize has to succeed before GetThumbnail can draw, as both work on the one `state_`. The
// destructor frees the picture.
class ThumbnailHandler final : public ComObject<ThumbnailHandler, IInitializeWithStream, IThumbnailProvider> {
 public:
  ~ThumbnailHandler() { ReleasePicture(&state_); }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (object == nullptr) return E_POINTER;
    // Both bases derive from IUnknown, so the cast has to name one of them. COM compares objects
    // by their IUnknown pointer, so this query must keep giving the same base.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IInitializeWithStream)) {
      *object = static_cast<IInitializeWithStream *>(this);
    } else if (IsEqualIID(iid, ThumbnailProviderIid)) {
      *object = static_cast<IThumbnailProvider *>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  STDMETHODIMP Initialize(IStream *stream, DWORD) override { return ReadPictureStream(&state_, stream); }
  STDMETHODIMP GetThumbnail(UINT size, HBITMAP *bitmap, WTS_ALPHATYPE *alpha) override {
    return DrawThumbnail(&state_, size, bitmap, alpha);
  }

 private:
  ThumbnailState state_{};
};

// The one factory of the DLL, which DllGetClassObject offers under ThumbnailHandlerClsid.
ClassFactory<ThumbnailHandler> factory;

}  // namespace

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void **object) {
  return GetServedClassObject(&factory, ThumbnailHandlerClsid, clsid, iid, object);
}

extern "C" HRESULT __stdcall DllCanUnloadNow() { return CanUnloadServer(); }

// Passes the function itself, whose argument is the DLL's path; removal needs no path, as it takes
// no argument.
extern "C" HRESULT __stdcall DllRegisterServer() { return RegisterServerAt(RegisterThumbnailHandler); }

extern "C" HRESULT __stdcall DllUnregisterServer() { return UnregisterThumbnailHandler(); }
