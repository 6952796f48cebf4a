// The Windows functions and types the plug-in uses. On Windows they are the
// real ones; on Linux they are our own small stand-ins (platform/linux/).
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else

typedef void *HANDLE;
typedef void *HGLOBAL;
typedef int HFILE;  // a POSIX file descriptor
typedef int BOOL;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef const void *LPCVOID;

#define WINAPI
#define TRUE 1
#define FALSE 0
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define GENERIC_READ 0x80000000u
#define OPEN_EXISTING 3u
#define PAGE_READONLY 0x02u
#define FILE_MAP_READ 0x0004u
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define NO_ERROR 0u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define HFILE_ERROR (-1)

#pragma pack(push, 2)
typedef struct {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
} BITMAPINFOHEADER;
#pragma pack(pop)

typedef struct {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
} RGBQUAD;

#define BI_RGB 0u

extern "C" {
// Opens read-only with no sharing: regular files only, never blocks, and an
// exclusive flock stands for "no sharing" (held until CloseHandle).
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, void *securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// INVALID_FILE_SIZE and an error code on failure; a size whose low 32 bits
// are all set is a size like any other, with NO_ERROR as the last error.
DWORD GetFileSize(HANDLE file, DWORD *fileSizeHigh);
// The calling thread's last error code: its errno.
DWORD GetLastError(void);
void SetLastError(DWORD error);
// Fails for an empty file, for a size larger than the file (0 = the file's
// size) and for one larger than LargestViewBytes (platform/view_limit.h),
// without reading anything.
HANDLE CreateFileMappingA(HANDLE file, void *securityAttributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name);
// A private copy of the file's first `bytes` (0 = the file as it is now);
// null when the file no longer holds that many bytes.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
BOOL UnmapViewOfFile(LPCVOID view);
BOOL CloseHandle(HANDLE object);
UINT _lread(HFILE file, LPVOID buffer, UINT bytes);

// Zero-filled blocks whose handle is not their address, with a lock count; a
// handle that was freed, or never handed out, is refused.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void *GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);

int lstrlenA(LPCSTR text);
int lstrcmpiA(LPCSTR first, LPCSTR second);  // ASCII case-insensitive
}

#endif
