// Files and mappings for Linux, with the semantics the plug-in relies on.
// A file handle is the descriptor plus one (so that 0 stays "none"); a
// mapping handle is a duplicate descriptor plus one, carrying the size the
// mapping was made for; a view records its length in a header page in front.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {

HANDLE HandleFromDescriptor(int descriptor) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor) + 1); }

int DescriptorFromHandle(HANDLE handle) {
  intptr_t value = reinterpret_cast<intptr_t>(handle);
  if (value <= 0 || value > INT32_MAX) return -1;
  return static_cast<int>(value - 1);
}

bool FileSizeOf(int descriptor, off_t *size) {
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  *size = status.st_size;
  return true;
}

// The header page in front of a view: where the whole reservation begins and
// how long it is, for UnmapViewOfFile, which gets the view's address only.
struct ViewRecord {
  void *reservation;
  size_t reservationBytes;
};

size_t PageBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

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
  if (descriptor < 0 || !FileSizeOf(descriptor, &size)) return INVALID_FILE_SIZE;
  uint64_t bytes = static_cast<uint64_t>(size);
  if (fileSizeHigh != nullptr) *fileSizeHigh = static_cast<DWORD>(bytes >> 32);
  return static_cast<DWORD>(bytes);
}

HANDLE CreateFileMappingA(HANDLE file, void *, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                          LPCSTR name) {
  int descriptor = DescriptorFromHandle(file);
  off_t size;
  if (descriptor < 0 || protect != PAGE_READONLY || name != nullptr || !FileSizeOf(descriptor, &size))
    return nullptr;
  uint64_t wanted = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  // A read-only mapping can be neither empty nor larger than its file.
  if (size == 0 || wanted > static_cast<uint64_t>(size)) return nullptr;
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
  size_t fileBytes = static_cast<size_t>(size);
  if (bytes == 0) bytes = fileBytes;
  if (bytes == 0 || bytes > fileBytes) return nullptr;
  size_t page = PageBytes();
  size_t viewBytes = (bytes + page - 1) / page * page;
  size_t reservationBytes = page + viewBytes;
  void *reservation = mmap(nullptr, reservationBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reservation == MAP_FAILED) return nullptr;
  uint8_t *view = static_cast<uint8_t *>(reservation) + page;
  if (mmap(view, viewBytes, PROT_READ, MAP_SHARED | MAP_FIXED, descriptor, 0) == MAP_FAILED) {
    munmap(reservation, reservationBytes);
    return nullptr;
  }
  ViewRecord record = {reservation, reservationBytes};
  std::memcpy(reservation, &record, sizeof record);
  mprotect(reservation, page, PROT_READ);
  return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
  if (view == nullptr) return FALSE;
  ViewRecord record;
  std::memcpy(&record, static_cast<const uint8_t *>(view) - PageBytes(), sizeof record);
  return munmap(record.reservation, record.reservationBytes) == 0 ? TRUE : FALSE;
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
