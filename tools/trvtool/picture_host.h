// trvtool as a host of libiftrv.so: it calls the exported entry points only,
// and takes copies of the two DIB blocks before it frees them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "plugin/plugin_api.h"

struct HostPicture {
  BITMAPINFOHEADER header;
  std::vector<uint8_t> info;  // header, colour table and spare bytes, as delivered
  std::vector<uint8_t> bits;  // pixel rows, bottom-up
  int32_t width;
  int32_t height;
  int32_t rowStride;
};

// GetPicture on the file; on StatusOk `picture` holds the DIB. A DIB whose
// layout this tool cannot read counts as StatusInternalError.
int32_t LoadPicture(const char *path, ProgressNotifier notifier, intptr_t userData, HostPicture *picture);

// Only GetPicture's status; both blocks are freed unread.
int32_t DecodeStatus(const char *path);

// The colour number of pixel (x, y), line 0 at the top.
uint8_t PicturePixel(const HostPicture *picture, int32_t x, int32_t y);

// A short reason for the user, one per status code of the interface.
const char *StatusReason(int32_t status);
