// Reading one input (a file, or "-" for standard input) and decoding it
// through the library: the file is opened once, only regular files are read
// (a FIFO or a device could block or never end), nothing larger than any
// useful picture is read at all, and of a file with a long tail only the part
// the stream takes.
#pragma once

#include <cstdint>
#include <string>

#include "trv/trv.h"

enum InputStatus {
  InputPicture,      // a complete picture
  InputTruncated,    // the stream ends before the picture is complete
  InputNotAPicture,  // empty, or a first byte above 3
  InputUnreadable,   // cannot be opened or read
  InputTooLarge,     // larger than TRV_MAX_INPUT_BYTES, refused unread
  InputOutOfMemory,
};

struct DecodedInput {
  InputStatus status;
  std::string reason;  // a sentence for the user when status is not InputPicture
  bool sizeKnown;      // fileBytes holds the file's size
  uint64_t fileBytes;
};

// "-" is standard input.
DecodedInput DecodeInput(const std::string &path, trv_picture *picture);

// The word for `status` in info's JSON.
const char *InputStatusWord(InputStatus status);
