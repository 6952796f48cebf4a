// Bad input at the exported entry points, a table per kind of damage: sources
// that are no picture file, other formats' headers, damaged, random and cut
// streams, files cut and rewritten during the call or too large to be read,
// odd offsets, flags and buffer lengths. Every row states the status
// each call answers and what it may write: the description, the handle
// variables and the text buffer are left untouched, set to null or filled
// exactly as the interface says. Decoded pictures are checked against the
// reference model.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/view_limit.h"
#include "plugin/plugin_api.h"
#include "support/case_names.h"
#include "support/cell_stream_model.h"
#include "support/test_files.h"

namespace {

constexpr uint8_t Marker = 0xA5;  // fills what a call must not write
const HGLOBAL UnwrittenHandle = reinterpret_cast<HGLOBAL>(uintptr_t{0xA5A5A5A5});

// What a call may do with the host's two handle variables.
enum Handles {
  HandlesUntouched,  // the source was refused: not written at all
  HandlesNull,       // written, both null: nothing for the host to free
  HandlesPicture,    // a 108-byte info block and a bits block of 200 or 400 lines
};

Bytes Sample(const char *name) { return ReadWholeFile(std::string(IFTRV_SAMPLES_FOLDER) + "/" + name); }

const char *AsSource(const Bytes &image) { return reinterpret_cast<const char *>(image.data()); }

struct PictureAnswer {
  int32_t status;
  HGLOBAL info = UnwrittenHandle;
  HGLOBAL bits = UnwrittenHandle;
  Bytes infoBytes;
  Bytes bitsBytes;
};

Bytes TakeBlock(HGLOBAL block) {
  const uint8_t *data = static_cast<const uint8_t *>(GlobalLock(block));
  Bytes bytes(data, data + GlobalSize(block));
  GlobalUnlock(block);
  GlobalFree(block);
  return bytes;
}

bool IsHandedBlock(HGLOBAL block) { return block != nullptr && block != UnwrittenHandle; }

// GetPicture as a host calls it; the blocks are read and freed at once.
PictureAnswer FetchPicture(const char *source, int32_t offset, uint32_t flags) {
  PictureAnswer answer;
  answer.status = GetPicture(source, offset, flags, &answer.info, &answer.bits, nullptr, 0);
  if (IsHandedBlock(answer.info)) answer.infoBytes = TakeBlock(answer.info);
  if (IsHandedBlock(answer.bits)) answer.bitsBytes = TakeBlock(answer.bits);
  return answer;
}

void ExpectHandles(const PictureAnswer &answer, Handles handles) {
  switch (handles) {
    case HandlesUntouched:
      EXPECT_EQ(answer.info, UnwrittenHandle);
      EXPECT_EQ(answer.bits, UnwrittenHandle);
      break;
    case HandlesNull:
      EXPECT_EQ(answer.info, nullptr);
      EXPECT_EQ(answer.bits, nullptr);
      break;
    case HandlesPicture:
      EXPECT_EQ(answer.infoBytes.size(), 108u);
      EXPECT_TRUE(answer.bitsBytes.size() == 64000u || answer.bitsBytes.size() == 128000u)
          << answer.bitsBytes.size() << " bytes of pixel bits";
      break;
  }
}

// The answer every stream must get: the model's status, and on success the
// model's DIB; on broken data two null handles.
void ExpectModelAnswer(const PictureAnswer &answer, const ModelPicture &model) {
  ASSERT_EQ(answer.status, model.status);
  if (model.status != StatusOk) return ExpectHandles(answer, HandlesNull);
  EXPECT_EQ(answer.infoBytes, ModelDibInfo(model.lines));
  EXPECT_TRUE(answer.bitsBytes == ModelDibBits(model)) << "pixel bits differ from the model";
}

bool AllBytesAre(const void *memory, size_t bytes, uint8_t value) {
  const uint8_t *p = static_cast<const uint8_t *>(memory);
  for (size_t i = 0; i < bytes; ++i)
    if (p[i] != value) return false;
  return true;
}

// GetPictureInfo's status; a refused source must leave every byte as it was.
int32_t DescribeUntouchedOnFailure(const char *source, int32_t offset, uint32_t flags) {
  PictureDescription description;
  std::memset(&description, Marker, sizeof description);
  int32_t status = GetPictureInfo(source, offset, flags, &description);
  if (status != StatusOk) {
    EXPECT_TRUE(AllBytesAre(&description, sizeof description, Marker)) << "description written";
  }
  return status;
}

// GetPreview's status, with the handle variables checked against it: null
// for an accepted source, untouched for a refused one.
int32_t PreviewChecked(const char *source, uint32_t flags) {
  HGLOBAL info = UnwrittenHandle;
  HGLOBAL bits = UnwrittenHandle;
  int32_t status = GetPreview(source, 0, flags, &info, &bits, nullptr, 0);
  HGLOBAL expected = status == StatusUnsupported ? nullptr : UnwrittenHandle;
  EXPECT_EQ(info, expected);
  EXPECT_EQ(bits, expected);
  return status;
}

// ---- Sources that are no picture file ----

constexpr int32_t NotAsked = INT32_MIN;  // GetPictureInfo's answer is checked in plugin_info_test

enum SourceKindOfRow { PlainPath, HeldShared };

struct SourceCase {
  const char *what;
  std::string (*make)(const ScratchFolder &folder);
  SourceKindOfRow kind;
  int32_t info;  // GetPictureInfo
  int32_t picture;
  Handles pictureHandles;
  int32_t preview;
};

const char *LabelOf(const SourceCase &c) { return c.what; }

std::string MakeFifo(const ScratchFolder &folder) {
  std::string path = folder.path() + "/fifo.trv";
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  return path;
}

std::string MakeSymlink(const std::string &target, const std::string &link) {
  EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0);
  return link;
}

