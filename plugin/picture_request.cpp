// GetPicture: map the source, decode it, and make, hand over or free the DIB.
#include "decoder/decoder.h"
#include "dib/dib_image.h"
#include "plugin/host_requests.h"
#include "plugin/host_result.h"
#include "plugin/input_source.h"

namespace {

// 200-line pixels are twice as tall as wide, so half the horizontal density.
constexpr int32_t ShortPictureYResolution = DibResolution / 2;

// The host's notifier, as the decoder's progress hook sees it.
struct HostProgress {
  ProgressNotifier notifier;  // may be null
  intptr_t userData;          // handed back unchanged
};

void TellHost(void *data, int32_t progress) {
  const HostProgress *host = static_cast<const HostProgress *>(data);
  if (host->notifier != nullptr) host->notifier(progress, DecodeProgressTotal, host->userData);
}

int32_t HostStatus(DecodeResult result) {
  switch (result) {
    case DecodeDone: return StatusOk;
    case DecodeTruncated: return StatusBrokenData;
    case DecodeOutOfMemory: return StatusInternalError;
  }
  __builtin_unreachable();
}

// The planes packed into a new DIB, left locked.
int32_t MakeDib(const DecodedPlanes *decoded, DibImage *image) {
  if (ConvertPlanesToDib(image, nullptr, PictureWidth, decoded->lines, decoded->planes[0], decoded->planes[1],
                         decoded->planes[2], nullptr) == 0)
    return StatusInternalError;
  if (decoded->lines == ShortPictureLines) image->header->biYPelsPerMeter = ShortPictureYResolution;
  return StatusOk;
}

// Both blocks unlocked and handed to the host; a failed request leaves the
// host nothing.
void HandOverDib(DibImage *image, int32_t status, HGLOBAL *infoHandleOut, HGLOBAL *bitsHandleOut) {
  UnlockDib(image);
  if (status != StatusOk) FreeDib(image);
  *infoHandleOut = image->infoHandle;
  *bitsHandleOut = image->bitsHandle;
}

}  // namespace

int32_t DecodePicture(StreamReader stream, ProgressNotifier notifier, intptr_t userData, DibImage *image) {
  HostProgress host = {notifier, userData};
  DecodedPlanes decoded;
  int32_t status = HostStatus(DecodeCellStream(stream, {TellHost, &host}, &decoded));
  if (status == StatusOk) status = MakeDib(&decoded, image);
  TellHost(&host, DecodeProgressTotal);
  FreeDecodedPlanes(&decoded);
  return status;
}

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

  int32_t status = DecodePicture(stream, notifier, userData, &image);
  HandOverDib(&image, status, infoHandleOut, bitsHandleOut);
  ReleaseMappedInput(&input);
  return HostResult(status);
}

extern "C" int32_t IFTRV_CALL GetPicture(const char *source, SourceOffset offset, uint32_t flags,
                                         HGLOBAL *infoHandleOut, HGLOBAL *bitsHandleOut, ProgressNotifier notifier,
                                         intptr_t userData) {
  return RequestPicture(source, offset, flags, infoHandleOut, bitsHandleOut, notifier, userData);
}
