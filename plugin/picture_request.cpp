// GetPicture: map the source, decode it into a DIB and hand both blocks over.
#include "decoder/decode_context.h"
#include "dib/dib_image.h"
#include "plugin/host_requests.h"
#include "plugin/host_result.h"
#include "plugin/input_source.h"
#include "plugin/plugin_api.h"

int32_t RequestPicture(HostSource source, SourceOffset offset, uint32_t flags, HGLOBAL *infoHandleOut,
                       HGLOBAL *bitsHandleOut, ProgressNotifier notifier, intptr_t userData) {
  DibImage image = {nullptr, nullptr, nullptr, nullptr, 0};
  MappedInput input;
  EmptyMappedInput(&input);
  uint32_t kind = flags & SourceKindMask;
  if (kind != SourceFile && kind != SourceMemory) return HostResult(StatusInternalError);

  StreamReader stream;
  if (kind == SourceMemory) {
    stream = OpenEndedReader(static_cast<const uint8_t *>(source.address));
  } else if (!OpenStreamView(&input, source, OffsetBytes(offset), &stream)) {
    ReleaseMappedInput(&input);
    return HostResult(StatusReadError);
  }

  DecodeContext context;
  context.notifier = notifier;
  context.userData = userData;
  int32_t status = DecodePicture(&context, stream, &image);
  UnlockDib(&image);
  if (status != StatusOk) FreeDib(&image);  // a failed request leaves the host nothing
  *infoHandleOut = image.infoHandle;
  *bitsHandleOut = image.bitsHandle;
  ReleaseMappedInput(&input);
  return HostResult(status);
}

extern "C" int32_t IFTRV_CALL GetPicture(const char *source, SourceOffset offset, uint32_t flags,
                                         HGLOBAL *infoHandleOut, HGLOBAL *bitsHandleOut, ProgressNotifier notifier,
                                         intptr_t userData) {
  return RequestPicture(source, offset, flags, infoHandleOut, bitsHandleOut, notifier, userData);
}