const SourceCase SourceCases[] = {
    {"missing file", [](const ScratchFolder &f) { return f.path() + "/missing.trv"; }, PlainPath, NotAsked,
     StatusReadError, HandlesUntouched, StatusReadError},
    {"empty file", [](const ScratchFolder &f) { return f.Write("empty.trv", {}); }, PlainPath, NotAsked,
     StatusReadError, HandlesUntouched, StatusReadError},
    {"directory", [](const ScratchFolder &f) { return f.path(); }, PlainPath, NotAsked, StatusReadError,
     HandlesUntouched, StatusReadError},
    {"FIFO without a writer", MakeFifo, PlainPath, NotAsked, StatusReadError, HandlesUntouched, StatusReadError},
    {"/dev/zero", [](const ScratchFolder &) { return std::string("/dev/zero"); }, PlainPath, NotAsked,
     StatusReadError, HandlesUntouched, StatusReadError},
    {"/dev/null", [](const ScratchFolder &) { return std::string("/dev/null"); }, PlainPath, StatusReadError,
     StatusReadError, HandlesUntouched, StatusReadError},
    {"/dev/urandom", [](const ScratchFolder &) { return std::string("/dev/urandom"); }, PlainPath,
     StatusReadError, StatusReadError, HandlesUntouched, StatusReadError},
    {"empty name", [](const ScratchFolder &) { return std::string(); }, PlainPath, StatusReadError,
     StatusReadError, HandlesUntouched, StatusReadError},
    {"name longer than any path", [](const ScratchFolder &f) { return f.path() + "/" + std::string(5000, 'a'); },
     PlainPath, StatusReadError, StatusReadError, HandlesUntouched, StatusReadError},
    {"file named as a folder",
     [](const ScratchFolder &f) { return f.Write("p.trv", Sample("colour_bars_200.trv")) + "/"; }, PlainPath,
     StatusReadError, StatusReadError, HandlesUntouched, StatusReadError},
    {"link to a FIFO", [](const ScratchFolder &f) { return MakeSymlink(MakeFifo(f), f.path() + "/link.trv"); },
     PlainPath, StatusReadError, StatusReadError, HandlesUntouched, StatusReadError},
    {"picture under a shared lock elsewhere",
     [](const ScratchFolder &f) { return f.Write("p.trv", Sample("colour_bars_200.trv")); }, HeldShared,
     StatusReadError, StatusReadError, HandlesUntouched, StatusReadError},
    {"link to a picture",
     [](const ScratchFolder &f) {
       return MakeSymlink(f.Write("p.trv", Sample("colour_bars_200.trv")), f.path() + "/link.trv");
     },
     PlainPath, StatusOk, StatusOk, HandlesPicture, StatusUnsupported},
    {"1-byte file 00", [](const ScratchFolder &f) { return f.Write("one.trv", {0x00}); }, PlainPath, StatusOk,
     StatusBrokenData, HandlesNull, StatusUnsupported},
    {"1-byte file FF", [](const ScratchFolder &f) { return f.Write("one.trv", {0xFF}); }, PlainPath,
     StatusBrokenData, StatusBrokenData, HandlesNull, StatusUnsupported},
};

