// A Windows host of our own for the plug-in, run under Wine, built for both
// machines: in a 32-bit process against iftrv.spi, in a 64-bit one against
// iftrv.sph. It loads the file as a viewer does and calls every export the
// way a host of its machine does (32 bits: through a thunk that checks that
// the callee removed its own arguments; 64 bits: with garbage in the upper
// half of every 32-bit argument's register). It runs the behaviour table
// that the native tests run (support/host_cases.h), plus what only Windows
// shows: files held open without sharing, handles of the 16-bit-compatible
// file functions, moveable unlocked blocks. Every golden stream and sample
// picture is decoded from memory and from files and compared byte for byte,
// notifications included, with what the native build made of it. In 64
// bits also the wide-name entry points, with names made here outside the
// ANSI code page, userData above 2^32 and offsets above 2^31. Last, the
// file's version resource is read back as Explorer reads it.
//
// usage: wine_host.exe PLUGIN GOLDEN_FOLDER SCRATCH_FOLDER
// Prints one line per failed check, then "N passed, N failed"; exits 1 on
// any failure.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "plugin/plugin_api.h"
#include "support/description_record.h"
#include "support/host_cases.h"
#include "support/sample_streams.h"
#include "windows/check_tally.h"

namespace {

#ifdef _WIN64
constexpr const char *PluginFileName = "iftrv.sph";
#else
constexpr const char *PluginFileName = "iftrv.spi";
#endif

// Calling an export as a host of this machine does -----------------------------

constexpr size_t MostArguments = 7;

#if defined(__i386__)
// Calls `function` with `count` 32-bit arguments pushed right to left and
// stores in `stackChange` how far the stack pointer moved across the call:
// 0 when the callee removed its arguments, as the host's interface requires.
extern "C" uint32_t CallAndMeasure(const void *function, const uintptr_t *arguments, size_t count,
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

uintptr_t WithDirtyUpperHalf(uintptr_t value) { return value; }

#elif defined(__x86_64__)
// x64 has one calling convention and the caller removes the arguments, so a
// function may be called with more arguments than it takes: every export is
// called through one type.
uint32_t CallAndMeasure(const void *function, const uintptr_t *arguments, size_t count, int32_t *stackChange) {
  typedef uintptr_t (*AnyExport)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
  uintptr_t a[MostArguments] = {};
  for (size_t i = 0; i < count && i < MostArguments; ++i) a[i] = arguments[i];
  *stackChange = 0;
  AnyExport call = reinterpret_cast<AnyExport>(const_cast<void *>(function));
  return static_cast<uint32_t>(call(a[0], a[1], a[2], a[3], a[4], a[5], a[6]));
}

// A 32-bit argument's register may hold anything above its low half.
uintptr_t WithDirtyUpperHalf(uintptr_t value) { return (value & 0xFFFFFFFFu) | 0xA5A5A5A500000000u; }
#endif

enum ExportIndex {
  ExportDllEntryPoint,
  ExportGetPluginInfo,
  ExportIsSupported,
  ExportGetPictureInfo,
  ExportGetPicture,
  ExportGetPreview,
#ifdef _WIN64
  ExportGetPluginInfoW,
  ExportIsSupportedW,
  ExportGetPictureInfoW,
  ExportGetPictureW,
  ExportGetPreviewW,
#endif
  ExportCount
};

struct ExportName {
  const char *name;
  const char *arguments;  // one letter each: 'i' a 32-bit integer, 'p' pointer-sized
};

// In the six's ordinal order: ordinal = index + 1.
constexpr ExportName Exports[ExportCount] = {
    {"DllEntryPoint", "pip"},   {"GetPluginInfo", "ipi"},   {"IsSupported", "pp"},
    {"GetPictureInfo", "ppip"}, {"GetPicture", "ppipppp"},  {"GetPreview", "ppipppp"},
#ifdef _WIN64
    {"GetPluginInfoW", "ipi"},  {"IsSupportedW", "pp"},     {"GetPictureInfoW", "ppip"},
    {"GetPictureW", "ppipppp"}, {"GetPreviewW", "ppipppp"},
#endif
};
#ifndef _WIN64
constexpr const char *WideNames[] = {"GetPluginInfoW", "IsSupportedW", "GetPictureInfoW", "GetPictureW",
                                     "GetPreviewW"};
#endif

constexpr uint32_t DibInfoBytes = 40 + 16 * 4 + 4;  // header, 16 colours, spare bytes
constexpr uint32_t DibRowBytes = 320;               // 640 pixels at 4 bits
constexpr uint32_t StreamOffset = 128;              // where the stream starts in an offset file

// The run's one working record.
struct HostRun : CheckTally {
  HMODULE module;
  const void *entries[ExportCount];
  std::string scratch;  // an empty folder for test files, ends in a backslash
  std::string golden;   // folder of the native build's golden files
  std::vector<std::wstring> files;    // written into scratch, removed at the end
  std::vector<std::wstring> folders;  // made inside scratch, removed after the files
};

uintptr_t Address(const void *pointer) { return reinterpret_cast<uintptr_t>(pointer); }

int32_t Call(HostRun *run, ExportIndex which, std::initializer_list<uintptr_t> arguments) {
  const ExportName &name = Exports[which];
  uintptr_t slots[MostArguments] = {};
  size_t count = 0;
  for (uintptr_t argument : arguments) {
    if (count == MostArguments) break;
    slots[count] = name.arguments[count] == 'i' ? WithDirtyUpperHalf(argument) : argument;
    ++count;
  }
  int32_t stackChange = 0;
  uint32_t result = CallAndMeasure(run->entries[which], slots, count, &stackChange);
  Expect(run, count == std::strlen(name.arguments) && stackChange == 0,
         "%s: %u arguments, the callee must remove them (stack moved by %d bytes)", name.name,
         static_cast<unsigned>(count), stackChange);
  return static_cast<int32_t>(result);
}

uintptr_t Number(int32_t value) { return static_cast<uintptr_t>(static_cast<intptr_t>(value)); }

// Names in both forms ---------------------------------------------------------

// ASCII names widened; the scratch folder's path is ASCII too.
std::wstring Widened(const std::string &text) { return std::wstring(text.begin(), text.end()); }

#ifdef _WIN64
// Whether `name` survives the way to the ANSI code page and back.
bool FitsAnsiCodePage(const std::wstring &name) {
  BOOL lost = FALSE;
  int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, nullptr, 0, nullptr, &lost);
  return bytes > 0 && !lost;
}
#endif

std::string Printable(const std::wstring &name) {
  std::string text;
  for (wchar_t c : name) {
    char escape[12];
    std::snprintf(escape, sizeof escape, c < 0x80 ? "%c" : "\\u%04X", static_cast<unsigned>(c));
    text += escape;
  }
  return text;
}

// Files ---------------------------------------------------------------------

std::wstring WriteScratchFile(HostRun *run, const std::wstring &name, const Bytes &bytes) {
  std::wstring path = Widened(run->scratch) + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  bool ok = file != INVALID_HANDLE_VALUE &&
            (bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) &&
            written == bytes.size();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  Expect(run, ok, "cannot write %s", Printable(path).c_str());
  run->files.push_back(path);
  return path;
}

std::string WriteScratchFile(HostRun *run, const std::string &name, const Bytes &bytes) {
  std::wstring path = WriteScratchFile(run, Widened(name), bytes);
  return std::string(path.begin(), path.end());
}

// A file of `bytes` bytes that starts with `head` and holds a hole after it,
// which takes no disk space where the file system allows holes.
std::string WriteSparseFile(HostRun *run, const std::string &name, const Bytes &head, uint64_t bytes) {
  std::string path = WriteScratchFile(run, name, head);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(bytes);
  bool ok = file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  Expect(run, ok, "cannot make %s %llu bytes long", path.c_str(), static_cast<unsigned long long>(bytes));
  return path;
}

bool ReadFileBytes(const std::string &path, Bytes *bytes) {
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
bool IsReleased(const std::wstring &path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool IsReleased(const std::string &path) { return IsReleased(Widened(path)); }

// The table's sources, written into the scratch folder.
struct CaseSources {
  std::string paths[6];
  uint8_t image[1];
};

void WriteCaseSources(HostRun *run, CaseSources *sources) {
  for (CaseSource source : WrittenFiles)
    WriteScratchFile(run, std::string(CaseSourceNames[source]), CaseFileBytes(source));
  for (int source = LongFile; source <= FolderSource; ++source)
    sources->paths[source] = run->scratch + CaseSourceNames[source];
  sources->image[0] = 0;
}

bool IsWrittenFile(CaseSource source) { return source == LongFile || source == ShortFile || source == EmptyFile; }

const void *SourceOf(const CaseSources &sources, CaseSource source) {
  return source == MemoryImage ? static_cast<const void *>(sources.image) : sources.paths[source].c_str();
}

// Exports and entry procedure ------------------------------------------------

void CheckExports(HostRun *run) {
  for (int i = 0; i < ExportCount; ++i) {
    const void *byName = reinterpret_cast<const void *>(GetProcAddress(run->module, Exports[i].name));
    Expect(run, byName != nullptr, "%s: exported by name", Exports[i].name);
    run->entries[i] = byName;
  }
#ifndef _WIN64
  for (int i = 0; i < ExportCount; ++i) {
    const void *byOrdinal = reinterpret_cast<const void *>(GetProcAddress(run->module, MAKEINTRESOURCEA(i + 1)));
    Expect(run, byOrdinal == run->entries[i], "%s: exported as ordinal %d", Exports[i].name, i + 1);
  }
  Expect(run, GetProcAddress(run->module, MAKEINTRESOURCEA(ExportCount + 1)) == nullptr, "no ordinal 7");
  for (const char *name : WideNames)
    Expect(run, GetProcAddress(run->module, name) == nullptr, "%s is not exported in 32 bits", name);
#endif
  Expect(run, GetProcAddress(run->module, "GetPicture@28") == nullptr &&
                  GetProcAddress(run->module, "_GetPicture@28") == nullptr &&
                  GetProcAddress(run->module, "_GetPicture") == nullptr,
         "names are exported undecorated only");
}

void CheckEntryPoint(HostRun *run) {
  for (uint32_t reason = 0; reason <= 3; ++reason)
    Expect(run, Call(run, ExportDllEntryPoint, {Address(run->module), reason, 0}) == 1,
           "DllEntryPoint answers 1 for reason %u", reason);
}

// Information texts ------------------------------------------------------------

// The texts in 8-bit characters, and (64 bits) in UTF-16 with the buffer
// length and the result counted in wide characters.
template <typename Char>
void CheckPluginInfo(HostRun *run, ExportIndex which) {
  constexpr size_t BufferLength = 300;
  Char marker;
  std::memset(&marker, UnwrittenByte, sizeof marker);
  for (const InfoCase &c : InfoCases) {
    Char buffer[BufferLength];
    for (Char &unit : buffer) unit = marker;
    int32_t result = Call(run, which, {Number(c.infoNumber), Address(buffer), Number(c.bufferLength)});
    bool placed = true;
    for (size_t i = 0; i < BufferLength; ++i)
      placed = placed && buffer[i] == (i < c.placedBytes ? static_cast<Char>(c.placed[i]) : marker);
    Expect(run, result == c.result && placed, "%s, %s: result %d, expected %d; buffer %s", Exports[which].name,
           LabelOf(c).c_str(), result, c.result, placed ? "right" : "wrong");
  }
}

// Probe ------------------------------------------------------------------------

void CheckProbeFromMemory(HostRun *run) {
  for (const ProbeCase &c : ProbeCases) {
    uint8_t head[16] = {c.firstByte};
    int32_t result = Call(run, ExportIsSupported, {Address(c.name), Address(head)});
    Expect(run, result == c.result, "IsSupported, %s: %d, expected %d", LabelOf(c).c_str(), result, c.result);
  }
}

void CheckProbeThroughHandle(HostRun *run, ExportIndex which, const void *name) {
  const char *entry = Exports[which].name;
  Bytes bytes(20, 9);
  bytes[5] = 1;  // the head once five bytes have been consumed
  std::string path = WriteScratchFile(run, std::string("probe.trv"), bytes);
  HFILE file = _lopen(path.c_str(), OF_READ);
  if (!Expect(run, file != HFILE_ERROR && static_cast<uint32_t>(file) <= 0xFFFF,
              "a handle of the 16-bit-compatible file functions below 0x10000 (%d)", file))
    return;
  uintptr_t handle = static_cast<uintptr_t>(file);
  Expect(run, Call(run, which, {Address(name), handle}) == 0, "%s through a handle: first byte 9", entry);
  Expect(run, _llseek(file, 5, FILE_BEGIN) == 5, "seek to 5");
  Expect(run, Call(run, which, {Address(name), handle}) == -1, "%s reads at the current position", entry);
  Expect(run, _llseek(file, 0, FILE_CURRENT) == 15, "%s reads exactly ten bytes, no seek back", entry);
  Expect(run, Call(run, which, {Address(name), handle}) == 0, "%s with only five bytes left", entry);
  _lclose(file);

  std::string shortPath = WriteScratchFile(run, std::string("short9.trv"), Bytes(9, 0));
  HFILE shortFile = _lopen(shortPath.c_str(), OF_READ);
  Expect(run, shortFile != HFILE_ERROR, "_lopen %s", shortPath.c_str());
  Expect(run, Call(run, which, {Address(name), static_cast<uintptr_t>(shortFile)}) == 0,
         "%s of a 9-byte file through a handle", entry);
  _lclose(shortFile);
  Expect(run, Call(run, which, {Address(name), static_cast<uintptr_t>(shortFile)}) == 0,
         "%s through a closed handle", entry);
}

// Picture descriptions ---------------------------------------------------------

// The offset a memory image is asked for with: ignored, whatever its width.
#ifdef _WIN64
constexpr uintptr_t MemoryOffsets[] = {IgnoredOffset, 0x80000001u, 0x1000004D2u, 0xFFFFFFFF80000000u};
#else
constexpr uintptr_t MemoryOffsets[] = {IgnoredOffset};
#endif

// height 0: the call must fail and leave the record untouched.
void ExpectPictureInfo(HostRun *run, ExportIndex which, const void *source, uintptr_t offset, uint32_t flags,
                       int32_t status, int32_t height, const std::string &what) {
  PictureDescription description;
  FillWithMarker(&description);
  int32_t result = Call(run, which, {Address(source), offset, flags, Address(&description)});
  bool record = status == StatusOk ? IsDescription(description, height) : IsUntouched(description);
  Expect(run, result == status && record, "%s, %s: %d, expected %d; record %s", Exports[which].name, what.c_str(),
         result, status, record ? "right" : "wrong");
}

void CheckPictureInfo(HostRun *run, const CaseSources &sources) {
  for (const FirstByteCase &c : FirstByteCases) {
    uint8_t image[4] = {c.first, 7, 7, 7};
    for (uintptr_t offset : MemoryOffsets)
      ExpectPictureInfo(run, ExportGetPictureInfo, image, offset, SourceMemory, c.status, c.height,
                        "memory image of first byte " + std::to_string(c.first) + " at offset " +
                            std::to_string(offset));
  }
  for (const PictureInfoCase &c : PictureInfoCases) {
    ExpectPictureInfo(run, ExportGetPictureInfo, SourceOf(sources, c.source), Number(c.offset), c.flags, c.status,
                      c.height, LabelOf(c));
    if (IsWrittenFile(c.source))
      Expect(run, IsReleased(sources.paths[c.source]), "GetPictureInfo releases %s", LabelOf(c).c_str());
  }
  // Sizes whose low 32 bits are all set: GetFileSize answers them with the
  // value of a failure, and only the error code tells them apart.
  for (uint64_t bytes : {uint64_t{0xFFFFFFFF}, uint64_t{0x1FFFFFFFF}}) {
    std::string path = WriteSparseFile(run, std::to_string(bytes) + ".trv", Bytes{0}, bytes);
    ExpectPictureInfo(run, ExportGetPictureInfo, path.c_str(), 0, SourceFile, StatusOk, 200,
                      "a sparse file of " + std::to_string(bytes) + " bytes");
  }
}

// Previews and failed picture requests -------------------------------------------

const HGLOBAL Unwritten = reinterpret_cast<HGLOBAL>(uintptr_t{0x1234});

void ExpectRefusedRequest(HostRun *run, ExportIndex which, const void *source, uintptr_t offset, uint32_t flags,
                          int32_t status, const std::string &what) {
  HGLOBAL info = Unwritten;
  HGLOBAL bits = Unwritten;
  int32_t result = Call(run, which, {Address(source), offset, flags, Address(&info), Address(&bits), 0, 0});
  HGLOBAL expected = status == StatusUnsupported ? nullptr : Unwritten;
  Expect(run, result == status && info == expected && bits == expected, "%s, %s: %d, expected %d; handles %s",
         Exports[which].name, what.c_str(), result, status, info == expected && bits == expected ? "right" : "wrong");
}

void CheckRequests(HostRun *run, const CaseSources &sources) {
  for (const RequestCase &c : RequestCases) {
    ExportIndex which = c.entry == PreviewRequest ? ExportGetPreview : ExportGetPicture;
    ExpectRefusedRequest(run, which, SourceOf(sources, c.source), Number(c.offset), c.flags, c.status, LabelOf(c));
    if (IsWrittenFile(c.source))
      Expect(run, IsReleased(sources.paths[c.source]), "%s releases the file", LabelOf(c).c_str());
  }
}

// A file that someone else holds open without sharing cannot be opened.
void CheckHeldFile(HostRun *run) {
  std::string path = WriteScratchFile(run, std::string("held.trv"), Bytes{0, 0x12, 0x34, 0x56, 0, 0, 0x9F, 0x63});
  HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!Expect(run, holder != INVALID_HANDLE_VALUE, "open %s without sharing", path.c_str())) return;
  ExpectPictureInfo(run, ExportGetPictureInfo, path.c_str(), 0, SourceFile, StatusReadError, 0, "a held file");
  for (ExportIndex which : {ExportGetPicture, ExportGetPreview})
    ExpectRefusedRequest(run, which, path.c_str(), 0, SourceFile, StatusReadError, "a held file");
  CloseHandle(holder);
  ExpectPictureInfo(run, ExportGetPictureInfo, path.c_str(), 0, SourceFile, StatusOk, 200,
                    "a file once its holder closed it");
}

// Decoded pictures -------------------------------------------------------------

// The notifier's record, reached through userData.
struct ProgressLog {
  std::vector<int32_t> progress;
  uint32_t wrongTotals;
};

// In 64 bits userData is the log's address with a tag in its top 16 bits,
// so that it is above 2^32 wherever the system placed the log, and a
// userData cut to 32 bits (or sign-extended from them) is noticed: its
// notification is not followed, and the comparison of the notifications
// says so.
#ifdef _WIN64
constexpr uintptr_t UserDataTag = uintptr_t{0x5A5A} << 48;
constexpr uintptr_t UserDataTagMask = uintptr_t{0xFFFF} << 48;
#else
constexpr uintptr_t UserDataTag = 0;
constexpr uintptr_t UserDataTagMask = 0;
#endif

uintptr_t UserDataOf(const ProgressLog *log) { return Address(log) ^ UserDataTag; }

ProgressLog *LogOfUserData(uintptr_t userData) {
  if ((userData & UserDataTagMask) != UserDataTag || (userData ^ UserDataTag) == 0) return nullptr;
  return reinterpret_cast<ProgressLog *>(userData ^ UserDataTag);
}

int32_t IFTRV_CALL RecordProgress(int32_t progress, int32_t total, intptr_t userData) {
  ProgressLog *log = LogOfUserData(static_cast<uintptr_t>(userData));
  if (log == nullptr) return 1;
  log->progress.push_back(progress);
  if (total != 30) ++log->wrongTotals;
  return 1;  // never looked at
}

// What the native build made of one stream.
struct Golden {
  std::string name;
  int32_t status;
  Bytes stream;
  Bytes blocks[2];  // info and bits, for StatusOk
  std::vector<int32_t> progress;
};

// The two ways a host reads and frees a handed-out block.
struct BlockFunctions {
  const char *name;
  LPVOID(WINAPI *lock)(HGLOBAL);
  SIZE_T(WINAPI *size)(HGLOBAL);
  BOOL(WINAPI *unlock)(HGLOBAL);
  HGLOBAL(WINAPI *free)(HGLOBAL);
};
constexpr BlockFunctions GlobalBlocks = {"GlobalLock", GlobalLock, GlobalSize, GlobalUnlock, GlobalFree};
constexpr BlockFunctions LocalBlocks = {"LocalLock", LocalLock, LocalSize, LocalUnlock, LocalFree};

// A handed-out block: moveable, unlocked, large enough, equal to the golden
// bytes; freed afterwards, as the host owns it.
void CheckBlock(HostRun *run, HGLOBAL block, const Bytes &golden, uint32_t leastSize, const BlockFunctions &use,
                const std::string &what) {
  if (!Expect(run, block != nullptr, "%s: a handle", what.c_str())) return;
  SIZE_T size = use.size(block);
  Expect(run, size >= leastSize && size >= golden.size(), "%s: %s gives %lu bytes, at least %u", what.c_str(),
         use.name, static_cast<unsigned long>(size), leastSize);
  Expect(run, (GlobalFlags(block) & GMEM_LOCKCOUNT) == 0, "%s: handed out unlocked", what.c_str());
  const uint8_t *bytes = static_cast<const uint8_t *>(use.lock(block));
  Expect(run, bytes != nullptr && bytes != block, "%s: a moveable block through %s (handle %p, address %p)",
         what.c_str(), use.name, block, bytes);
  if (bytes != nullptr && size >= golden.size()) {
    size_t differs = 0;
    while (differs < golden.size() && bytes[differs] == golden[differs]) ++differs;
    Expect(run, differs == golden.size(), "%s: equals the golden block (first difference at byte %u of %u)",
           what.c_str(), static_cast<unsigned>(differs), static_cast<unsigned>(golden.size()));
  }
  use.unlock(block);
  Expect(run, use.free(block) == nullptr, "%s: freed", what.c_str());
}

struct PictureSource {
  std::string what;
  ExportIndex entry;
  const void *source;
  uintptr_t offset;
  uint32_t flags;
  bool notify;
  const BlockFunctions *blocks;
  std::wstring file;  // checked for release; empty for memory
};

void CheckPicture(HostRun *run, const Golden &golden, const PictureSource &from) {
  std::string what = golden.name + " from " + from.what;
  ProgressLog log{};
  HGLOBAL info = nullptr;
  HGLOBAL bits = nullptr;
  uintptr_t notifier = from.notify ? Address(reinterpret_cast<const void *>(RecordProgress)) : 0;
  int32_t result = Call(run, from.entry, {Address(from.source), from.offset, from.flags, Address(&info),
                                          Address(&bits), notifier, UserDataOf(&log)});
  Expect(run, result == golden.status, "%s %s: %d, expected %d", Exports[from.entry].name, what.c_str(), result,
         golden.status);
  if (!from.file.empty()) Expect(run, IsReleased(from.file), "%s releases the file", what.c_str());
  const std::vector<int32_t> none;
  Expect(run, log.progress == (from.notify ? golden.progress : none) && log.wrongTotals == 0,
         "%s: %u notifications of total 30, the native build's %u in its order", what.c_str(),
         static_cast<unsigned>(log.progress.size()), static_cast<unsigned>(golden.progress.size()));
  if (golden.status != StatusOk) {
    Expect(run, info == nullptr && bits == nullptr, "%s: null handles on failure", what.c_str());
    if (info != nullptr) GlobalFree(info);
    if (bits != nullptr) GlobalFree(bits);
    return;
  }
  uint32_t lines = static_cast<uint32_t>(golden.blocks[1].size() / DibRowBytes);
  CheckBlock(run, info, golden.blocks[0], DibInfoBytes, *from.blocks, what + ", info block");
  CheckBlock(run, bits, golden.blocks[1], DibRowBytes * lines, *from.blocks, what + ", bits block");
}

bool ReadGolden(HostRun *run, const std::string &name, int32_t status, Golden *golden) {
  std::string base = run->golden + "\\" + name;
  golden->name = name;
  golden->status = status;
  Bytes progress;
  bool found = ReadFileBytes(base + ".trv", &golden->stream) && ReadFileBytes(base + ".progress", &progress);
  if (status == StatusOk)
    found = found && ReadFileBytes(base + ".info.bin", &golden->blocks[0]) &&
            ReadFileBytes(base + ".bits.bin", &golden->blocks[1]);
  progress.push_back(0);
  const char *next = reinterpret_cast<const char *>(progress.data());
  for (int value, used; std::sscanf(next, "%d%n", &value, &used) == 1; next += used) golden->progress.push_back(value);
  return Expect(run, found, "golden files %s.*", base.c_str());
}

std::vector<Golden> ReadGoldens(HostRun *run) {
  std::vector<Golden> goldens;
  Bytes index;
  if (!Expect(run, ReadFileBytes(run->golden + "\\index.txt", &index), "golden index %s\\index.txt",
              run->golden.c_str()))
    return goldens;
  index.push_back(0);
  const char *next = reinterpret_cast<const char *>(index.data());
  char name[200];
  int status = 0;
  for (int used; std::sscanf(next, "%199s %d%n", name, &status, &used) == 2; next += used) {
    goldens.emplace_back();
    if (!ReadGolden(run, name, status, &goldens.back())) goldens.pop_back();
  }
  Expect(run, !goldens.empty(), "golden streams and samples listed in the index");
  return goldens;
}

#ifdef _WIN64
// Names outside any ANSI code page but Japanese and Greek ones: a picture,
// a folder of photos, and a name in it.
const std::wstring PictureName = L"\u7D75";          // 絵
const std::wstring FolderName = L"\u5199\u771F";     // 写真
const std::wstring OmegaName = L"\u03A9mega.TR4";    // Ωmega.TR4
#endif

void CheckPictures(HostRun *run, const std::vector<Golden> &goldens) {
  for (const Golden &golden : goldens) {
    const Bytes &stream = golden.stream;
    std::string plain = WriteScratchFile(run, golden.name + ".trv", stream);
    std::string behind = WriteScratchFile(run, golden.name + "-128.trv", Join({Bytes(StreamOffset, 0xEE), stream}));
    std::vector<PictureSource> sources = {
        {"a file", ExportGetPicture, plain.c_str(), 0, SourceFile, true, &GlobalBlocks, Widened(plain)},
        {"a file at offset 128", ExportGetPicture, behind.c_str(), StreamOffset, 0x100 | SourceFile, true,
         &GlobalBlocks, Widened(behind)},
    };
    if (golden.status == StatusOk) {
      // A memory image must hold the whole stream: cut streams come from files only.
      for (uintptr_t offset : MemoryOffsets)
        sources.push_back({"memory at offset " + std::to_string(offset), ExportGetPicture, stream.data(), offset,
                           SourceMemory, true, &GlobalBlocks, L""});
      sources.push_back({"memory, no notifier, read with LocalLock", ExportGetPicture, stream.data(), 0,
                         SourceMemory, false, &LocalBlocks, L""});
    }
#ifdef _WIN64
    std::wstring wide = WriteScratchFile(run, FolderName + L"\\" + Widened(golden.name) + L"-" + OmegaName,
                                         Join({Bytes(StreamOffset, 0xEE), stream}));
    sources.push_back({"its wide name at offset 128, read with LocalLock", ExportGetPictureW, wide.c_str(),
                       StreamOffset, SourceFile, true, &LocalBlocks, wide});
    if (golden.status == StatusOk)
      sources.push_back({"memory through the wide entry point", ExportGetPictureW, stream.data(), 0x80000001u,
                         SourceMemory, true, &GlobalBlocks, L""});
#endif
    for (const PictureSource &from : sources) CheckPicture(run, golden, from);
  }
}

// A picture at the start of a file of 4,294,967,295 bytes, a size that
// GetFileSize answers with the value of a failure: a 64-bit process maps the
// whole file and decodes the picture; a 32-bit one has no room for the view,
// which is a read error.
void CheckPictureInLargeFile(HostRun *run, const std::vector<Golden> &goldens) {
  for (const Golden &golden : goldens) {
    if (golden.status != StatusOk) continue;
    std::string path = WriteSparseFile(run, "picture-4gib.trv", golden.stream, uint64_t{0xFFFFFFFF});
    std::string what = "the start of a file of 4,294,967,295 bytes";
#ifdef _WIN64
    CheckPicture(run, golden, {what, ExportGetPicture, path.c_str(), 0, SourceFile, true, &GlobalBlocks, Widened(path)});
#else
    ExpectRefusedRequest(run, ExportGetPicture, path.c_str(), 0, SourceFile, StatusReadError, golden.name + " at " + what);
#endif
    return;
  }
}

// The wide-name entry points (64 bits) -----------------------------------------

#ifdef _WIN64
void CheckWideProbe(HostRun *run) {
  for (const ProbeCase &c : ProbeCases) {
    std::wstring name = Widened(c.name);
    uint8_t head[16] = {c.firstByte};
    int32_t result = Call(run, ExportIsSupportedW, {Address(name.c_str()), Address(head)});
    Expect(run, result == c.result, "IsSupportedW, %s: %d, expected %d", LabelOf(c).c_str(), result, c.result);
  }
  struct WideCase {
    std::wstring name;
    uint8_t firstByte;
    int32_t result;
  } cases[] = {{PictureName + L".trv", 0, -1},
               {FolderName + L"\\" + OmegaName, 2, -1},
               {L"C:\\" + FolderName + L"\\" + PictureName + L".TrV", 3, -1},
               {OmegaName, 4, 0},
               {PictureName + L".trv" + PictureName, 0, 0},
               {L"x" + PictureName + L"trv", 0, 0},  // no dot: the last four characters are not ".trv"
               {L"\u03C9.tr4", 1, -1}};
  for (const WideCase &c : cases) {
    uint8_t head[16] = {c.firstByte};
    int32_t result = Call(run, ExportIsSupportedW, {Address(c.name.c_str()), Address(head)});
    Expect(run, result == c.result, "IsSupportedW(\"%s\", first byte %u): %d, expected %d",
           Printable(c.name).c_str(), c.firstByte, result, c.result);
  }
  std::wstring name = PictureName + L".trv";
  CheckProbeThroughHandle(run, ExportIsSupportedW, name.c_str());
}

// The table's file sources again, by wide names, and files whose names the
// ANSI entry points cannot carry.
void CheckWideSources(HostRun *run, const CaseSources &sources) {
  std::wstring paths[6];
  for (int source = LongFile; source <= FolderSource; ++source) paths[source] = Widened(sources.paths[source]);
  auto wideSource = [&](CaseSource source) -> const void * {
    return source == MemoryImage ? static_cast<const void *>(sources.image) : paths[source].c_str();
  };
  for (const PictureInfoCase &c : PictureInfoCases)
    ExpectPictureInfo(run, ExportGetPictureInfoW, wideSource(c.source), Number(c.offset), c.flags, c.status,
                      c.height, LabelOf(c));
  for (const RequestCase &c : RequestCases)
    ExpectRefusedRequest(run, c.entry == PreviewRequest ? ExportGetPreviewW : ExportGetPictureW,
                         wideSource(c.source), Number(c.offset), c.flags, c.status, LabelOf(c));
  for (const FirstByteCase &c : FirstByteCases) {
    uint8_t image[4] = {c.first, 7, 7, 7};
    ExpectPictureInfo(run, ExportGetPictureInfoW, image, 0x1000004D2u, SourceMemory, c.status, c.height,
                      "memory image of first byte " + std::to_string(c.first));
  }

  std::wstring picture = WriteScratchFile(run, PictureName + L".trv", Bytes{0, 0x12, 0x34, 0x56, 0, 0, 0x9F, 0x63});
  std::wstring omega = WriteScratchFile(run, FolderName + L"\\" + OmegaName, CaseFileBytes(LongFile));
  std::wstring missing = Widened(run->scratch) + FolderName + L"\\" + PictureName + L".trv";
  for (const std::wstring &name : {picture, omega})
    Expect(run, !FitsAnsiCodePage(name), "%s lies outside the ANSI code page %u", Printable(name).c_str(),
           GetACP());
  const struct {
    const std::wstring &path;
    uintptr_t offset;
    int32_t status;
    int32_t height;
  } cases[] = {{picture, 0, StatusOk, 200},
               {omega, 0, StatusOk, 200},
               {omega, 100, StatusOk, 400},
               {omega, 4000, StatusOk, 200},
               {omega, 5000, StatusReadError, 0},
               {omega, 0x100000000u + 100, StatusReadError, 0},  // not byte 100: offsets are 64 bits wide
               {missing, 0, StatusReadError, 0}};
  for (const auto &c : cases) {
    ExpectPictureInfo(run, ExportGetPictureInfoW, c.path.c_str(), c.offset, SourceFile, c.status, c.height,
                      Printable(c.path) + " at offset " + std::to_string(c.offset));
    Expect(run, c.path == missing || IsReleased(c.path), "GetPictureInfoW releases %s", Printable(c.path).c_str());
  }
  ExpectRefusedRequest(run, ExportGetPreviewW, omega.c_str(), 0, SourceFile, StatusUnsupported, Printable(omega));
  ExpectRefusedRequest(run, ExportGetPreviewW, missing.c_str(), 0, SourceFile, StatusReadError, Printable(missing));
  ExpectRefusedRequest(run, ExportGetPictureW, missing.c_str(), 0, SourceFile, StatusReadError, Printable(missing));
  ExpectRefusedRequest(run, ExportGetPictureW, picture.c_str(), 0x100000000u, SourceFile, StatusReadError,
                       Printable(picture) + " at offset 2^32");

  // The ANSI entry points cannot reach these files: what the wide ones are for.
  int ansiBytes = WideCharToMultiByte(CP_ACP, 0, picture.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<size_t>(ansiBytes > 0 ? ansiBytes : 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, picture.c_str(), -1, &ansi[0], ansiBytes, nullptr, nullptr);
  ExpectPictureInfo(run, ExportGetPictureInfo, ansi.c_str(), 0, SourceFile, StatusReadError, 0,
                    "the ANSI form of " + Printable(picture));

  HANDLE holder = CreateFileW(omega.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (Expect(run, holder != INVALID_HANDLE_VALUE, "open %s without sharing", Printable(omega).c_str())) {
    ExpectPictureInfo(run, ExportGetPictureInfoW, omega.c_str(), 0, SourceFile, StatusReadError, 0, "a held file");
    for (ExportIndex which : {ExportGetPictureW, ExportGetPreviewW})
      ExpectRefusedRequest(run, which, omega.c_str(), 0, SourceFile, StatusReadError, "a held file");
    CloseHandle(holder);
  }
}
#endif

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
                        {"OriginalFilename", PluginFileName},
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

void MakeScratchFolders(HostRun *run) {
#ifdef _WIN64
  std::wstring folder = Widened(run->scratch) + FolderName;
  Expect(run, CreateDirectoryW(folder.c_str(), nullptr) != 0, "make the folder %s", Printable(folder).c_str());
  run->folders.push_back(folder);
#else
  (void)run;
#endif
}

void RemoveScratchFiles(HostRun *run) {
  for (const std::wstring &file : run->files) DeleteFileW(file.c_str());
  for (const std::wstring &folder : run->folders) RemoveDirectoryW(folder.c_str());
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
    MakeScratchFolders(&run);
    CaseSources sources;
    WriteCaseSources(&run, &sources);
    CheckEntryPoint(&run);
    CheckPluginInfo<char>(&run, ExportGetPluginInfo);
    CheckProbeFromMemory(&run);
    CheckProbeThroughHandle(&run, ExportIsSupported, "probe.trv");
    CheckPictureInfo(&run, sources);
    CheckRequests(&run, sources);
    CheckHeldFile(&run);
#ifdef _WIN64
    CheckPluginInfo<wchar_t>(&run, ExportGetPluginInfoW);
    CheckWideProbe(&run);
    CheckWideSources(&run, sources);
#endif
    std::vector<Golden> goldens = ReadGoldens(&run);
    CheckPictures(&run, goldens);
    CheckPictureInLargeFile(&run, goldens);
  }
  CheckVersionResource(&run, argv[1]);
  RemoveScratchFiles(&run);
  FreeLibrary(run.module);
  return ReportTally(run);
}
