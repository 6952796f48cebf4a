// The exports other than GetPicture (texts, probe, description, preview) and
// their steps, which the wide-name exports of 64-bit hosts share.
#include <cstring>

#include "platform/platform.h"
#include "plugin/host_requests.h"
#include "plugin/input_source.h"
#include "plugin/plugin_api.h"
#include "plugin/probe.h"
#include "plugin/host_result.h"

namespace {

// The position is the infoNumber a host asks for, so reordering or inserting entries changes what
// hosts read.
constexpr const char *InformationTexts[] = {
    "00IN",                                   // the interface identifier
    "Derez(4bit) picture import filter 1.0",  // the about text
    "*.TRV;*.TR4",                            // file-name patterns
    "Derez(4bit)",                            // the format's name
};
constexpr uint32_t InformationTextCount = sizeof InformationTexts / sizeof InformationTexts[0];

constexpr UINT ProbeReadLength = 10;
constexpr uintptr_t HighestFileHandle = 0xFFFF;  // above it, headOrHandle is an address

}  // namespace

// Only the low 16 bits of both numbers count: infoNumber 65536 gives entry 0, and a bufferLength
// of 40000 turns into -25536, so nothing is written.
template <typename Char>
int32_t PlaceInformationText(int32_t infoNumber, Char *buffer, int32_t bufferLength) {
  uint16_t index = static_cast<uint16_t>(infoNumber);
  int16_t length = static_cast<int16_t>(bufferLength);
  if (index >= InformationTextCount || length <= 0) return 0;
  const char *text = InformationTexts[index];
  int32_t textLength = static_cast<int32_t>(std::strlen(text));
  // The terminator goes along only when the whole text fits.
  int32_t copied = length < textLength + 1 ? length : textLength + 1;
  for (int32_t i = 0; i < copied; ++i) buffer[i] = static_cast<Char>(text[i]);
  // The count leaves out the terminator: for "00IN", a length of 5 copies five characters and
  // reports 4, a length of 4 also reports 4 but leaves the text unterminated, and a length of 3
  // reports 3.
  return HostResult(copied < textLength ? copied : textLength);
}

// The template's body is visible only here, so callers in other source files link against these
// instantiations.
template int32_t PlaceInformationText<char>(int32_t, char *, int32_t);
#ifdef _WIN64
template int32_t PlaceInformationText<wchar_t>(int32_t, wchar_t *, int32_t);
#endif

// Takes either an open file or the address of the first bytes, told apart by value alone; 0
// therefore counts as a file handle, not as a null pointer.
template <typename Char>
int32_t ProbeSource(const Char *fileName, uintptr_t headOrHandle) {
  uint8_t headBuffer[ProbeReadLength];
  const uint8_t *head = reinterpret_cast<const uint8_t *>(headOrHandle);
  if (headOrHandle <= HighestFileHandle) {
    HFILE file = static_cast<HFILE>(headOrHandle);
    // A file with fewer than 10 bytes left is answered with 0 before its name is looked at. The
    // read moves the host's file position, which is not put back.
    if (_lread(file, headBuffer, ProbeReadLength) != ProbeReadLength) return 0;
    head = headBuffer;
  }
  return HostResult(ProbeHeader(fileName, head));
}

template int32_t ProbeSource<char>(const char *, uintptr_t);
#ifdef _WIN64
template int32_t ProbeSource<wchar_t>(const wchar_t *, uintptr_t);
#endif

// A memory source is read straight from its address and `offset` is ignored; only a file source
// applies it.
int32_t DescribeSource(HostSource source, SourceOffset offset, uint32_t flags, PictureDescription *description) {
  uint32_t kind = flags & SourceKindMask;
  if (kind != SourceFile && kind != SourceMemory) return HostResult(StatusInternalError);
  if (kind == SourceMemory)
    return HostResult(DescribePicture(static_cast<const uint8_t *>(source.address), description));

  MappedInput input;
  EmptyMappedInput(&input);
  const uint8_t *head = OpenHeaderView(&input, source, OffsetBytes(offset));
  int32_t status = head == nullptr ? StatusReadError : DescribePicture(head, description);
  // Released only after DescribePicture has finished with `head`, and also when opening failed,
  // which is why `input` is emptied first.
  ReleaseMappedInput(&input);
  return HostResult(status);
}

// Never yields a preview: a file is opened just to tell StatusReadError from StatusUnsupported,
// and a memory source is not examined. Both handles are set to null only with StatusUnsupported;
// on the other results they keep the host's values.
int32_t RefusePreview(HostSource source, uint32_t flags, HGLOBAL *infoHandleOut, HGLOBAL *bitsHandleOut) {
  uint32_t kind = flags & SourceKindMask;
  if (kind != SourceFile && kind != SourceMemory) return HostResult(StatusInternalError);
  MappedInput input;
  EmptyMappedInput(&input);
  int32_t status = StatusUnsupported;
  if (kind == SourceFile && OpenMappedInput(&input, source, 0) == nullptr) {
    status = StatusReadError;
  } else {
    *infoHandleOut = nullptr;
    *bitsHandleOut = nullptr;
  }
  ReleaseMappedInput(&input);
  return HostResult(status);
}

extern "C" {

int32_t IFTRV_CALL DllEntryPoint(void *, uint32_t, void *) { return TRUE; }

int32_t IFTRV_CALL GetPluginInfo(int32_t infoNumber, char *buffer, int32_t bufferLength) {
  return PlaceInformationText(infoNumber, buffer, bufferLength);
}

int32_t IFTRV_CALL IsSupported(const char *fileName, uintptr_t headOrHandle) {
  return ProbeSource(fileName, headOrHandle);
}

int32_t IFTRV_CALL GetPictureInfo(const char *source, SourceOffset offset, uint32_t flags,
                                  PictureDescription *description) {
  return DescribeSource(source, offset, flags, description);
}

int32_t IFTRV_CALL GetPreview(const char *source, SourceOffset, uint32_t flags, HGLOBAL *infoHandleOut,
                              HGLOBAL *bitsHandleOut, ProgressNotifier, intptr_t) {
  return RefusePreview(source, flags, infoHandleOut, bitsHandleOut);
}

}  // extern "C"
