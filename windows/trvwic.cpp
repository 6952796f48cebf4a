// trvwic.dll: the Windows Imaging Component's decoder of Derez(4bit)
// pictures, so that every program that reads pictures through WIC opens
// them. COM wants objects with vtables; the classes here are thin shells
// over the free functions of wic_decoder.h. Objects may be called from any
// thread (ThreadingModel Both): a decoder's picture is set once and only
// read.
#include "windows/com_server.h"
#include "windows/wic_decoder.h"

namespace {

// The one frame of a decoder; it keeps its decoder, and so its picture, alive.
class Frame final : public ComObject<Frame, IWICBitmapFrameDecode> {
 public:
  // Takes a reference on the decoder, since `picture` points into memory that the decoder frees in
  // its destructor. The frame only borrows the picture and must never free it.
  Frame(IWICBitmapDecoder *decoder, const trv_picture *picture) : decoder_(decoder), picture_(picture) {
    decoder_->AddRef();
  }
  // Gives back the constructor's reference. If it was the last one, the decoder and its picture go
  // with it, so nothing may touch `picture_` after this.
  ~Frame() { decoder_->Release(); }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (object == nullptr) return E_POINTER;
    // One pointer serves all three interfaces, because they form a single chain:
    // IWICBitmapFrameDecode derives from IWICBitmapSource, and that from IUnknown.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IWICBitmapSource) ||
        IsEqualIID(iid, IID_IWICBitmapFrameDecode)) {
      *object = static_cast<IWICBitmapFrameDecode *>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  // Needs no picture: each frame has the same size, whether its picture has 200 or 400 lines.
  STDMETHODIMP GetSize(UINT *width, UINT *height) override { return GetFrameSize(width, height); }
  // Has to agree with the packing in CopyFramePixels, two pixels a byte, and with the format key
  // that the registration writes.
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
  STDMETHODIMP GetMetadataQueryReader(IWICMetadataQueryReader **reader) override { return NoMetadata(reader); }
  STDMETHODIMP GetColorContexts(UINT, IWICColorContext **, UINT *count) override { return NoColorContexts(count); }
  STDMETHODIMP GetThumbnail(IWICBitmapSource **thumbnail) override { return NoThumbnail(thumbnail); }

 private:
  IWICBitmapDecoder *decoder_;
  const trv_picture *picture_;
};

// Holds the picture that its frames read. QueryCapability may come before Initialize and leaves
// `state_` as it was; GetFrameCount and GetFrame answer WINCODEC_ERR_NOTINITIALIZED until
// Initialize has succeeded.
class Decoder final : public ComObject<Decoder, IWICBitmapDecoder> {
 public:
  ~Decoder() { ReleaseDecoder(&state_); }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IWICBitmapDecoder)) {
      *object = static_cast<IWICBitmapDecoder *>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  STDMETHODIMP QueryCapability(IStream *stream, DWORD *capability) override {
    return QueryDecoderCapability(&state_, stream, capability);
  }
  // The decode options are ignored: the whole picture is read here in either case, so the stream
  // is not needed for later calls.
  STDMETHODIMP Initialize(IStream *stream, WICDecodeOptions) override { return InitializeDecoder(&state_, stream); }
  // Answers even before Initialize, as the format is the same for all pictures. The registration
  // repeats this GUID as text under ContainerFormat, and the two must match.
  STDMETHODIMP GetContainerFormat(GUID *format) override {
    if (format == nullptr) return E_INVALIDARG;
    *format = TrvContainerFormat;
    return S_OK;
  }
  STDMETHODIMP GetDecoderInfo(IWICBitmapDecoderInfo **info) override { return GetRegisteredDecoderInfo(info); }
  // The pictures' palette belongs to the frame; the container has none.
  STDMETHODIMP CopyPalette(IWICPalette *) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
  STDMETHODIMP GetMetadataQueryReader(IWICMetadataQueryReader **reader) override { return NoMetadata(reader); }
  STDMETHODIMP GetPreview(IWICBitmapSource **preview) override { return NoPreview(preview); }
  STDMETHODIMP GetColorContexts(UINT, IWICColorContext **, UINT *count) override { return NoColorContexts(count); }
  STDMETHODIMP GetThumbnail(IWICBitmapSource **thumbnail) override { return NoThumbnail(thumbnail); }
  STDMETHODIMP GetFrameCount(UINT *count) override { return GetDecoderFrameCount(&state_, count); }
  // Makes a new Frame on each call, all of them sharing the decoder's one picture. An
  // uninitialised decoder is reported before a wrong index, so index 1 gives
  // WINCODEC_ERR_NOTINITIALIZED at first and WINCODEC_ERR_FRAMEMISSING once there is a picture.
  STDMETHODIMP GetFrame(UINT index, IWICBitmapFrameDecode **frame) override {
    if (frame == nullptr) return E_INVALIDARG;
    *frame = nullptr;
    // Read once into a local, because the field is volatile and another thread may be setting it:
    // the pointer tested is then the pointer given to the frame.
    const trv_picture *picture = state_.picture;
    if (picture == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
    if (index != 0) return WINCODEC_ERR_FRAMEMISSING;
    *frame = new (std::nothrow) Frame(this, picture);
    return *frame != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  WicDecoderState state_{};
};

ClassFactory<Decoder> factory;

}  // namespace

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void **object) {
  return GetServedClassObject(&factory, WicDecoderClsid, clsid, iid, object);
}

extern "C" HRESULT __stdcall DllCanUnloadNow() { return CanUnloadServer(); }

// RegisterWicDecoder is passed on as a function that takes the DLL's path. UnregisterWicDecoder is
// called directly, as its keys are fixed.
extern "C" HRESULT __stdcall DllRegisterServer() { return RegisterServerAt(RegisterWicDecoder); }

extern "C" HRESULT __stdcall DllUnregisterServer() { return UnregisterWicDecoder(); }
