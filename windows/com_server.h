// What each in-process COM server of ours (trvthumb.dll, trvwic.dll) has
// alike: reference counting, the count of live objects and server locks
// that DllCanUnloadNow reads (the only state outside the objects; each DLL
// links its own), one class factory for its one class, and the DLL's
// exports around them.
#ifndef IFTRV_WINDOWS_COM_SERVER_H
#define IFTRV_WINDOWS_COM_SERVER_H

#include <new>

#include <windows.h>
#include <unknwn.h>

// The count of this DLL's live objects and server locks.
LONG *LiveObjects();

// AddRef and Release for a COM class Self with its interfaces; Self keeps
// its own QueryInterface. Each object counts as live until its last
// reference goes.
template <typename Self, typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() { InterlockedIncrement(LiveObjects()); }
  ComObject(const ComObject &) = delete;
  ComObject &operator=(const ComObject &) = delete;

  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete static_cast<Self *>(this);
    return static_cast<ULONG>(left);
  }

 protected:
  ~ComObject() { InterlockedDecrement(LiveObjects()); }

 private:
  LONG references_ = 1;
};

// One factory for the one class Object; it lives as long as the DLL, so
// its own count is fixed, and LockServer counts as a live object.
template <typename Object>
class ClassFactory final : public IClassFactory {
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
    auto *created = new (std::nothrow) Object();
    if (created == nullptr) return E_OUTOFMEMORY;
    HRESULT result = created->QueryInterface(iid, object);
    created->Release();
    return result;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      InterlockedIncrement(LiveObjects());
    } else {
      InterlockedDecrement(LiveObjects());
    }
    return S_OK;
  }
};

// The bodies of DllGetClassObject (the factory of the class `served`),
// DllCanUnloadNow and DllRegisterServer (`registration` with this DLL's
// full path, wherever it was installed).
HRESULT GetServedClassObject(IClassFactory *factory, REFCLSID served, REFCLSID wanted, REFIID iid, void **object);
HRESULT CanUnloadServer();
HRESULT RegisterServerAt(HRESULT (*registration)(const wchar_t *modulePath));

#endif
