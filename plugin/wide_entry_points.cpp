// The wide-name exports of 64-bit Windows hosts: the 8-bit exports' steps,
// with the file's name in UTF-16.
#include "plugin/host_requests.h"
#include "plugin/plugin_api.h"

extern "C" {

// The pointer's type selects the template's wchar_t form, so the length is passed on without
// conversion to bytes.
int32_t IFTRV_CALL GetPluginInfoW(int32_t infoNumber, wchar_t *buffer, int32_t bufferLength) {
  return PlaceInformationText(infoNumber, buffer, bufferLength);
}

int32_t IFTRV_CALL IsSupportedW(const wchar_t *fileName, uintptr_t headOrHandle) {
  return ProbeSource(fileName, headOrHandle);
}

// The pointer turns into a HostSource with `wide` set, which is what later leads to CreateFileW.
int32_t IFTRV_CALL GetPictureInfoW(const wchar_t *source, SourceOffset offset, uint32_t flags,
                                   PictureDescription *description) {
  return DescribeSource(source, offset, flags, description);
}

int32_t IFTRV_CALL GetPictureW(const wchar_t *source, SourceOffset offset, uint32_t flags, HGLOBAL *infoHandleOut,
                               HGLOBAL *bitsHandleOut, ProgressNotifier notifier, intptr_t userData) {
  // For SourceMemory only the address is used, so the pointer's character type then makes no
  // difference.
  return RequestPicture(source, offset, flags, infoHandleOut, bitsHandleOut, notifier, userData);
}

// Offset, notifier and user data stay unnamed because RefusePreview takes none of them.
int32_t IFTRV_CALL GetPreviewW(const wchar_t *source, SourceOffset, uint32_t flags, HGLOBAL *infoHandleOut,
                               HGLOBAL *bitsHandleOut, ProgressNotifier, intptr_t) {
  return RefusePreview(source, flags, infoHandleOut, bitsHandleOut);
}

}  // extern "C"
