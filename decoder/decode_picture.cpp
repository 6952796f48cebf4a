// The plug-in's decoding: the planes of one stream packed into a 4-bit DIB.
#include "decoder/decode_context.h"
#include "dib/dib_image.h"

namespace {

// 200-line pixels are twice as tall as wide, so half the horizontal density.
constexpr int32_t ShortPictureYResolution = DibResolution / 2;

int32_t ConvertPlanes(DecodeContext *context, DibImage *image) {
  int32_t lines = DecodedPictureLines(context);
  if (ConvertPlanesToDib(image, nullptr, PictureWidth, lines, context->planes[0], context->planes[1],
                         context->planes[2], nullptr) == 0)
    return StatusInternalError;
  if (lines == ShortPictureLines) image->header->biYPelsPerMeter = ShortPictureYResolution;
  return StatusOk;
}

}  // namespace

int32_t DecodePicture(DecodeContext *context, StreamReader stream, DibImage *image) {
  int32_t status = DecodePlanes(context, stream);
  if (status == StatusOk) status = ConvertPlanes(context, image);
  NotifyProgress(context, ProgressTotal);
  FreePlanes(context);
  return status;
}
