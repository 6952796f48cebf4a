#include "plugin/input_source.h"

#include "plugin/plugin_api.h"

void EmptyMappedInput(MappedInput *input) {
  input->fileHandle = nullptr;
  input->mappingHandle = nullptr;
  input->view = nullptr;
  input->fileBytes = 0;
}

namespace {

// Read-only, no sharing: the one step that differs between the name's forms.
HANDLE OpenUnshared(HostSource fileName) {
#ifdef _WIN64
  if (fileName.wide)
    return CreateFileW(static_cast<const wchar_t *>(fileName.address), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
#endif
  return CreateFileA(static_cast<const char *>(fileName.address), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

uint64_t MappedBytes(const MappedInput *input) {
  return input->mappedLength == 0 ? input->fileBytes : input->mappedLength;
}

}  // namespace

const uint8_t *OpenMappedInput(MappedInput *input, HostSource fileName, uint32_t length) {
  input->sourceKind = SourceFile;
  input->mappedLength = length;
  input->reserved = 0;
  HANDLE file = OpenUnshared(fileName);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  input->fileHandle = file;
  DWORD sizeHigh = 0;
  SetLastError(NO_ERROR);
  DWORD sizeLow = GetFileSize(file, &sizeHigh);
  // 4,294,967,295 bytes, or 8,589,934,591, is a size too: only the error
  // code tells a failure.
  if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return nullptr;
  input->fileBytes = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  // The whole file is asked for by the size just taken, not by 0: should the
  // file change size meanwhile (on Linux no lock prevents it), the mapping or
  // the view fails rather than differing from the bound the reads are given.
  uint64_t viewBytes = length != 0 ? length : input->fileBytes;
  if (viewBytes > SIZE_MAX) return nullptr;
  input->mappingHandle = CreateFileMappingA(file, nullptr, PAGE_READONLY, static_cast<DWORD>(viewBytes >> 32),
                                            static_cast<DWORD>(viewBytes), nullptr);
  if (input->mappingHandle == nullptr) return nullptr;
  input->view = static_cast<const uint8_t *>(
      MapViewOfFile(input->mappingHandle, FILE_MAP_READ, 0, 0, static_cast<size_t>(viewBytes)));
  return input->view;
}

void ReleaseMappedInput(MappedInput *input) {
  if (input->view != nullptr) UnmapViewOfFile(input->view);
  if (input->mappingHandle != nullptr) CloseHandle(input->mappingHandle);
  if (input->fileHandle != nullptr) CloseHandle(input->fileHandle);
  EmptyMappedInput(input);
}

const uint8_t *OpenHeaderView(MappedInput *input, HostSource fileName, uint64_t offset) {
  uint32_t length = offset >= HeaderMapLength ? 0 : HeaderMapLength;
  const uint8_t *view = OpenMappedInput(input, fileName, length);
  bool shortFile = input->fileBytes > 0 && input->fileBytes < HeaderMapLength;
  if (view == nullptr && length != 0 && shortFile) {
    ReleaseMappedInput(input);
    view = OpenMappedInput(input, fileName, 0);
  }
  if (view == nullptr || offset >= MappedBytes(input)) return nullptr;
  return view + offset;
}

bool OpenStreamView(MappedInput *input, HostSource fileName, uint64_t offset, StreamReader *stream) {
  const uint8_t *view = OpenMappedInput(input, fileName, 0);
  if (view == nullptr || offset >= input->fileBytes) return false;
  *stream = BoundedReader(view + offset, static_cast<size_t>(input->fileBytes - offset));
  return true;
}
