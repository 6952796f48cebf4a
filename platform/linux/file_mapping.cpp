// Files and mappings for Linux, with the semantics the plug-in relies on.
// A file handle is the descriptor plus one (so that 0 stays "none"); a
// mapping handle is a duplicate descriptor plus one. A view is a private copy
// of the file's bytes, read with pread into a block of its own: a shared
// mapping would raise SIGBUS in the host when another process cuts the file
// (flock does not stop it), while a copy turns a shrinking file into a short
// read, and the view into a failure, before the plug-in reads a byte of it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "platform/view_limit.h"

namespace {

HANDLE HandleFromDescriptor(int descriptor) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor) + 1); }

int DescriptorFromHandle(HANDLE handle) {
  intptr_t value = reinterpret_cast<intptr_t>(handle);
  if (value <= 0 || value > INT32_MAX) return -1;
  return static_cast<int>(value - 1);
}

// false with errno set when the descriptor is no regular file.
bool FileSizeOf(int descriptor, off_t *size) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return false;
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return false;
  }
  *size = status.st_size;
  return true;
}

// Judged by the size alone: a file too large for a view is never read.
bool FitsInAView(uint64_t bytes) { return bytes <= LargestViewBytes; }

// Reads exactly `bytes` from the file's start; false on an error or when
// the file ends sooner.
bool ReadFileHead(int descriptor, uint8_t *target, size_t bytes) {
  size_t done = 0;
  while (done < bytes) {
    ssize_t got = pread(descriptor, target + done, bytes - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

extern "C" {

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, void *, DWORD creationDisposition,
                   DWORD, HANDLE) {
  if (fileName == nullptr || desiredAccess != GENERIC_READ || creationDisposition != OPEN_EXISTING)
    return INVALID_HANDLE_VALUE;
  // O_NONBLOCK: opening a FIFO or a device must never wait.
  int descriptor = open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return INVALID_HANDLE_VALUE;
  off_t size;
  int lock = shareMode == 0 ? LOCK_EX : LOCK_SH;
  if (!FileSizeOf(descriptor, &size) || flock(descriptor, lock | LOCK_NB) != 0) {
    close(descriptor);
    return INVALID_HANDLE_VALUE;
  }
  return HandleFromDescriptor(descriptor);
}

DWORD GetFileSize(HANDLE file, DWORD *fileSizeHigh) {
  off_t size;
  int descriptor = DescriptorFromHandle(file);
  if (descriptor < 0) errno = EBADF;
  if (descriptor < 0 || !FileSizeOf(descriptor, &size)) return INVALID_FILE_SIZE;
  uint64_t bytes = static_cast<uint64_t>(size);
  if (fileSizeHigh != nullptr) *fileSizeHigh = static_cast<DWORD>(bytes >> 32);
  // A size like any other: the caller tells it from a failure by the error.
  if (static_cast<DWORD>(bytes) == INVALID_FILE_SIZE) errno = 0;
  return static_cast<DWORD>(bytes);
}

DWORD GetLastError(void) { return static_cast<DWORD>(errno); }

void SetLastError(DWORD error) { errno = static_cast<int>(error); }

HANDLE CreateFileMappingA(HANDLE file, void *, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                          LPCSTR name) {
  int descriptor = DescriptorFromHandle(file);
  off_t size;
  if (descriptor < 0 || protect != PAGE_READONLY || name != nullptr || !FileSizeOf(descriptor, &size))
    return nullptr;
  uint64_t fileBytes = static_cast<uint64_t>(size);
  uint64_t wanted = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  // A read-only mapping can be neither empty nor larger than its file.
  if (fileBytes == 0 || wanted > fileBytes || !FitsInAView(wanted == 0 ? fileBytes : wanted)) return nullptr;
  int mapping = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (mapping < 0) return nullptr;
  return HandleFromDescriptor(mapping);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, size_t bytes) {
  int descriptor = DescriptorFromHandle(mapping);
  off_t size;
  if (descriptor < 0 || desiredAccess != FILE_MAP_READ || offsetHigh != 0 || offsetLow != 0 ||
      !FileSizeOf(descriptor, &size))
    return nullptr;
  if (bytes == 0) bytes = static_cast<size_t>(size);
  if (bytes == 0 || !FitsInAView(bytes)) return nullptr;
  uint8_t *view = static_cast<uint8_t *>(std::malloc(bytes));
  if (view == nullptr) return nullptr;
  // The file may have been cut since the mapping was made: then the view
  // cannot be had, just as a mapping larger than its file cannot.
  if (!ReadFileHead(descriptor, view, bytes)) {
    std::free(view);
    return nullptr;
  }
  NoteBlockObtained();
  return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
  if (view == nullptr) return FALSE;
  NoteBlockReleased();
  std::free(const_cast<void *>(view));
  return TRUE;
}

BOOL CloseHandle(HANDLE object) {
  int descriptor = DescriptorFromHandle(object);
  if (descriptor < 0) return FALSE;
  return close(descriptor) == 0 ? TRUE : FALSE;
}

UINT _lread(HFILE file, LPVOID buffer, UINT bytes) {
  uint8_t *target = static_cast<uint8_t *>(buffer);
  size_t done = 0;
  while (done < bytes) {
    ssize_t got = read(file, target + done, bytes - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return static_cast<UINT>(HFILE_ERROR);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<UINT>(done);
}

int lstrlenA(LPCSTR text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }

int lstrcmpiA(LPCSTR first, LPCSTR second) {
  const unsigned char *a = reinterpret_cast<const unsigned char *>(first);
  const unsigned char *b = reinterpret_cast<const unsigned char *>(second);
  for (;; ++a, ++b) {
    int left = (*a >= 'A' && *a <= 'Z') ? *a + ('a' - 'A') : *a;
    int right = (*b >= 'A' && *b <= 'Z') ? *b + ('a' - 'A') : *b;
    if (left != right) return left < right ? -1 : 1;
    if (left == 0) return 0;
  }
}

}  // extern "C"
