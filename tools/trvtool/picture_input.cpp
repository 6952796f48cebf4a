#include "tools/trvtool/picture_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// What is read at first: far more than a stream usually takes. A longer one
// has the rest of the file read and is decoded once more.
constexpr uint64_t FirstReadBytes = 1u << 20;

struct OpenInput {
  int descriptor;
  bool standardInput;
  bool sizeKnown;
  uint64_t size;
};

DecodedInput Failed(InputStatus status, const std::string &reason) { return {status, reason, false, 0}; }

// The library's sentence for what the bytes hold, the one every front end
// gives; an input beyond the limit is judged by its size alone.
DecodedInput Judge(trv_status status, const uint8_t *bytes, uint64_t size) {
  if (status == TRV_OK) return {InputPicture, "", false, 0};
  char reason[TRV_REASON_CAPACITY];
  trv_reason(status, bytes, size, reason, sizeof reason);
  InputStatus kind = size > TRV_MAX_INPUT_BYTES       ? InputTooLarge
                     : status == TRV_TRUNCATED        ? InputTruncated
                     : status == TRV_NOT_A_PICTURE    ? InputNotAPicture
                     : status == TRV_OUT_OF_MEMORY    ? InputOutOfMemory
                                                      : InputUnreadable;
  return Failed(kind, reason);
}

// Opens without blocking (a FIFO would wait for a writer) and checks the file
// before a byte is read.
DecodedInput Open(const std::string &path, OpenInput *input) {
  input->standardInput = path == "-";
  input->descriptor = input->standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (input->descriptor < 0) return Failed(InputUnreadable, std::string("cannot be read: ") + std::strerror(errno));
  struct stat info;
  if (fstat(input->descriptor, &info) != 0)
    return Failed(InputUnreadable, std::string("cannot be read: ") + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return Failed(InputUnreadable, "cannot be read: is a directory");
  input->sizeKnown = S_ISREG(info.st_mode);
  if (!input->sizeKnown && !input->standardInput) return Failed(InputUnreadable, "cannot be read: not a regular file");
  input->size = input->sizeKnown ? static_cast<uint64_t>(info.st_size) : 0;
  if (input->size > TRV_MAX_INPUT_BYTES)
    return Judge(TRV_NOT_A_PICTURE, nullptr, input->size);
  return {InputPicture, "", input->sizeKnown, input->size};
}

// Appends up to `wanted` bytes; false on a read error.
bool ReadMore(int descriptor, uint64_t wanted, std::vector<uint8_t> *bytes, bool *ended) {
  size_t start = bytes->size();
  bytes->resize(start + wanted);
  size_t got = 0;
  *ended = false;
  while (got < wanted) {
    ssize_t count = read(descriptor, bytes->data() + start + got, wanted - got);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      bytes->resize(start + got);
      return false;
    }
    if (count == 0) {
      *ended = true;
      break;
    }
    got += static_cast<size_t>(count);
  }
  bytes->resize(start + got);
  return true;
}

// Standard input's length is unknown: it is read in steps until it ends or
// passes the limit.
bool ReadStandardInput(OpenInput *input, std::vector<uint8_t> *bytes) {
  constexpr uint64_t StepBytes = 64u << 10;
  bool ended = false;
  while (!ended && bytes->size() <= TRV_MAX_INPUT_BYTES)
    if (!ReadMore(input->descriptor, StepBytes, bytes, &ended)) return false;
  return true;
}

// An empty input still has an address to hand over.
trv_status Decode(const std::vector<uint8_t> &bytes, trv_picture *picture) {
  static constexpr uint8_t Nothing = 0;
  return trv_decode(bytes.empty() ? &Nothing : bytes.data(), bytes.size(), picture);
}

DecodedInput ReadAndDecode(OpenInput *input, trv_picture *picture) {
  std::vector<uint8_t> bytes;
  bool ended = false;
  bool read = input->sizeKnown ? ReadMore(input->descriptor, std::min(input->size, FirstReadBytes), &bytes, &ended)
                               : ReadStandardInput(input, &bytes);
  if (!read) return Failed(InputUnreadable, std::string("cannot be read: ") + std::strerror(errno));
  if (bytes.size() > TRV_MAX_INPUT_BYTES)
    return Judge(TRV_NOT_A_PICTURE, nullptr, bytes.size());
  trv_status status = Decode(bytes, picture);
  if (status == TRV_TRUNCATED && input->sizeKnown && bytes.size() < input->size) {
    if (!ReadMore(input->descriptor, input->size - bytes.size(), &bytes, &ended))
      return Failed(InputUnreadable, std::string("cannot be read: ") + std::strerror(errno));
    status = Decode(bytes, picture);
  }
  DecodedInput decoded = Judge(status, bytes.data(), bytes.size());
  decoded.sizeKnown = true;
  decoded.fileBytes = input->sizeKnown ? input->size : bytes.size();
  return decoded;
}

}  // namespace

DecodedInput DecodeInput(const std::string &path, trv_picture *picture) {
  OpenInput input = {};
  DecodedInput opened = Open(path, &input);
  DecodedInput decoded = opened.status == InputPicture ? ReadAndDecode(&input, picture) : opened;
  if (!input.standardInput && input.descriptor >= 0) close(input.descriptor);
  return decoded;
}

const char *InputStatusWord(InputStatus status) {
  switch (status) {
    case InputPicture:
      return "ok";
    case InputTruncated:
      return "truncated";
    case InputNotAPicture:
      return "not_a_picture";
    case InputUnreadable:
      return "unreadable";
    case InputTooLarge:
      return "too_large";
    case InputOutOfMemory:
      return "out_of_memory";
  }
  return "unreadable";
}
