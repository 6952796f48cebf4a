/*
 * Fetches a picture through GetPicture as two global memory blocks, copies both into vectors and
 * frees them, so that later reads don't depend on the blocks. The copied header is checked and
 * yields the width, height and row stride. PicturePixel relies on these without checks of its own,
 * so pixels may be read only after LoadPicture has returned StatusOk.
 */
#include "tools/trvtool/picture_host.h"

#include <cstring>

namespace {

constexpr int32_t FourBitDepth = 4;
constexpr int32_t ColourTableEntries = 16;  // 2^4 RGBQUADs behind the header
constexpr int32_t LargestSide = 4096;     // far beyond any picture of the format, either way

void FreeBlocks(HGLOBAL info, HGLOBAL bits) {
  if (info != nullptr) GlobalFree(info);
  if (bits != nullptr) GlobalFree(bits);
}

std::vector<uint8_t> CopyBlock(HGLOBAL block) {
  std::vector<uint8_t> bytes;
  const uint8_t *address = block != nullptr ? static_cast<const uint8_t *>(GlobalLock(block)) : nullptr;
  if (address == nullptr) return bytes;
  bytes.assign(address, address + GlobalSize(block));
  GlobalUnlock(block);
  return bytes;
}

// The blocks must hold what their header promises before a pixel is read.
bool ReadLayout(HostPicture *picture) {
  if (picture->info.size() < sizeof(BITMAPINFOHEADER)) return false;
  std::memcpy(&picture->header, picture->info.data(), sizeof(BITMAPINFOHEADER));
  const BITMAPINFOHEADER &h = picture->header;
  // The limits come before any arithmetic on the sides: they keep the stride within 32 bits and
  // make negating a negative height safe from overflow.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != FourBitDepth || h.biWidth <= 0 ||
      h.biWidth > LargestSide || h.biHeight == 0 || h.biHeight > LargestSide || h.biHeight < -LargestSide)
    return false;
  // The colour table starts after biSize bytes, not after the struct: a 40-byte header needs at
  // least 104 bytes in all.
  if (picture->info.size() < h.biSize + ColourTableEntries * sizeof(RGBQUAD)) return false;
  picture->width = h.biWidth;
  picture->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // Rows are padded to whole 32-bit words: 320 pixels take 160 bytes, 321 take 164.
  picture->rowStride = (picture->width * FourBitDepth + 31) / 32 * 4;
  return picture->bits.size() >= static_cast<size_t>(picture->rowStride) * static_cast<size_t>(picture->height);
}

}  // namespace

int32_t LoadPicture(const char *path, ProgressNotifier notifier, intptr_t userData, HostPicture *picture) {
  HGLOBAL info = nullptr;
  HGLOBAL bits = nullptr;
  int32_t status = GetPicture(path, 0, SourceFile, &info, &bits, notifier, userData);
  if (status == StatusOk) {
    picture->info = CopyBlock(info);
    picture->bits = CopyBlock(bits);
    if (!ReadLayout(picture)) status = StatusInternalError;
  }
  // Runs whatever the status, as a block may be set or still null.
  FreeBlocks(info, bits);
  return status;
}

int32_t DecodeStatus(const char *path) {
  HGLOBAL info = nullptr;
  HGLOBAL bits = nullptr;
  int32_t status = GetPicture(path, 0, SourceFile, &info, &bits, nullptr, 0);
  FreeBlocks(info, bits);
  return status;
}

uint8_t PicturePixel(const HostPicture *picture, int32_t x, int32_t y) {
  // In a bottom-up picture of 200 lines, y = 0 is stored row 199.
  int32_t dibRow = picture->header.biHeight > 0 ? picture->height - 1 - y : y;  // positive: bottom-up
  uint8_t byte = picture->bits[static_cast<size_t>(dibRow) * static_cast<size_t>(picture->rowStride) +
                               static_cast<size_t>(x / 2)];
  // The left pixel of a pair is the high half: 0x5A gives 5 for even x and 10 for odd x.
  return x % 2 == 0 ? byte >> 4 : byte & 0xF;
}

const char *StatusReason(int32_t status) {
  switch (status) {
    case StatusOk:
      return "ok";
    case StatusUnsupported:
      return "not supported";
    case StatusBrokenData:
      return "broken data";
    case StatusReadError:
      return "read error";
    case StatusInternalError:
      return "internal error";
    default:
      return "unknown status";
  }
}
