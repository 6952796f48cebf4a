// A stream of the tests' own that says it is of `statedSize` bytes (or
// nothing of its size when 0) and serves `head` and then zeros without
// end, counting what it hands out: a reader must stop at the input limit,
// and read nothing of a stream that states a larger size.
#ifndef IFTRV_WINDOWS_TESTS_ENDLESS_STREAM_H
#define IFTRV_WINDOWS_TESTS_ENDLESS_STREAM_H

#include <windows.h>
#include <objidl.h>

#include <cstdint>
#include <vector>

struct EndlessStream final : IStream {
  LONG references = 1;
  std::vector<uint8_t> head;
  ULONGLONG statedSize = 0;
  ULONGLONG position = 0;
  ULONGLONG served = 0;  // all bytes read, wherever from

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IStream) || IsEqualIID(iid, IID_ISequentialStream)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references); }
  STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&references); }
  STDMETHODIMP Read(void *buffer, ULONG bytes, ULONG *read) override {
    auto *out = static_cast<uint8_t *>(buffer);
    for (ULONG i = 0; i < bytes; ++i) out[i] = position + i < head.size() ? head[position + i] : 0;
    position += bytes;
    served += bytes;
    if (read != nullptr) *read = bytes;
    return S_OK;
  }
  STDMETHODIMP Write(const void *, ULONG, ULONG *) override { return STG_E_ACCESSDENIED; }
  // Only to a position from the start, or where it stands: enough for a decoder.
  STDMETHODIMP Seek(LARGE_INTEGER offset, DWORD origin, ULARGE_INTEGER *now) override {
    if (origin == STREAM_SEEK_SET && offset.QuadPart >= 0) {
      position = static_cast<ULONGLONG>(offset.QuadPart);
    } else if (origin != STREAM_SEEK_CUR || offset.QuadPart != 0) {
      return E_NOTIMPL;
    }
    if (now != nullptr) now->QuadPart = position;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG *status, DWORD) override {
    if (statedSize == 0) return E_NOTIMPL;
    *status = STATSTG{};
    status->type = STGTY_STREAM;
    status->cbSize.QuadPart = statedSize;
    return S_OK;
  }
  STDMETHODIMP Clone(IStream **) override { return E_NOTIMPL; }
};

#endif
