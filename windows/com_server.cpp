/*
 * Holds the DLL's one count of live objects and the bodies of its exports: class lookup, the
 * unload answer and registration.
 */
#include "windows/com_server.h"

namespace {

LONG liveObjects = 0;

// The full path of the DLL this code is linked into.
bool ThisModulePath(wchar_t *path, DWORD capacity) {
  HMODULE module = nullptr;
  // An address inside this code finds the DLL rather than the host program, and the unchanged
  // reference count leaves nothing to release.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&ThisModulePath), &module)) {
    return false;
  }
  DWORD length = GetModuleFileNameW(module, path, capacity);
  // A path cut short gives a length equal to the capacity, so it counts as a failure.
  return length > 0 && length < capacity;
}

}  // namespace

LONG *LiveObjects() { return &liveObjects; }

HRESULT GetServedClassObject(IClassFactory *factory, REFCLSID served, REFCLSID wanted, REFIID iid, void **object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(wanted, served)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory->QueryInterface(iid, object);
}

HRESULT CanUnloadServer() { return liveObjects == 0 ? S_OK : S_FALSE; }

HRESULT RegisterServerAt(HRESULT (*registration)(const wchar_t *modulePath)) {
  // Long paths: the longest a file name can be on Windows.
  static_assert(sizeof(wchar_t) == 2, "UTF-16 names");
  wchar_t path[32768];
  if (!ThisModulePath(path, sizeof path / sizeof path[0])) return HRESULT_FROM_WIN32(GetLastError());
  return registration(path);
}
