// Per-user registration of the WIC decoder, for the zip (no administrator);
// the installer's Registry table writes the same per machine. Everything
// written lies under HKEY_CURRENT_USER\Software\Classes and is ours alone:
//   CLSID\{E2C983F2-...}                  the decoder's description for WIC
//   CLSID\{E2C983F2-...}\InprocServer32   the DLL's full path, ThreadingModel Both
//   CLSID\{E2C983F2-...}\Formats\{4bppIndexed}, \Patterns\0 (a first byte of 0 to 3)
//   CLSID\{7ED96837-...}\Instance\{E2C983F2-...}   the decoder in WIC's list of decoders
// No file type's program or other setting is touched.
#include <shlobj.h>

#include "windows/user_registry.h"
#include "windows/wic_decoder.h"

namespace {

// A macro and not a constant, so that the compiler can join it with the literals around it into
// whole key paths. It must spell the same GUID as WicDecoderClsid.
#define IFTRV_WIC_CLSID L"{E2C983F2-7422-4219-A6D0-2FF9FDC42896}"
const wchar_t ClsidText[] = IFTRV_WIC_CLSID;
const wchar_t ClassKey[] = L"Software\\Classes\\CLSID\\" IFTRV_WIC_CLSID;
const wchar_t ServerKey[] = L"Software\\Classes\\CLSID\\" IFTRV_WIC_CLSID L"\\InprocServer32";
// The GUID names the 4bppIndexed pixel format, the one that Frame::GetPixelFormat answers.
const wchar_t FormatKey[] =
    L"Software\\Classes\\CLSID\\" IFTRV_WIC_CLSID L"\\Formats\\{6FDDC324-4E03-4BFE-B185-3D77768DC903}";
const wchar_t PatternKey[] = L"Software\\Classes\\CLSID\\" IFTRV_WIC_CLSID L"\\Patterns\\0";
const wchar_t CategoryKey[] = L"Software\\Classes\\CLSID\\{7ED96837-96F0-4812-B211-F13C24117ED3}";
// This key and CategoryKey are shared with other decoders, so removal deletes them only when
// empty; InstanceKey below them is ours.
const wchar_t InstancesKey[] = L"Software\\Classes\\CLSID\\{7ED96837-96F0-4812-B211-F13C24117ED3}\\Instance";
const wchar_t InstanceKey[] =
    L"Software\\Classes\\CLSID\\{7ED96837-96F0-4812-B211-F13C24117ED3}\\Instance\\" IFTRV_WIC_CLSID;
const wchar_t FriendlyName[] = L"Derez(4bit) picture decoder";

// A null `name` stands for the key's default value.
struct TextValue {
  const wchar_t *key;
  const wchar_t *name;
  const wchar_t *text;
};

// Written in this order by WriteAll. The Vendor and ContainerFormat texts repeat TrvVendor and
// TrvContainerFormat and must change with them. The empty L"" before IFTRV_VERSION_TEXT makes the
// joined literal wide.
const TextValue TextValues[] = {
    {ClassKey, nullptr, FriendlyName},
    {ClassKey, L"FriendlyName", FriendlyName},
    {ClassKey, L"Author", L"The iftrv developers"},
    {ClassKey, L"Vendor", L"{08B7F8CC-8A96-4BBB-84C6-1AEF76EF4ACA}"},
    {ClassKey, L"ContainerFormat", L"{350F366E-97CB-4C60-9F76-8FD556B20A51}"},
    {ClassKey, L"Version", L"" IFTRV_VERSION_TEXT},
    {ClassKey, L"SpecVersion", L"1.0.0.0"},
    {ClassKey, L"FileExtensions", L".trv,.tr4"},
    {ClassKey, L"MimeTypes", L"image/x-derez-trv"},
    {ServerKey, L"ThreadingModel", L"Both"},
    {InstanceKey, L"CLSID", ClsidText},
    {InstanceKey, L"FriendlyName", FriendlyName},
};

// Has no key of its own, as all of these go under ClassKey.
struct NumberValue {
  const wchar_t *name;
  DWORD number;
};

const NumberValue NumberValues[] = {
    {L"SupportAnimation", 0}, {L"SupportChromakey", 0}, {L"SupportLossless", 1}, {L"SupportMultiframe", 0}};

// `status` holds the first failure: each later write is skipped once it is set, and that code is
// returned. If Vendor fails, say, no number, format or pattern is written. What was already
// written stays, and RegisterWicDecoder clears it away.
LSTATUS WriteAll(const wchar_t *modulePath) {
  LSTATUS status = SetUserText(ServerKey, nullptr, modulePath);
  for (const TextValue &value : TextValues) {
    if (status == ERROR_SUCCESS) status = SetUserText(value.key, value.name, value.text);
  }
  for (const NumberValue &value : NumberValues) {
    if (status == ERROR_SUCCESS) status = SetUserValue(ClassKey, value.name, REG_DWORD, &value.number, sizeof value.number);
  }
  HKEY format = nullptr;
  // The format key carries no value, its name says it all, so it has to be created by itself. The
  // handle stays null if this is skipped or fails.
  if (status == ERROR_SUCCESS) status = RegCreateKeyExW(HKEY_CURRENT_USER, FormatKey, 0, nullptr, 0, KEY_WRITE,
                                                        nullptr, &format, nullptr);
  if (format != nullptr) RegCloseKey(format);
  // Position 0, length 1: a first byte of 0 to 3 under the mask FC.
  const DWORD position = 0, length = 1;
  // A byte matches when its masked bits equal the pattern: 0x03 & 0xFC is 0 and matches, 0x04 &
  // 0xFC is 4 and does not.
  const BYTE pattern = 0x00, mask = 0xFC;
  if (status == ERROR_SUCCESS) status = SetUserValue(PatternKey, L"Position", REG_DWORD, &position, sizeof position);
  if (status == ERROR_SUCCESS) status = SetUserValue(PatternKey, L"Length", REG_DWORD, &length, sizeof length);
  if (status == ERROR_SUCCESS) status = SetUserValue(PatternKey, L"Pattern", REG_BINARY, &pattern, 1);
  if (status == ERROR_SUCCESS) status = SetUserValue(PatternKey, L"Mask", REG_BINARY, &mask, 1);
  return status;
}

}  // namespace

