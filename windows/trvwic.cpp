// trvwic.dll: the Windows Imaging Component's decoder of Derez(4bit)
// pictures, so that every program that reads pictures through WIC opens
// them. COM wants objects with vtables; the classes here are thin shells
// over the free functions of wic_decoder.h. The only state outside the
// objects is the count of live objects and server locks, which
// DllCanUnloadNow reads. Objects may be called from any thread
// (ThreadingModel Both): a decoder's picture is set once and only read.
#include <new>

#include "windows/user_registry.h"
#include "windows/wic_decoder.h"

namespace {

LONG liveObjects = 0;

// The one frame of a decoder; it keeps its decoder, and so its picture, alive.
class Frame final : public IWICBitmapFrameDecode {
 public:
  Frame(IWICBitmapDecoder *decoder, const trv_picture *picture) : decoder_(decoder), picture_(picture) {
    decoder_->AddRef();
    InterlockedIncrement(&liveObjects);
  }
  ~Frame() {
    decoder_->Release();
    InterlockedDecrement(&liveObjects);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (object == nullptr) return E_INVALIDARG;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IWICBitmapSource) ||
        IsEqualIID(iid, IID_IWICBitmapFrameDecode)) {
      *object = static_cast<IWICBitmapFrameDecode *>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  STDMETHODIMP GetSize(UINT *width, UINT *height) override { return GetFrameSize(width, height); }
  STDMETHODIMP GetPixelFormat(WICPixelFormatGUID *format) override {
    if (format == nullptr) return E_INVALIDARG;
    *format = GUID_WICPixelFormat4bppIndexed;
    return S_OK;
  }
  STDMETHODIMP GetResolution(double *dpiX, double *dpiY) override { return GetFrameResolution(dpiX, dpiY); }
  STDMETHODIMP CopyPalette(IWICPalette *palette) override { return CopyFramePalette(palette); }
  STDMETHODIMP CopyPixels(const WICRect *rectangle, UINT stride, UINT bufferSize, BYTE *buffer) override {
    return CopyFramePixels(picture_, rectangle, stride, bufferSize, buffer);
  }
  STDMETHODIMP GetMetadataQueryReader(IWICMetadataQueryReader **reader) override {
    if (reader != nullptr) *reader = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  STDMETHODIMP GetColorContexts(UINT, IWICColorContext **, UINT *count) override {
    if (count != nullptr) *count = 0;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  STDMETHODIMP GetThumbnail(IWICBitmapSource **thumbnail) override {
    if (thumbnail != nullptr) *thumbnail = nullptr;
    return WINCODEC_ERR_CODECNOTHUMBNAIL;
  }

 private:
  LONG references_ = 1;
  IWICBitmapDecoder *decoder_;
  const trv_picture *picture_;
};

class Decoder final : public IWICBitmapDecoder {
 public:
  Decoder() { InterlockedIncrement(&liveObjects); }
  ~Decoder() {
    ReleaseDecoder(&state_);
    InterlockedDecrement(&liveObjects);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (object == nullptr) return E_INVALIDARG;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IWICBitmapDecoder)) {
      *object = static_cast<IWICBitmapDecoder *>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  STDMETHODIMP QueryCapability(IStream *stream, DWORD *capability) override {
    return QueryDecoderCapability(&state_, stream, capability);
  }
  STDMETHODIMP Initialize(IStream *stream, WICDecodeOptions) override { return InitializeDecoder(&state_, stream); }
  STDMETHODIMP GetContainerFormat(GUID *format) override {
    if (format == nullptr) return E_INVALIDARG;
    *format = TrvContainerFormat;
    return S_OK;
  }
  STDMETHODIMP GetDecoderInfo(IWICBitmapDecoderInfo **info) override { return GetRegisteredDecoderInfo(info); }
  // The pictures' palette belongs to the frame; the container has none.
  STDMETHODIMP CopyPalette(IWICPalette *) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
  STDMETHODIMP GetMetadataQueryReader(IWICMetadataQueryReader **reader) override {
    if (reader != nullptr) *reader = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  STDMETHODIMP GetPreview(IWICBitmapSource **preview) override {
    if (preview != nullptr) *preview = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  STDMETHODIMP GetColorContexts(UINT, IWICColorContext **, UINT *count) override {
    if (count != nullptr) *count = 0;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  STDMETHODIMP GetThumbnail(IWICBitmapSource **thumbnail) override {
    if (thumbnail != nullptr) *thumbnail = nullptr;
    return WINCODEC_ERR_CODECNOTHUMBNAIL;
  }
  STDMETHODIMP GetFrameCount(UINT *count) override { return GetDecoderFrameCount(&state_, count); }
  STDMETHODIMP GetFrame(UINT index, IWICBitmapFrameDecode **frame) override {
    if (frame == nullptr) return E_INVALIDARG;
    *frame = nullptr;
    const trv_picture *picture = state_.picture;
    if (picture == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
    if (index != 0) return WINCODEC_ERR_FRAMEMISSING;
    *frame = new (std::nothrow) Frame(this, picture);
    return *frame != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  LONG references_ = 1;
  WicDecoderState state_{};
};

// One factory for the one class; it lives as long as the DLL, so its own
// count is fixed, and LockServer counts as a live object.
class DecoderFactory final : public IClassFactory {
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
    auto *decoder = new (std::nothrow) Decoder();
    if (decoder == nullptr) return E_OUTOFMEMORY;
    HRESULT result = decoder->QueryInterface(iid, object);
    decoder->Release();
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

DecoderFactory factory;

}  // namespace

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void **object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(clsid, WicDecoderClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, object);
}

extern "C" HRESULT __stdcall DllCanUnloadNow() { return liveObjects == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT __stdcall DllRegisterServer() {
  // Long paths: the longest a file name can be on Windows.
  static_assert(sizeof(wchar_t) == 2, "UTF-16 names");
  wchar_t path[32768];
  if (!ThisModulePath(path, sizeof path / sizeof path[0])) return HRESULT_FROM_WIN32(GetLastError());
  return RegisterWicDecoder(path);
}

extern "C" HRESULT __stdcall DllUnregisterServer() { return UnregisterWicDecoder(); }
