// A whole picture read from a COM stream, for the shell's and WIC's
// handlers: at most TRV_MAX_INPUT_BYTES are read, and a stream that states
// a larger size is refused before a byte is read.
#ifndef IFTRV_WINDOWS_PICTURE_STREAM_H
#define IFTRV_WINDOWS_PICTURE_STREAM_H

#include <windows.h>
#include <objidl.h>

#include "trv/trv.h"

// What became of a stream; each handler answers in its own interface's codes.
enum class StreamOutcome {
  Picture,      // a complete picture
  NotAPicture,  // empty, or a first byte above TRV_MAX_FIRST_BYTE
  Truncated,    // the stream ends before the picture is complete
  TooLarge,     // more than TRV_MAX_INPUT_BYTES
  ReadFailed,   // the stream's Read failed
  OutOfMemory,
};

// Reads `stream` from where it stands to its end and decodes it. On
// StreamOutcome::Picture, *picture is a block of the C heap (free it with
// free()); on any other outcome it is null.
StreamOutcome ReadStreamPicture(IStream *stream, trv_picture **picture);

#endif
