// Values and keys under HKEY_CURRENT_USER, for the per-user registrations
// of the thumbnail handler and the WIC decoder (no administrator needed).
#ifndef IFTRV_WINDOWS_USER_REGISTRY_H
#define IFTRV_WINDOWS_USER_REGISTRY_H

#include <windows.h>

LSTATUS SetUserText(const wchar_t *key, const wchar_t *name, const wchar_t *text);
LSTATUS SetUserValue(const wchar_t *key, const wchar_t *name, DWORD type, const void *data, DWORD bytes);
bool UserValueExists(const wchar_t *key, const wchar_t *name);
// True when the value is text equal to `expected`, in any case.
bool UserTextIs(const wchar_t *key, const wchar_t *name, const wchar_t *expected);
// Removes `key` when it holds nothing more: no value, no subkey.
void RemoveUserKeyIfEmpty(const wchar_t *key);

#endif