class BadSource : public testing::TestWithParam<SourceCase> {};

TEST_P(BadSource, AnswersAtOnceAndWritesOnlyWhatTheStatusAllows) {
  const SourceCase &c = GetParam();
  ScratchFolder folder;
  std::string path = c.make(folder);
  int holder = -1;
  if (c.kind == HeldShared) {
    holder = open(path.c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_SH | LOCK_NB), 0);
  }
  if (c.info != NotAsked) {
    EXPECT_EQ(DescribeUntouchedOnFailure(path.c_str(), 0, SourceFile), c.info);
  }
  PictureAnswer picture = FetchPicture(path.c_str(), 0, SourceFile);
  EXPECT_EQ(picture.status, c.picture);
  ExpectHandles(picture, c.pictureHandles);
  EXPECT_EQ(PreviewChecked(path.c_str(), SourceFile), c.preview);
  if (holder >= 0) close(holder);
}

INSTANTIATE_TEST_SUITE_P(Rows, BadSource, testing::ValuesIn(SourceCases),
                         NamedByLabel());

// ---- Other formats' headers ----

struct ForeignCase {
  const char *format;
  Bytes head;
  int32_t probe;  // IsSupported for a name ending in ".trv"
  int32_t info;   // GetPictureInfo, from a file and from memory
};

const char *LabelOf(const ForeignCase &c) { return c.format; }

// Each is the start of a real file of its format, cut short as such files
// are when a host offers them: the decoder runs out of stream every time.
const ForeignCase ForeignCases[] = {
    {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 2, 0x80, 0, 0, 1,
             0x90, 4, 3, 0, 0, 0, 0x4B, 0x2B, 0x23, 0xC1},
     0, StatusBrokenData},
    {"BMP", {'B', 'M', 0x76, 0xF4, 1, 0, 0, 0, 0, 0, 0x76, 0, 0, 0, 40, 0, 0, 0, 0x80, 2, 0, 0, 0xC8, 0, 0, 0, 1,
             0, 4, 0, 0, 0, 0, 0, 0, 0xF4, 1, 0, 0x12, 0x0B, 0, 0, 0x12, 0x0B, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0},
     0, StatusBrokenData},
    {"GIF", {'G', 'I', 'F', '8', '9', 'a', 0x80, 2, 0x90, 1, 0xF7, 0, 0}, 0, StatusBrokenData},
    {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xFF, 0xDB},
     0, StatusBrokenData},
    // A first byte of 0 to 3 is all the probe and the description look at.
    {"ICO", {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0, 0xA8, 0x10, 0, 0, 22, 0, 0, 0}, -1, StatusOk},
};

