// Holds a DLL loaded, as Explorer holds a thumbnail handler, so that the
// install scripts meet a DLL in use: loads it, creates READY_FILE, and
// waits until READY_FILE is deleted (at most two minutes), then exits.
//
// usage: dll_holder.exe DLL READY_FILE
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t **argv) {
  if (argc != 3) {
    std::printf("usage: dll_holder.exe DLL READY_FILE\n");
    return 2;
  }
  HMODULE module = LoadLibraryW(argv[1]);
  if (module == nullptr) {
    std::printf("dll_holder: cannot load %ls (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(ready);
  for (int tenth = 0; tenth < 1200 && GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES; ++tenth) Sleep(100);
  FreeLibrary(module);
  return 0;
}
