// A Windows host of our own for iftrv.spi, run under Wine. It loads the file
// as a viewer does, calls every export through a thunk that checks that the
// callee removed its own arguments, and runs the behaviour table of the
// native tests plus what only Windows shows: files held open without
// sharing, handles of the 16-bit-compatible file functions, and moveable,
// unlocked global blocks. Decoded pictures are compared byte for byte with
// golden blocks written by the native build. Last, the file's version
// resource is read back as Explorer reads it.
//
// usage: wine_host.exe PLUGIN GOLDEN_FOLDER SCRATCH_FOLDER
// Prints one line per failed check, then "N passed, N failed"; exits 1 on
// any failure.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "plugin/plugin_api.h"
#include "tests/support/description_record.h"
#include "tests/windows/golden_streams.h"

// Calls `function` with `count` 32-bit arguments pushed right to left and
// stores in `stackChange` how far the stack pointer moved across the call:
// 0 when the callee removed its arguments, as the host's interface requires.
extern "C" uint32_t CallAndMeasure(const void *function, const uint32_t *arguments, uint32_t count,
                                   int32_t *stackChange);
asm(R"(
        .text
        .globl _CallAndMeasure
_CallAndMeasure:
        pushl %ebp
        movl %esp, %ebp
        pushl %ebx
        pushl %esi
        movl %esp, %ebx
        movl 12(%ebp), %esi
        movl 16(%ebp), %ecx
1:      testl %ecx, %ecx
        jz 2f
        pushl -4(%esi,%ecx,4)
        decl %ecx
        jmp 1b
2:      call *8(%ebp)
        movl %esp, %ecx
        subl %ebx, %ecx
        movl %ebx, %esp
        movl 20(%ebp), %edx
        movl %ecx, (%edx)
        popl %esi
        popl %ebx
        popl %ebp
        ret
)");