class ForeignHeader : public testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignHeader, IsJudgedByTheFirstByteAndDecodesToBrokenData) {
  const ForeignCase &c = GetParam();
  ScratchFolder folder;
  std::string path = folder.Write("foreign.trv", c.head);
  EXPECT_EQ(IsSupported(path.c_str(), reinterpret_cast<uintptr_t>(c.head.data())), c.probe);
  int descriptor = open(path.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(IsSupported(path.c_str(), static_cast<uintptr_t>(descriptor)), c.probe) << "through a handle";
  close(descriptor);
  EXPECT_EQ(DescribeUntouchedOnFailure(path.c_str(), 0, SourceFile), c.info);
  EXPECT_EQ(DescribeUntouchedOnFailure(AsSource(c.head), 0, SourceMemory), c.info);
  PictureAnswer picture = FetchPicture(path.c_str(), 0, SourceFile);
  EXPECT_EQ(picture.status, StatusBrokenData);
  ExpectHandles(picture, HandlesNull);
}

INSTANTIATE_TEST_SUITE_P(Formats, ForeignHeader, testing::ValuesIn(ForeignCases),
                         NamedByLabel());

// ---- Damaged and random streams, checked against the model ----

// From a file, and when the model says the stream ends inside the bytes (so
// a host's memory image would hold all of it) also from memory.
void ExpectStreamAnswers(const ScratchFolder &folder, const Bytes &stream) {
  ModelPicture model = DecodeWithModel(stream);
  std::string path = folder.Write("damaged.trv", stream);
  ExpectModelAnswer(FetchPicture(path.c_str(), 0, SourceFile), model);
  if (model.status == StatusOk) ExpectModelAnswer(FetchPicture(AsSource(stream), 0, SourceMemory), model);
  int32_t described = stream.empty() ? StatusReadError : stream[0] <= 3 ? StatusOk : StatusBrokenData;
  EXPECT_EQ(DescribeUntouchedOnFailure(path.c_str(), 0, SourceFile), described);
  if (!stream.empty()) {
    EXPECT_EQ(DescribeUntouchedOnFailure(AsSource(stream), 0, SourceMemory), described);
  }
}

// How a byte is damaged: set to a value, or one bit flipped.
struct Damage {
  const char *name;
  uint8_t value;
  uint8_t flip;
};

const char *LabelOf(const Damage &d) { return d.name; }

class SingleByteDamage : public testing::TestWithParam<Damage> {};

TEST_P(SingleByteDamage, OfEveryByteOfASmallSampleGivesTheModelsAnswer) {
  const Damage &d = GetParam();
  const Bytes sample = Sample("colour_bars_200.trv");
  ScratchFolder folder;
  for (size_t at = 0; at < sample.size(); ++at) {
    Bytes damaged = sample;
    damaged[at] = d.flip != 0 ? static_cast<uint8_t>(damaged[at] ^ d.flip) : d.value;
    if (damaged == sample) continue;
    SCOPED_TRACE(testing::Message() << "byte " << at << " set to " << int(damaged[at]));
    ExpectStreamAnswers(folder, damaged);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Values, SingleByteDamage,
                         testing::Values(Damage{"Zero", 0x00, 0}, Damage{"EndMark", 0xFF, 0},
                                         Damage{"TopBitFlipped", 0, 0x80}, Damage{"LowBitFlipped", 0, 0x01}),
                         NamedByLabel());

TEST(RandomGarbage, GetsTheModelsAnswer) {
  constexpr int Buffers = 120;
  constexpr size_t LongestBuffer = 4000;
  std::mt19937 random(20240613);
  ScratchFolder folder;
  for (int i = 0; i < Buffers; ++i) {
    Bytes garbage(std::uniform_int_distribution<size_t>(1, LongestBuffer)(random));
    for (uint8_t &byte : garbage) byte = static_cast<uint8_t>(random());
    // Half of them with a first byte that the probe accepts.
    if (i % 2 == 0) garbage[0] &= 3;
    SCOPED_TRACE(testing::Message() << "buffer " << i << " of " << garbage.size() << " bytes");
    ExpectStreamAnswers(folder, garbage);
    uint8_t first = garbage[0];
    EXPECT_EQ(IsSupported("garbage.trv", reinterpret_cast<uintptr_t>(garbage.data())), first <= 3 ? -1 : 0);
    if (HasFatalFailure()) return;
  }
}

// ---- Offsets ----

// A sample behind 128 bytes of FF: from offset 0 the FF ends the group list
// at once, and the fill pass runs out of bytes.
constexpr int32_t Preamble = 128;

Bytes SampleBehindPreamble(const Bytes &sample) {
  Bytes file(Preamble + sample.size(), 0xFF);
  std::copy(sample.begin(), sample.end(), file.begin() + Preamble);
  return file;
}

TEST(CutStreamBehindAnOffset, EveryLengthIsBrokenDataWithNullHandles) {
  const Bytes sample = Sample("colour_bars_200.trv");
  ScratchFolder folder;
  for (size_t length = 1; length <= sample.size(); ++length) {
    SCOPED_TRACE(testing::Message() << "cut to " << length);
    Bytes cut(sample.begin(), sample.begin() + length);
    std::string path = folder.Write("cut.trv", SampleBehindPreamble(cut));
    PictureAnswer picture = FetchPicture(path.c_str(), Preamble, SourceFile);
    ExpectModelAnswer(picture, DecodeWithModel(cut));
    EXPECT_EQ(picture.status, length == sample.size() ? StatusOk : StatusBrokenData);
    EXPECT_EQ(DescribeUntouchedOnFailure(path.c_str(), Preamble, SourceFile), StatusOk);
    if (HasFatalFailure()) return;
  }
}

enum OffsetBase { FromStart, BackFromEnd };

struct OffsetCase {
  const char *where;
  OffsetBase base;
  int32_t distance;
  int32_t info;
  int32_t picture;
  Handles handles;
};

const char *LabelOf(const OffsetCase &c) { return c.where; }

// Rows that plugin_info_test and get_picture_test leave out.
const OffsetCase OffsetCases[] = {
    {"0, into the preamble", FromStart, 0, StatusBrokenData, StatusBrokenData, HandlesNull},
    {"last preamble byte", FromStart, Preamble - 1, StatusBrokenData, StatusBrokenData, HandlesNull},
    {"stream start", FromStart, Preamble, StatusOk, StatusOk, HandlesPicture},
    {"second stream byte, an end mark", FromStart, Preamble + 1, StatusBrokenData, StatusBrokenData, HandlesNull},
    {"last byte", BackFromEnd, 1, StatusBrokenData, StatusBrokenData, HandlesNull},
    {"0x80000000", FromStart, INT32_MIN, StatusReadError, StatusReadError, HandlesUntouched},
};

class OddOffset : public testing::TestWithParam<OffsetCase> {};

TEST_P(OddOffset, IsAnsweredAsTheBytesThereSay) {
  const OffsetCase &c = GetParam();
  const Bytes sample = Sample("colour_bars_200.trv");
  const Bytes file = SampleBehindPreamble(sample);
  ScratchFolder folder;
  std::string path = folder.Write("offset.trv", file);
  int32_t offset = c.base == FromStart ? c.distance : static_cast<int32_t>(file.size()) - c.distance;
  EXPECT_EQ(DescribeUntouchedOnFailure(path.c_str(), offset, SourceFile), c.info);
  PictureAnswer picture = FetchPicture(path.c_str(), offset, SourceFile);
  EXPECT_EQ(picture.status, c.picture);
  ExpectHandles(picture, c.handles);
  if (c.picture != StatusReadError)
    ExpectModelAnswer(picture, DecodeWithModel(Bytes(file.begin() + offset, file.end())));
}

INSTANTIATE_TEST_SUITE_P(Rows, OddOffset, testing::ValuesIn(OffsetCases),
                         NamedByLabel());

// ---- Flags ----

struct FlagsCase {
  uint32_t flags;
  int32_t info;  // NotAsked where plugin_info_test answers it
  int32_t picture;
  Handles handles;
  int32_t preview;
};

std::string LabelOf(const FlagsCase &c) {
  char label[24];
  std::snprintf(label, sizeof label, "flags 0x%X", static_cast<unsigned>(c.flags));
  return label;
}

// Only bits 0 to 2 choose the source; kinds 2 to 7 are refused before the
// source is looked at, so the path given to them is never opened.
const FlagsCase FlagsCases[] = {
    {2, NotAsked, StatusInternalError, HandlesUntouched, StatusInternalError},
    {3, NotAsked, StatusInternalError, HandlesUntouched, StatusInternalError},
    {4, NotAsked, StatusInternalError, HandlesUntouched, StatusInternalError},
    {5, NotAsked, StatusInternalError, HandlesUntouched, StatusInternalError},
    {6, NotAsked, StatusInternalError, HandlesUntouched, StatusInternalError},
    {7, NotAsked, StatusInternalError, HandlesUntouched, StatusInternalError},
    {0x80000007, StatusInternalError, StatusInternalError, HandlesUntouched, StatusInternalError},
    {0xFFFFFFFA, StatusInternalError, StatusInternalError, HandlesUntouched, StatusInternalError},
    {0x100, NotAsked, StatusOk, HandlesPicture, StatusUnsupported},        // a file
    {0xFFFFFFF8, StatusOk, StatusOk, HandlesPicture, StatusUnsupported},   // a file
    {0x101, StatusOk, StatusOk, HandlesPicture, StatusUnsupported},        // memory
    {0xFFFFFFF9, StatusOk, StatusOk, HandlesPicture, StatusUnsupported},   // memory
};

class OddFlags : public testing::TestWithParam<FlagsCase> {};

TEST_P(OddFlags, OnlyTheLowThreeBitsChooseTheSource) {
  const FlagsCase &c = GetParam();
  const Bytes sample = Sample("colour_bars_200.trv");
  ScratchFolder folder;
  std::string path = folder.Write("p.trv", sample);
  const char *source = (c.flags & SourceKindMask) == SourceMemory ? AsSource(sample) : path.c_str();
  if (c.info != NotAsked) {
    EXPECT_EQ(DescribeUntouchedOnFailure(source, 0, c.flags), c.info);
  }
  PictureAnswer picture = FetchPicture(source, 0, c.flags);
  EXPECT_EQ(picture.status, c.picture);
  ExpectHandles(picture, c.handles);
  if (c.picture == StatusOk) ExpectModelAnswer(picture, DecodeWithModel(sample));
  EXPECT_EQ(PreviewChecked(source, c.flags), c.preview);
}

INSTANTIATE_TEST_SUITE_P(Rows, OddFlags, testing::ValuesIn(FlagsCases),
                         NamedByLabel());

// ---- Texts and the probe's handle ----

struct BufferLengthCase {
  int32_t bufferLength;
  int32_t result;
  size_t placedBytes;  // "00IN" and its terminator, or part of it
};

const BufferLengthCase BufferLengthCases[] = {
    {32767, 4, 5},       // the largest length there is: the whole text and its terminator
    {0x7FFFFFFF, 0, 0},  // -1 in the low 16 bits
    {INT32_MIN, 0, 0},   // 0 in the low 16 bits
    {0x7FFF0004, 4, 4},  // 4 in the low 16 bits: the text without its terminator
};

TEST(GetPluginInfo, HugeBufferLengthsCountOnlyTheirLow16Bits) {
  for (const BufferLengthCase &c : BufferLengthCases) {
    SCOPED_TRACE(testing::Message() << "bufferLength " << c.bufferLength);
    std::string buffer(40000, static_cast<char>(Marker));
    EXPECT_EQ(GetPluginInfo(0, buffer.data(), c.bufferLength), c.result);
    EXPECT_EQ(std::memcmp(buffer.data(), "00IN", c.placedBytes), 0);
    EXPECT_TRUE(AllBytesAre(buffer.data() + c.placedBytes, buffer.size() - c.placedBytes, Marker));
  }
}

TEST(GetPluginInfo, NullBufferIsNotTouchedWhenNothingIsCopied) {
  EXPECT_EQ(GetPluginInfo(0, nullptr, 0), 0);
  EXPECT_EQ(GetPluginInfo(4, nullptr, 256), 0);
  EXPECT_EQ(GetPluginInfo(0, nullptr, -5), 0);
}

struct ProbeHandleCase {
  const char *what;
  int (*openHandle)(const ScratchFolder &folder);
  int32_t result;
};

int OpenReadOnly(const std::string &path) { return open(path.c_str(), O_RDONLY | O_NONBLOCK); }

const ProbeHandleCase ProbeHandleCases[] = {
    {"not an open descriptor", [](const ScratchFolder &) { return 0xFFFF; }, 0},
    {"a directory", [](const ScratchFolder &f) { return OpenReadOnly(f.path()); }, 0},
    {"a FIFO without a writer", [](const ScratchFolder &f) { return OpenReadOnly(MakeFifo(f)); }, 0},
    {"/dev/null", [](const ScratchFolder &) { return OpenReadOnly("/dev/null"); }, 0},
    // Ten bytes arrive and the first is 0: by the interface that is a picture.
    {"/dev/zero", [](const ScratchFolder &) { return OpenReadOnly("/dev/zero"); }, -1},
};

TEST(IsSupported, OddHandlesAnswerAtOnce) {
  for (const ProbeHandleCase &c : ProbeHandleCases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    int descriptor = c.openHandle(folder);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(IsSupported("picture.trv", static_cast<uintptr_t>(descriptor)), c.result);
    if (descriptor != 0xFFFF) close(descriptor);
  }
}

TEST(IsSupported, NullNameIsNotSupported) {
  const uint8_t head[10] = {0};
  EXPECT_EQ(IsSupported(nullptr, reinterpret_cast<uintptr_t>(head)), 0);
}

// ---- Files that change under the call, or are too large to be read ----

constexpr auto WholeFor = std::chrono::microseconds(1000);

// Cuts the file (to nothing, to one page, to about half), writes the rest
// back as an editor or `cp` over the file would and leaves it whole for a
// moment, until told to stop.
void CutAndRewriteUntilStopped(const std::string &path, const Bytes &stream, const std::atomic<bool> *stop) {
  int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  const size_t cuts[] = {0, 4096, stream.size() / 2};
  for (size_t round = 0; !stop->load(); ++round) {
    size_t cut = cuts[round % (sizeof cuts / sizeof cuts[0])];
    ASSERT_EQ(ftruncate(descriptor, static_cast<off_t>(cut)), 0);
    ssize_t rest = static_cast<ssize_t>(stream.size() - cut);
    ASSERT_EQ(pwrite(descriptor, stream.data() + cut, static_cast<size_t>(rest), static_cast<off_t>(cut)), rest);
    std::this_thread::sleep_for(WholeFor);  // so that some calls also find the file whole
  }
  close(descriptor);
}

// Whatever the file does, the answer is a status of the interface, never a
// signal, and a picture handed over is a whole picture.
TEST(FileChangingDuringTheCall, AnswersAStatusAndHandsOverOnlyWholePictures) {
  constexpr int MostRounds = 400;
  constexpr auto LongestRun = std::chrono::seconds(5);
  ScratchFolder folder;
  Bytes stream = Sample("mandelbrot_400.trv");
  std::string path = folder.Write("changing.trv", stream);
  PictureAnswer own = FetchPicture(path.c_str(), 0, SourceFile);
  ASSERT_EQ(own.status, StatusOk);

  std::atomic<bool> stop{false};
  std::thread writer(CutAndRewriteUntilStopped, path, stream, &stop);
  int ok = 0, owned = 0, broken = 0, unreadable = 0;
  auto deadline = std::chrono::steady_clock::now() + LongestRun;
  for (int round = 0; round < MostRounds && std::chrono::steady_clock::now() < deadline; ++round) {
    SCOPED_TRACE(round);
    PictureAnswer answer = FetchPicture(path.c_str(), 0, SourceFile);
    if (answer.status == StatusOk) {
      // The file's own picture, mostly; but a read that meets a cut may see
      // zeros where the file is being rewritten, and the picture of those
      // bytes is right too.
      ++ok;
      owned += answer.infoBytes == own.infoBytes && answer.bitsBytes == own.bitsBytes;
      ExpectHandles(answer, HandlesPicture);
    } else if (answer.status == StatusBrokenData) {
      ++broken;
      ExpectHandles(answer, HandlesNull);
    } else if (answer.status == StatusReadError) {
      ++unreadable;
      ExpectHandles(answer, HandlesUntouched);
    } else {
      ADD_FAILURE() << "status " << answer.status;
    }
  }
  stop = true;
  writer.join();
  std::printf("while the file changed: %d ok (%d the file's own picture), %d broken data, %d read errors\n", ok,
              owned, broken, unreadable);
}

// Bytes this process has read so far, from files and pipes alike.
uint64_t BytesReadSoFar() {
  FILE *io = std::fopen("/proc/self/io", "r");
  unsigned long long bytes = 0;
  bool found = io != nullptr && std::fscanf(io, "rchar: %llu", &bytes) == 1;
  if (io != nullptr) std::fclose(io);
  EXPECT_TRUE(found) << "cannot read /proc/self/io";
  return bytes;
}

TEST(FileAboveTheViewLimit, AnswersReadErrorAtOnceAndWritesNothing) {
  // Refused by its size alone: at most the file's head is read, never the
  // file (whose zeros would take seconds to read).
  constexpr uint64_t HeadBytes = 64 << 10;
  // With them, the sizes whose low 32 bits are all set, which the platform
  // answers with the same value as a failure of the size.
  const uint64_t sizes[] = {LargestViewBytes + 1, uint64_t{2} << 30, uint64_t{5} << 30, uint64_t{0xFFFFFFFF},
                            uint64_t{0x1FFFFFFFF}};
  ScratchFolder folder;
  std::string path = folder.Write("huge.trv", Bytes());
  for (uint64_t size : sizes) {
    SCOPED_TRACE(size);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);  // sparse: no disk space taken
    uint64_t readBefore = BytesReadSoFar();
    PictureAnswer answer = FetchPicture(path.c_str(), 0, SourceFile);
    EXPECT_EQ(answer.status, StatusReadError);
    ExpectHandles(answer, HandlesUntouched);
    EXPECT_EQ(PreviewChecked(path.c_str(), SourceFile), StatusReadError);
    EXPECT_LT(BytesReadSoFar() - readBefore, HeadBytes);
    // The description needs only the file's head, which a view can hold.
    EXPECT_EQ(DescribeUntouchedOnFailure(path.c_str(), 0, SourceFile), StatusOk);
  }
}

}  // namespace
