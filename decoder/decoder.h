// The cell-stream decoder: one stream, read through its bounded reader, into
// three bit planes. It knows nothing of what its callers make of them; the
// plug-in turns them into a DIB, the library face into colour numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/bit_plane.h"
#include "decoder/cell_stream_format.h"
#include "decoder/stream_reader.h"

enum DecodeResult : int32_t {
  DecodeDone,         // every cell painted
  DecodeTruncated,    // the stream ended before the last cell had its pattern
  DecodeOutOfMemory,  // the planes could not be had
};

enum : int32_t {
  // The scale progress is told on: 0 before the first byte, 5 after the
  // group list, 6 to 25 during the fill pass. The last step, the total
  // itself, is the caller's, once it has made its output.
  DecodeProgressTotal = 30,
};

// Told how far a decode has come; `data` is handed back unchanged.
struct ProgressHook {
  void (*report)(void *data, int32_t progress);  // null: nobody asks
  void *data;
};

struct DecodedPlanes {
  BitPlane *planes[PlaneCount];  // weights 1, 2, 4 (blue, red, green); null when none
  int32_t lines;                 // 200 or 400 once decoded, else 0
  size_t bytesRead;              // stream bytes taken; when truncated, up to where it stopped
};

// Decodes the stream into three new planes, which the caller gives back with
// FreeDecodedPlanes whatever the result. Only a whole picture's planes are a
// picture (cells never painted read colour 0); a truncated stream's planes
// hold the rows painted before it ended and zeros, nothing else.
DecodeResult DecodeCellStream(StreamReader stream, ProgressHook progress, DecodedPlanes *decoded);
void FreeDecodedPlanes(DecodedPlanes *decoded);