HRESULT RegisterWicDecoder(const wchar_t *modulePath) {
  LSTATUS status = WriteAll(modulePath);
  if (status != ERROR_SUCCESS) {
    // Leaves no half-written registration behind, which also removes an earlier complete one. The
    // result comes from the saved `status`, whatever the removal returns.
    UnregisterWicDecoder();
    return HRESULT_FROM_WIN32(status);
  }
  // Tells the shell that associations have changed, so that it need not go on using what it has
  // cached.
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return S_OK;
}

// Tries both trees even if the first fails, so that one locked key does not keep the other.
// Calling it with nothing registered is no error.
HRESULT UnregisterWicDecoder() {
  LSTATUS classStatus = RegDeleteTreeW(HKEY_CURRENT_USER, ClassKey);
  LSTATUS instanceStatus = RegDeleteTreeW(HKEY_CURRENT_USER, InstanceKey);
  // From the inside out: the Instance key has to go before the category key can be empty. If
  // another decoder has an entry there, both stay.
  RemoveUserKeyIfEmpty(InstancesKey);
  RemoveUserKeyIfEmpty(CategoryKey);
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  // A real failure on the class key wins; otherwise the instance key decides. With the class key
  // missing and access denied on the instance key, the answer is access denied.
  LSTATUS status = classStatus != ERROR_SUCCESS && classStatus != ERROR_FILE_NOT_FOUND ? classStatus : instanceStatus;
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
}
