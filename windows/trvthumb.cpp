// trvthumb.dll: Explorer's thumbnails of Derez(4bit) pictures. COM wants
// objects with vtables; the classes here are thin shells over the free
// functions of thumbnail_handler.h. The only state outside the objects is
// the count of live objects and server locks, which DllCanUnloadNow reads.
#include <new>

#include <propsys.h>

#include "windows/thumbnail_handler.h"
#include "windows/user_registry.h"

namespace {

LONG liveObjects = 0;

class ThumbnailHandler final : public IInitializeWithStream, public IThumbnailProvider {
 public:
  ThumbnailHandler() { InterlockedIncrement(&liveObjects); }
  ~ThumbnailHandler() {
    ReleasePicture(&state_);
    InterlockedDecrement(&liveObjects);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (object == nullptr) return E_POINTER;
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
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  STDMETHODIMP Initialize(IStream *stream, DWORD) override { return ReadPictureStream(&state_, stream); }
  STDMETHODIMP GetThumbnail(UINT size, HBITMAP *bitmap, WTS_ALPHATYPE *alpha) override {
    return DrawThumbnail(&state_, size, bitmap, alpha);
  }

 private:
  LONG references_ = 1;
  ThumbnailState state_{};
};

// One factory for the one class; it lives as long as the DLL, so its own
// count is fixed, and LockServer counts as a live object.
class HandlerFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (object == nullptr) return E_POINTER;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory *>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto *handler = new (std::nothrow) ThumbnailHandler();
    if (handler == nullptr) return E_OUTOFMEMORY;
    HRESULT result = handler->QueryInterface(iid, object);
    handler->Release();
    return result;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      InterlockedIncrement(&liveObjects);
    } else {
      InterlockedDecrement(&liveObjects);
    }
    return S_OK;
  }
};

HandlerFactory factory;

}  // namespace

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void **object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(clsid, ThumbnailHandlerClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, object);
}

extern "C" HRESULT __stdcall DllCanUnloadNow() { return liveObjects == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT __stdcall DllRegisterServer() {
  // Long paths: the longest a file name can be on Windows.
  static_assert(sizeof(wchar_t) == 2, "UTF-16 names");
  wchar_t path[32768];
  if (!ThisModulePath(path, sizeof path / sizeof path[0])) return HRESULT_FROM_WIN32(GetLastError());
  return RegisterThumbnailHandler(path);
}

extern "C" HRESULT __stdcall DllUnregisterServer() { return UnregisterThumbnailHandler(); }