namespace {

enum ExportIndex { ExportDllEntryPoint, ExportGetPluginInfo, ExportIsSupported, ExportGetPictureInfo,
                   ExportGetPicture, ExportGetPreview, ExportCount };

struct ExportName {
  const char *name;
  uint32_t argumentCount;
};

// In ordinal order: ordinal = index + 1.
constexpr ExportName Exports[ExportCount] = {{"DllEntryPoint", 3}, {"GetPluginInfo", 3}, {"IsSupported", 2},
                                             {"GetPictureInfo", 4}, {"GetPicture", 7},  {"GetPreview", 7}};

constexpr uint32_t DibInfoBytes = 40 + 16 * 4 + 4;  // header, 16 colours, spare bytes
constexpr uint32_t DibRowBytes = 320;               // 640 pixels at 4 bits
constexpr uint32_t StreamOffset = 128;              // where the stream starts in an offset file
constexpr int32_t IgnoredOffset = 1234;             // memory images take no offset
constexpr uint32_t ProgressNotifications = 103;

// The run's one working record.
struct HostRun {
  int passed;
  int failed;
  HMODULE module;
  const void *entries[ExportCount];
  std::string scratch;  // an empty folder for test files, ends in a backslash
  std::string golden;   // folder of the native build's golden blocks
  std::vector<std::string> files;  // written into scratch, removed at the end
};

bool Expect(HostRun *run, bool ok, const char *format, ...) {
  if (ok) {
    ++run->passed;
    return true;
  }
  ++run->failed;
  std::va_list arguments;
  va_start(arguments, format);
  std::printf("FAIL: ");
  std::vprintf(format, arguments);
  std::printf("\n");
  va_end(arguments);
  return false;
}

uint32_t Address(const void *pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

int32_t Call(HostRun *run, ExportIndex which, std::initializer_list<uint32_t> arguments) {
  const ExportName &name = Exports[which];
  int32_t stackChange = 0;
  uint32_t result = CallAndMeasure(run->entries[which], arguments.begin(),
                                   static_cast<uint32_t>(arguments.size()), &stackChange);
  Expect(run, arguments.size() == name.argumentCount && stackChange == 0,
         "%s: the callee must remove its %u arguments (stack moved by %d bytes)", name.name,
         name.argumentCount, stackChange);
  return static_cast<int32_t>(result);
}

int32_t CallGetPluginInfo(HostRun *run, int32_t number, char *buffer, int32_t length) {
  return Call(run, ExportGetPluginInfo,
              {static_cast<uint32_t>(number), Address(buffer), static_cast<uint32_t>(length)});
}

int32_t CallIsSupported(HostRun *run, const char *name, uint32_t headOrHandle) {
  return Call(run, ExportIsSupported, {Address(name), headOrHandle});
}

int32_t CallGetPictureInfo(HostRun *run, const void *source, int32_t offset, uint32_t flags,
                           PictureDescription *description) {
  return Call(run, ExportGetPictureInfo,
              {Address(source), static_cast<uint32_t>(offset), flags, Address(description)});
}

int32_t CallGetPicture(HostRun *run, ExportIndex which, const void *source, int32_t offset, uint32_t flags,
                       HGLOBAL *info, HGLOBAL *bits, ProgressNotifier notifier, const void *userData) {
  return Call(run, which,
              {Address(source), static_cast<uint32_t>(offset), flags, Address(info), Address(bits),
               Address(reinterpret_cast<const void *>(notifier)), Address(userData)});
}

// Files ---------------------------------------------------------------------

std::string WriteScratchFile(HostRun *run, const char *name, const Bytes &bytes) {
  std::string path = run->scratch + name;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  bool ok = file != INVALID_HANDLE_VALUE &&
            (bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) &&
            written == bytes.size();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  Expect(run, ok, "cannot write %s", path.c_str());
  run->files.push_back(path);
  return path;
}

// A file of `bytes` bytes whose first byte is 0 and the rest a hole, which
// takes no disk space where the file system allows holes.
std::string WriteSparseFile(HostRun *run, const char *name, uint64_t bytes) {
  std::string path = WriteScratchFile(run, name, Bytes{0});
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(bytes);
  bool ok = file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  Expect(run, ok, "cannot make %s %llu bytes long", path.c_str(), static_cast<unsigned long long>(bytes));
  return path;
}

bool ReadGoldenFile(const std::string &path, Bytes *bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD size = GetFileSize(file, nullptr);
  bytes->assign(size, 0);
  DWORD read = 0;
  bool ok = size != INVALID_FILE_SIZE && (size == 0 || ReadFile(file, bytes->data(), size, &read, nullptr)) &&
            read == size;
  CloseHandle(file);
  return ok;
}

// The plug-in released its handle when nobody else holds the file open.
bool IsReleased(const std::string &path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// Exports and entry procedure ------------------------------------------------

void CheckExports(HostRun *run) {
  for (int i = 0; i < ExportCount; ++i) {
    const void *byName = reinterpret_cast<const void *>(GetProcAddress(run->module, Exports[i].name));
    const void *byOrdinal = reinterpret_cast<const void *>(GetProcAddress(run->module, MAKEINTRESOURCEA(i + 1)));
    Expect(run, byName != nullptr && byName == byOrdinal, "%s: exported by name (%p) and as ordinal %d (%p)",
           Exports[i].name, byName, i + 1, byOrdinal);
    run->entries[i] = byName;
  }
  Expect(run, GetProcAddress(run->module, MAKEINTRESOURCEA(ExportCount + 1)) == nullptr, "no ordinal 7");
  Expect(run, GetProcAddress(run->module, "GetPicture@28") == nullptr &&
                  GetProcAddress(run->module, "_GetPicture@28") == nullptr,
         "names are exported undecorated only");
}

void CheckEntryPoint(HostRun *run) {
  for (uint32_t reason = 0; reason <= 3; ++reason)
    Expect(run, Call(run, ExportDllEntryPoint, {Address(run->module), reason, 0}) == 1,
           "DllEntryPoint answers 1 for reason %u", reason);
}

// Information texts ------------------------------------------------------------

struct InfoCase {
  int32_t infoNumber;
  int32_t bufferLength;
  const char *placed;  // bytes expected in the buffer, terminator included when placed
  uint32_t placedBytes;
  int32_t result;
};

constexpr InfoCase InfoCases[] = {
    {0, 256, "00IN", 5, 4},
    {1, 256, "Derez(4bit) picture import filter 1.0", 38, 37},
    {2, 12, "*.TRV;*.TR4", 12, 11},
    {2, 11, "*.TRV;*.TR4", 11, 11},
    {3, 256, "Derez(4bit)", 12, 11},
    {3, 5, "Derez", 5, 5},
    {65536, 256, "00IN", 5, 4},  // only the low 16 bits count
    {0x10003, 256, "Derez(4bit)", 12, 11},
    {0, 0x10005, "00IN", 5, 4},
    {4, 256, "", 0, 0},
    {-1, 256, "", 0, 0},
    {0, 0, "", 0, 0},
    {0, -1, "", 0, 0},
    {0, 32768, "", 0, 0},  // negative as 16 bits
};

void CheckPluginInfo(HostRun *run) {
  for (const InfoCase &c : InfoCases) {
    char buffer[300];
    std::memset(buffer, UnwrittenByte, sizeof buffer);
    int32_t result = CallGetPluginInfo(run, c.infoNumber, buffer, c.bufferLength);
    bool placed = std::memcmp(buffer, c.placed, c.placedBytes) == 0;
    for (size_t i = c.placedBytes; i < sizeof buffer; ++i)
      placed = placed && static_cast<uint8_t>(buffer[i]) == UnwrittenByte;
    Expect(run, result == c.result && placed, "GetPluginInfo(%d, buffer, %d): result %d, expected %d; buffer %s",
           c.infoNumber, c.bufferLength, result, c.result, placed ? "right" : "wrong");
  }
}

// Probe ------------------------------------------------------------------------

void CheckProbeFromMemory(HostRun *run) {
  struct Case {
    const char *name;
    uint8_t firstByte;
    int32_t result;
  } cases[] = {{"PICTURE.TR4", 2, -1}, {"PICTURE.TR4", 4, 0}, {"a.trv", 0, -1},   {"a.TrV", 3, -1},
               {"C:\\x\\b.tR4", 1, -1}, {".tr4", 0, -1},      {"a.trv", 0xFF, 0}, {"a.png", 0, 0},
               {"a.trv.bak", 0, 0},    {"a.tr", 0, 0},        {"", 0, 0}};
  for (const Case &c : cases) {
    uint8_t head[16] = {c.firstByte};
    int32_t result = CallIsSupported(run, c.name, Address(head));
    Expect(run, result == c.result, "IsSupported(\"%s\", head %u): %d, expected %d", c.name, c.firstByte, result,
           c.result);
  }
}

void CheckProbeThroughHandle(HostRun *run) {
  Bytes bytes(20, 9);
  bytes[5] = 1;  // the head once five bytes have been consumed
  std::string path = WriteScratchFile(run, "probe.trv", bytes);
  HFILE file = _lopen(path.c_str(), OF_READ);
  if (!Expect(run, file != HFILE_ERROR && static_cast<uint32_t>(file) <= 0xFFFF,
              "a handle of the 16-bit-compatible file functions below 0x10000 (%d)", file))
    return;
  uint32_t handle = static_cast<uint32_t>(file);
  Expect(run, CallIsSupported(run, "probe.trv", handle) == 0, "IsSupported through a handle: first byte 9");
  Expect(run, _llseek(file, 5, FILE_BEGIN) == 5, "seek to 5");
  Expect(run, CallIsSupported(run, "probe.trv", handle) == -1, "IsSupported reads at the current position");
  Expect(run, _llseek(file, 0, FILE_CURRENT) == 15, "exactly ten bytes are read, no seek back");
  Expect(run, CallIsSupported(run, "probe.trv", handle) == 0, "IsSupported with only five bytes left");
  _lclose(file);

  std::string shortPath = WriteScratchFile(run, "short.trv", Bytes(9, 0));
  HFILE shortFile = _lopen(shortPath.c_str(), OF_READ);
  Expect(run, shortFile != HFILE_ERROR, "_lopen %s", shortPath.c_str());
  Expect(run, CallIsSupported(run, "short.trv", static_cast<uint32_t>(shortFile)) == 0,
         "IsSupported of a 9-byte file through a handle");
  _lclose(shortFile);
  Expect(run, CallIsSupported(run, "short.trv", static_cast<uint32_t>(shortFile)) == 0,
         "IsSupported through a closed handle");
}

// Picture descriptions ---------------------------------------------------------

// height 0: the call must fail and leave the record untouched.
void ExpectPictureInfo(HostRun *run, const void *source, int32_t offset, uint32_t flags, int32_t status,
                       int32_t height, const char *what) {
  PictureDescription description;
  FillWithMarker(&description);
  int32_t result = CallGetPictureInfo(run, source, offset, flags, &description);
  bool record = status == StatusOk ? IsDescription(description, height) : IsUntouched(description);
  Expect(run, result == status && record, "GetPictureInfo %s, offset %d, flags 0x%x: %d, expected %d; record %s",
         what, offset, flags, result, status, record ? "right" : "wrong");
}

void CheckPictureInfo(HostRun *run) {
  const uint8_t firstBytes[] = {0, 1, 2, 3, 4, 0xFF};
  for (uint8_t first : firstBytes) {
    uint8_t image[4] = {first, 7, 7, 7};
    int32_t status = first <= 3 ? StatusOk : StatusBrokenData;
    ExpectPictureInfo(run, image, IgnoredOffset, SourceMemory, status, first == 0 ? 200 : 400, "of memory");
  }

  Bytes longFile(5000, 9);
  longFile[0] = 0;
  longFile[100] = 1;
  longFile[4000] = 0;
  std::string longPath = WriteScratchFile(run, "long.trv", longFile);
  std::string shortPath = WriteScratchFile(run, "short3.trv", Bytes{3, 9, 9});
  std::string emptyPath = WriteScratchFile(run, "empty.trv", Bytes());
  std::string missingPath = run->scratch + "missing.trv";
  // Sizes whose low 32 bits are all set: GetFileSize answers them with the
  // value of a failure, and only the error code tells them apart.
  std::string allLowBitsPath = WriteSparseFile(run, "4gib.trv", uint64_t{0xFFFFFFFF});
  std::string higherPath = WriteSparseFile(run, "8gib.trv", uint64_t{0x1FFFFFFFF});
  struct Case {
    const std::string &path;
    int32_t offset;
    uint32_t flags;
    int32_t status;
    int32_t height;
  } cases[] = {
      {longPath, 0, SourceFile, StatusOk, 200},
      {longPath, 100, SourceFile, StatusOk, 400},
      {longPath, 100, 0x100, StatusOk, 400},  // only the low three bits choose the kind
      {longPath, 4000, SourceFile, StatusOk, 200},  // beyond the first 2048 bytes
      {longPath, 2047, SourceFile, StatusBrokenData, 0},
      {longPath, 5000, SourceFile, StatusReadError, 0},
      {longPath, -1, SourceFile, StatusReadError, 0},
      {allLowBitsPath, 0, SourceFile, StatusOk, 200},
      {higherPath, 0, SourceFile, StatusOk, 200},
      {shortPath, 0, SourceFile, StatusOk, 400},  // files under 2048 bytes are described too
      {shortPath, 3, SourceFile, StatusReadError, 0},
      {emptyPath, 0, SourceFile, StatusReadError, 0},
      {missingPath, 0, SourceFile, StatusReadError, 0},
      {run->scratch, 0, SourceFile, StatusReadError, 0},  // a folder
      {longPath, 0, 2, StatusInternalError, 0},
      {longPath, 0, 7, StatusInternalError, 0},
      {longPath, 0, 0x102, StatusInternalError, 0},
  };
  for (const Case &c : cases) {
    ExpectPictureInfo(run, c.path.c_str(), c.offset, c.flags, c.status, c.height, c.path.c_str());
    Expect(run, c.status != StatusOk || IsReleased(c.path), "GetPictureInfo releases %s", c.path.c_str());
  }
}

// Previews and failed picture requests -------------------------------------------

void CheckPreviewAndFailures(HostRun *run) {
  std::string path = WriteScratchFile(run, "preview.trv", Bytes{0, 1, 2});
  std::string missing = run->scratch + "missing.trv";
  uint8_t image[1] = {0};
  HGLOBAL marker = reinterpret_cast<HGLOBAL>(0x1234);
  struct Case {
    ExportIndex which;
    const void *source;
    int32_t offset;
    uint32_t flags;
    int32_t status;
  } cases[] = {
      {ExportGetPreview, path.c_str(), 0, SourceFile, StatusUnsupported},
      {ExportGetPreview, image, 0, SourceMemory, StatusUnsupported},
      {ExportGetPreview, missing.c_str(), 0, SourceFile, StatusReadError},
      {ExportGetPreview, path.c_str(), 0, 2, StatusInternalError},
      {ExportGetPicture, missing.c_str(), 0, SourceFile, StatusReadError},
      {ExportGetPicture, path.c_str(), 3, SourceFile, StatusReadError},  // offset at the end of the file
      {ExportGetPicture, path.c_str(), 0, 2, StatusInternalError},
      {ExportGetPicture, image, 0, 6, StatusInternalError},
  };
  for (const Case &c : cases) {
    HGLOBAL info = marker;
    HGLOBAL bits = marker;
    int32_t result = CallGetPicture(run, c.which, c.source, c.offset, c.flags, &info, &bits, nullptr, nullptr);
    HGLOBAL expected = c.status == StatusUnsupported ? nullptr : marker;
    Expect(run, result == c.status && info == expected && bits == expected,
           "%s flags 0x%x offset %d: %d, expected %d; handle variables %s", Exports[c.which].name, c.flags,
           c.offset, result, c.status, info == expected && bits == expected ? "right" : "wrong");
  }
  Expect(run, IsReleased(path), "GetPreview and GetPicture release %s", path.c_str());
}

// A file that someone else holds open without sharing cannot be opened.
void CheckHeldFile(HostRun *run) {
  std::string path = WriteScratchFile(run, "held.trv", ElevenByteStream());
  HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!Expect(run, holder != INVALID_HANDLE_VALUE, "open %s without sharing", path.c_str())) return;
  ExpectPictureInfo(run, path.c_str(), 0, SourceFile, StatusReadError, 0, "of a held file");
  HGLOBAL marker = reinterpret_cast<HGLOBAL>(0x1234);
  for (ExportIndex which : {ExportGetPicture, ExportGetPreview}) {
    HGLOBAL info = marker;
    HGLOBAL bits = marker;
    int32_t result = CallGetPicture(run, which, path.c_str(), 0, SourceFile, &info, &bits, nullptr, nullptr);
    Expect(run, result == StatusReadError && info == marker && bits == marker,
           "%s of a held file: %d, handle variables %s", Exports[which].name, result,
           info == marker && bits == marker ? "untouched" : "written");
  }
  CloseHandle(holder);
  ExpectPictureInfo(run, path.c_str(), 0, SourceFile, StatusOk, 200, "once the holder closed it");
}

// Decoded pictures -------------------------------------------------------------

// The notifier's record, reached through userData.
struct ProgressLog {
  std::vector<int32_t> progress;
  uint32_t wrongTotals;
};

int32_t IFTRV_CALL RecordProgress(int32_t progress, int32_t total, intptr_t userData) {
  ProgressLog *log = reinterpret_cast<ProgressLog *>(userData);
  log->progress.push_back(progress);
  if (total != 30) ++log->wrongTotals;
  return 1;  // never looked at
}

// 0 before the stream, 5 after the groups, 6 + row / 5 after each fill row, 30 at the end.
std::vector<int32_t> ExpectedProgress() {
  std::vector<int32_t> progress = {0, 5};
  for (int32_t row = 0; row < 100; ++row) progress.push_back(6 + row / 5);
  progress.push_back(30);
  return progress;
}

// A handed-out block: moveable, unlocked, large enough, equal to the golden
// bytes; freed afterwards, as the host owns it.
void CheckBlock(HostRun *run, HGLOBAL block, const Bytes &golden, uint32_t leastSize, const char *what) {
  if (!Expect(run, block != nullptr, "%s: a handle", what)) return;
  SIZE_T size = GlobalSize(block);
  Expect(run, size >= leastSize && size >= golden.size(), "%s: GlobalSize %lu, at least %u", what,
         static_cast<unsigned long>(size), leastSize);
  Expect(run, (GlobalFlags(block) & GMEM_LOCKCOUNT) == 0, "%s: handed out unlocked", what);
  const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(block));
  Expect(run, bytes != nullptr && bytes != block, "%s: a moveable block (handle %p, address %p)", what, block, bytes);
  if (bytes != nullptr && size >= golden.size()) {
    size_t differs = 0;
    while (differs < golden.size() && bytes[differs] == golden[differs]) ++differs;
    Expect(run, differs == golden.size(), "%s: equals the golden block (first difference at byte %u of %u)", what,
           static_cast<unsigned>(differs), static_cast<unsigned>(golden.size()));
  }
  GlobalUnlock(block);
  Expect(run, GlobalFree(block) == nullptr, "%s: GlobalFree", what);
}

struct PictureSource {
  const char *what;
  const void *source;
  int32_t offset;
  uint32_t flags;
  bool notify;
  const std::string *file;  // checked for release; null for memory
};

void CheckPicture(HostRun *run, const GoldenStream &golden, const Bytes goldenBlocks[2], const PictureSource &from) {
  std::string what = std::string(golden.name) + " from " + from.what;
  ProgressLog log = {{}, 0};
  HGLOBAL info = nullptr;
  HGLOBAL bits = nullptr;
  int32_t result = CallGetPicture(run, ExportGetPicture, from.source, from.offset, from.flags, &info, &bits,
                                  from.notify ? RecordProgress : nullptr, &log);
  Expect(run, result == golden.status, "GetPicture %s: %d, expected %d", what.c_str(), result, golden.status);
  if (from.file != nullptr) Expect(run, IsReleased(*from.file), "GetPicture %s releases the file", what.c_str());
  if (golden.status != StatusOk) {
    Expect(run, info == nullptr && bits == nullptr, "GetPicture %s: null handles on failure", what.c_str());
    Expect(run, !from.notify || (!log.progress.empty() && log.progress.back() == 30),
           "GetPicture %s: the final notification is still made", what.c_str());
    if (info != nullptr) GlobalFree(info);
    if (bits != nullptr) GlobalFree(bits);
    return;
  }
  CheckBlock(run, info, goldenBlocks[0], DibInfoBytes, (what + ", info block").c_str());
  CheckBlock(run, bits, goldenBlocks[1], DibRowBytes * static_cast<uint32_t>(golden.height),
             (what + ", bits block").c_str());
  if (from.notify)
    Expect(run, log.progress == ExpectedProgress() && log.wrongTotals == 0 &&
                    log.progress.size() == ProgressNotifications,
           "GetPicture %s: %u notifications of total 30 in the fixed order", what.c_str(),
           static_cast<unsigned>(log.progress.size()));
}

void CheckPictures(HostRun *run) {
  for (const GoldenStream &golden : GoldenStreams) {
    Bytes goldenBlocks[2];
    if (golden.status == StatusOk) {
      std::string base = run->golden + "\\" + golden.name;
      bool found = ReadGoldenFile(base + ".info.bin", &goldenBlocks[0]) &&
                   ReadGoldenFile(base + ".bits.bin", &goldenBlocks[1]);
      if (!Expect(run, found, "golden blocks %s.*.bin", base.c_str())) continue;
    }
    Bytes stream = golden.build();
    std::string name = golden.name;
    std::string plain = WriteScratchFile(run, (name + ".trv").c_str(), stream);
    std::string offset = WriteScratchFile(run, (name + "-128.trv").c_str(), Join({Bytes(StreamOffset, 0xEE), stream}));
    const PictureSource sources[] = {
        {"memory", stream.data(), IgnoredOffset, SourceMemory, true, nullptr},
        {"memory without notifier", stream.data(), 0, SourceMemory, false, nullptr},
        {"a file", plain.c_str(), 0, SourceFile, true, &plain},
        {"a file at offset 128", offset.c_str(), static_cast<int32_t>(StreamOffset), 0x100 | SourceFile, true, &offset},
    };
    for (const PictureSource &from : sources)
      if (golden.status == StatusOk || from.file != nullptr) CheckPicture(run, golden, goldenBlocks, from);
  }
}

// Version resource -----------------------------------------------------------------

// The texts and numbers that Explorer shows under the file's Properties,
// read the way it reads them: the string table named by the first
// translation entry.
void CheckVersionResource(HostRun *run, const char *plugin) {
  DWORD unused = 0;
  DWORD size = GetFileVersionInfoSizeA(plugin, &unused);
  std::vector<char> info(size);
  if (!Expect(run, size > 0 && GetFileVersionInfoA(plugin, 0, size, info.data()),
              "%s has a version resource (error %lu)", plugin, static_cast<unsigned long>(GetLastError())))
    return;

  unsigned major = 0, minor = 0, patch = 0;
  std::sscanf(IFTRV_VERSION, "%u.%u.%u", &major, &minor, &patch);
  const DWORD versionHigh = MAKELONG(minor, major), versionLow = MAKELONG(0, patch);
  void *value = nullptr;
  UINT length = 0;
  const VS_FIXEDFILEINFO *fixed = nullptr;
  if (VerQueryValueA(info.data(), "\\", &value, &length) && length >= sizeof *fixed)
    fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
  Expect(run, fixed != nullptr && fixed->dwSignature == VS_FFI_SIGNATURE && fixed->dwFileVersionMS == versionHigh &&
                  fixed->dwFileVersionLS == versionLow && fixed->dwProductVersionMS == versionHigh &&
                  fixed->dwProductVersionLS == versionLow && fixed->dwFileType == VFT_DLL,
         "version resource: fixed part of a DLL of version %s.0", IFTRV_VERSION);

  const WORD *translation = nullptr;
  if (VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &length) && length >= 4)
    translation = static_cast<const WORD *>(value);
  if (!Expect(run, translation != nullptr, "version resource: a translation entry")) return;
  struct Text {
    const char *name;
    const char *expected;
  };
  const Text texts[] = {{"FileDescription", "Derez(4bit) picture import filter"},
                        {"FileVersion", IFTRV_VERSION},
                        {"ProductVersion", IFTRV_VERSION},
                        {"ProductName", "iftrv"},
                        {"OriginalFilename", "iftrv.spi"},
                        {"LegalCopyright", nullptr}};
  for (const Text &text : texts) {
    char key[80];
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], text.name);
    const char *found = VerQueryValueA(info.data(), key, &value, &length) && length > 0
                            ? static_cast<const char *>(value) : "";
    bool ok = text.expected != nullptr ? std::strcmp(found, text.expected) == 0
                                       : std::strncmp(found, "Copyright ", 10) == 0;
    Expect(run, ok, "version resource: %s is \"%s\", expected \"%s\"", text.name, found,
           text.expected != nullptr ? text.expected : "Copyright ...");
  }
}

// Set-up -------------------------------------------------------------------------

void RemoveScratchFiles(HostRun *run) {
  for (const std::string &file : run->files) DeleteFileA(file.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: wine_host PLUGIN GOLDEN_FOLDER SCRATCH_FOLDER\n");
    return 2;
  }
  HostRun run = {};
  run.golden = argv[2];
  run.scratch = std::string(argv[3]) + "\\";
  run.module = LoadLibraryA(argv[1]);
  if (run.module == nullptr) {
    std::printf("FAIL: LoadLibraryA %s: error %lu\n0 passed, 1 failed\n", argv[1],
                static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  CheckExports(&run);
  if (run.failed == 0) {
    CheckEntryPoint(&run);
    CheckPluginInfo(&run);
    CheckProbeFromMemory(&run);
    CheckProbeThroughHandle(&run);
    CheckPictureInfo(&run);
    CheckPreviewAndFailures(&run);
    CheckHeldFile(&run);
    CheckPictures(&run);
  }
  CheckVersionResource(&run, argv[1]);
  RemoveScratchFiles(&run);
  FreeLibrary(run.module);
  std::printf("%d passed, %d failed\n", run.passed, run.failed);
  return run.failed == 0 ? 0 : 1;
}
