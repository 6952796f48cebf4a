// Per-user registration: no administrator needed, and a file type's
// default program is never touched. Everything written lies under
// HKEY_CURRENT_USER\Software\Classes:
//   CLSID\{118425A8-...}                      "Derez(4bit) thumbnail handler"
//   CLSID\{118425A8-...}\InprocServer32       the DLL's full path, ThreadingModel Apartment
//   .trv\ShellEx\{e357fccd-...}, .tr4\...     the CLSID (the thumbnail handler slot), only
//                                             where no other program's handler is there
//   .trv, .tr4: PerceivedType "image"         only where the extension had none; the
//                                             extensions given one are noted under the CLSID
// so that removal takes away exactly this and nothing the user had.
#include <shlobj.h>

#include "windows/thumbnail_handler.h"
#include "windows/user_registry.h"

namespace {

const wchar_t ClsidText[] = L"{118425A8-0DE5-4070-B3AB-DEB63587F4E2}";
const wchar_t ClassKey[] = L"Software\\Classes\\CLSID\\{118425A8-0DE5-4070-B3AB-DEB63587F4E2}";
const wchar_t ServerKey[] =
    L"Software\\Classes\\CLSID\\{118425A8-0DE5-4070-B3AB-DEB63587F4E2}\\InprocServer32";
const wchar_t HandlerName[] = L"Derez(4bit) thumbnail handler";
// The extensions given a PerceivedType by us, as a list of names.
const wchar_t PerceivedTypesSetValue[] = L"PerceivedTypeSetFor";
const wchar_t *const Extensions[] = {L".trv", L".tr4"};

struct ExtensionKeys {
  wchar_t type[64];     // Software\Classes\.trv
  wchar_t shellEx[96];  // ...\ShellEx
  wchar_t slot[160];    // ...\ShellEx\{e357fccd-...}
};

// Kernel32's string functions only: the DLL needs no USER32.
ExtensionKeys KeysOf(const wchar_t *extension) {
  ExtensionKeys keys{};
  lstrcatW(lstrcpyW(keys.type, L"Software\\Classes\\"), extension);
  lstrcatW(lstrcpyW(keys.shellEx, keys.type), L"\\ShellEx");
  lstrcatW(lstrcpyW(keys.slot, keys.shellEx), L"\\{e357fccd-a995-4576-b01f-234630154e96}");
  return keys;
}

// The list of extensions given a PerceivedType by us: ".trv;.tr4;" at most.
struct ExtensionList {
  wchar_t text[32];
};

ExtensionList ReadPerceivedTypesSet() {
  ExtensionList list{};
  DWORD bytes = sizeof list.text;
  if (RegGetValueW(HKEY_CURRENT_USER, ClassKey, PerceivedTypesSetValue, RRF_RT_REG_SZ, nullptr, list.text,
                   &bytes) != ERROR_SUCCESS) {
    list.text[0] = L'\0';
  }
  return list;
}

bool Listed(const ExtensionList &list, const wchar_t *extension) {
  int length = lstrlenW(extension);
  for (const wchar_t *entry = list.text; *entry != L'\0';) {
    const wchar_t *end = entry;
    while (*end != L'\0' && *end != L';') ++end;
    if (CompareStringOrdinal(entry, static_cast<int>(end - entry), extension, length, TRUE) == CSTR_EQUAL) {
      return true;
    }
    entry = *end == L';' ? end + 1 : end;
  }
  return false;
}

void Append(ExtensionList *list, const wchar_t *extension) {
  lstrcatW(list->text, extension);
  lstrcatW(list->text, L";");
}

// A thumbnail slot that another program filled stays its own. A
// PerceivedType is ours when we gave it now or at an earlier registration.
LSTATUS RegisterExtension(const wchar_t *extension, const ExtensionList &earlier, ExtensionList *ours) {
  ExtensionKeys keys = KeysOf(extension);
  LSTATUS status = ERROR_SUCCESS;
  if (!UserValueExists(keys.slot, nullptr)) status = SetUserText(keys.slot, nullptr, ClsidText);
  if (status != ERROR_SUCCESS) return status;
  if (!UserValueExists(keys.type, L"PerceivedType")) {
    status = SetUserText(keys.type, L"PerceivedType", L"image");
    Append(ours, extension);
  } else if (Listed(earlier, extension)) {
    Append(ours, extension);
  }
  return status;
}

void UnregisterExtension(const wchar_t *extension, const ExtensionList &perceivedTypesSet) {
  ExtensionKeys keys = KeysOf(extension);
  if (UserTextIs(keys.slot, nullptr, ClsidText)) RegDeleteKeyW(HKEY_CURRENT_USER, keys.slot);
  if (Listed(perceivedTypesSet, extension) && UserTextIs(keys.type, L"PerceivedType", L"image")) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, keys.type, L"PerceivedType");
  }
  RemoveUserKeyIfEmpty(keys.shellEx);
  RemoveUserKeyIfEmpty(keys.type);
}

}  // namespace

HRESULT RegisterThumbnailHandler(const wchar_t *modulePath) {
  ExtensionList earlier = ReadPerceivedTypesSet();
  ExtensionList ours{};
  LSTATUS status = SetUserText(ClassKey, nullptr, HandlerName);
  if (status == ERROR_SUCCESS) status = SetUserText(ServerKey, nullptr, modulePath);
  if (status == ERROR_SUCCESS) status = SetUserText(ServerKey, L"ThreadingModel", L"Apartment");
  for (const wchar_t *extension : Extensions) {
    if (status == ERROR_SUCCESS) status = RegisterExtension(extension, earlier, &ours);
  }
  if (status == ERROR_SUCCESS) status = SetUserText(ClassKey, PerceivedTypesSetValue, ours.text);
  if (status != ERROR_SUCCESS) {
    UnregisterThumbnailHandler();
    return HRESULT_FROM_WIN32(status);
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return S_OK;
}

HRESULT UnregisterThumbnailHandler() {
  ExtensionList perceivedTypesSet = ReadPerceivedTypesSet();
  for (const wchar_t *extension : Extensions) UnregisterExtension(extension, perceivedTypesSet);
  LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, ClassKey);
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
}
