/*
 * Wraps the registry API with the root fixed at HKEY_CURRENT_USER, so that callers pass only the
 * path below it; setting a value also creates a missing key.
 */
#include "windows/user_registry.h"

LSTATUS SetUserValue(const wchar_t *key, const wchar_t *name, DWORD type, const void *data, DWORD bytes) {
  return RegSetKeyValueW(HKEY_CURRENT_USER, key, name, type, data, bytes);
}

LSTATUS SetUserText(const wchar_t *key, const wchar_t *name, const wchar_t *text) {
  // The size is in bytes and includes the closing null: "Both" takes (4 + 1) * 2 = 10.
  return SetUserValue(key, name, REG_SZ, text, static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(wchar_t)));
}

bool UserValueExists(const wchar_t *key, const wchar_t *name) {
  return RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool UserTextIs(const wchar_t *key, const wchar_t *name, const wchar_t *expected) {
  // Room for 63 characters and the null; longer text makes the read fail, and so counts as not
  // equal.
  wchar_t text[64];
  DWORD bytes = sizeof text;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS) {
    return false;
  }
  return lstrcmpiW(text, expected) == 0;
}

void RemoveUserKeyIfEmpty(const wchar_t *key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return;
  // Subkeys and values must both come back as 0 before the key is deleted; a default value that is
  // set counts too.
  DWORD subkeys = 1, values = 1;
  LSTATUS status = RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                    nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(handle);
  if (status == ERROR_SUCCESS && subkeys == 0 && values == 0) RegDeleteKeyW(HKEY_CURRENT_USER, key);
}
