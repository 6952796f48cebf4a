// trvtool run as its user runs it: every sample converts to its golden PNG,
// the output options do what they say, and every failure is one clear line,
// a non-zero exit and no partial file.
#include <dirent.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "encoder/cell_encoder.h"
#include "support/test_files.h"
#include "tools/png_file.h"

namespace {

struct ToolRun {
  int exitCode;
  std::string out;
  std::string err;
};

std::string ReadDescriptor(int descriptor) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  for (off_t at = 0; (got = pread(descriptor, buffer, sizeof buffer, at)) > 0; at += got) text.append(buffer, got);
  close(descriptor);
  return text;
}

ToolRun RunTrvtool(const std::vector<std::string> &arguments) {
  int out = memfd_create("out", 0), err = memfd_create("err", 0);
  std::vector<char *> argv = {const_cast<char *>(TRVTOOL_PATH)};
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execv(TRVTOOL_PATH, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadDescriptor(out), ReadDescriptor(err)};
}

bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Sample(const std::string &name) { return std::string(SAMPLES_FOLDER) + "/" + name; }

// Every stream of samples/ and samples/edge/, with the golden PNG beside it.
std::vector<std::string> SampleStreams() {
  std::vector<std::string> streams;
  for (const char *folder : {"", "edge/"}) {
    DIR *listing = opendir(Sample(folder).c_str());
    while (dirent *entry = listing ? readdir(listing) : nullptr) {
      std::string name = entry->d_name;
      if (EndsWith(name, ".trv") || EndsWith(name, ".tr4")) streams.push_back(folder + name);
    }
    if (listing) closedir(listing);
  }
  std::sort(streams.begin(), streams.end());
  return streams;
}

std::string WithExtension(const std::string &path, const std::string &extension) {
  return path.substr(0, path.size() - 4) + extension;
}

std::string BaseName(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

struct PngPicture {
  bool read;
  RgbImage image;
  bool hasPhysical;
  uint32_t xPerMetre;
  uint32_t yPerMetre;
};

PngPicture ReadPng(const std::string &path) {
  PngPicture picture = {};
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return picture;
  PngReader reader;
  std::string reason;
  picture.read = OpenPngReader(&reader, file, &reason) && ReadPngRgb(&reader, &picture.image, &reason);
  picture.hasPhysical = reader.hasPhysical;
  picture.xPerMetre = reader.xPerMetre;
  picture.yPerMetre = reader.yPerMetre;
  ClosePngReader(&reader);
  std::fclose(file);
  return picture;
}

void ExpectSamePicture(const PngPicture &actual, const PngPicture &golden) {
  ASSERT_TRUE(actual.read && golden.read);
  EXPECT_EQ(actual.image.width, golden.image.width);
  ASSERT_EQ(actual.image.height, golden.image.height);
  EXPECT_TRUE(actual.image.rgb == golden.image.rgb) << "pixels differ";
  EXPECT_TRUE(actual.hasPhysical);
  EXPECT_EQ(actual.xPerMetre, golden.xPerMetre);
  EXPECT_EQ(actual.yPerMetre, golden.yPerMetre);
}

void WriteText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteRgb(const std::string &path, const RgbImage &image) {
  FILE *file = std::fopen(path.c_str(), "wb");
  std::string reason;
  ASSERT_TRUE(file != nullptr && WriteRgbPng(file, &image, &reason)) << reason;
  std::fclose(file);
}

// Every name under `folder`, sub-folders as "sub/name"; temporary files
// start with a dot, so a leftover one shows.
std::vector<std::string> FolderContents(const std::string &folder, const std::string &prefix = "") {
  std::vector<std::string> names;
  DIR *listing = opendir(folder.c_str());
  while (dirent *entry = listing ? readdir(listing) : nullptr) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    stat((folder + "/" + name).c_str(), &info);
    names.push_back(prefix + name);
    if (S_ISDIR(info.st_mode)) {
      std::vector<std::string> inner = FolderContents(folder + "/" + name, prefix + name + "/");
      names.insert(names.end(), inner.begin(), inner.end());
    }
  }
  if (listing) closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TrvtoolConvert, EverySampleMatchesItsGoldenPng) {
  std::vector<std::string> streams = SampleStreams();
  ASSERT_GE(streams.size(), 20u);
  ScratchFolder folder;
  std::vector<std::string> arguments = {"convert", "-d", folder.path()};
  for (const std::string &stream : streams) arguments.push_back(Sample(stream));
  ToolRun run = RunTrvtool(arguments);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no progress bar when standard error is no terminal";
  EXPECT_NE(run.out.find("converted " + std::to_string(streams.size()) + " of " + std::to_string(streams.size())),
            std::string::npos);
  for (const std::string &stream : streams) {
    SCOPED_TRACE(stream);
    ExpectSamePicture(ReadPng(folder.path() + "/" + WithExtension(BaseName(stream), ".png")),
                      ReadPng(Sample(WithExtension(stream, ".png"))));
  }
}

TEST(TrvtoolConvert, PhysicalSizeGivesTwoByOnePixelsToShortPictures) {
  PngPicture shortPicture = ReadPng(Sample("test_card_200.png"));
  PngPicture tallPicture = ReadPng(Sample("test_card_400.png"));
  EXPECT_EQ(shortPicture.xPerMetre, 2834u);
  EXPECT_EQ(shortPicture.yPerMetre, 1417u);
  EXPECT_EQ(tallPicture.xPerMetre, 2834u);
  EXPECT_EQ(tallPicture.yPerMetre, 2834u);
}

TEST(TrvtoolConvert, SquarePixelsDoublesTheLinesOfShortPicturesOnly) {
  ScratchFolder folder;
  ToolRun run = RunTrvtool({"convert", "--square-pixels", "-d", folder.path(), Sample("test_card_200.trv"),
                            Sample("test_card_400.trv")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  PngPicture doubled = ReadPng(folder.path() + "/test_card_200.png");
  PngPicture golden = ReadPng(Sample("test_card_200.png"));
  ASSERT_EQ(doubled.image.height, 400);
  size_t line = 640 * 3;
  for (int32_t y = 0; y < 400; ++y)
    ASSERT_TRUE(std::equal(&doubled.image.rgb[y * line], &doubled.image.rgb[(y + 1) * line],
                           &golden.image.rgb[(y / 2) * line]))
        << "line " << y;
  EXPECT_EQ(doubled.yPerMetre, doubled.xPerMetre);
  ExpectSamePicture(ReadPng(folder.path() + "/test_card_400.png"), ReadPng(Sample("test_card_400.png")));
}

uint32_t LittleEndian(const std::string &bytes, size_t at, int32_t size) {
  uint32_t value = 0;
  for (int32_t i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The BMP's pixels through its own colour table, top line first.
std::vector<uint8_t> BmpRgb(const std::string &bmp) {
  uint32_t bitsAt = LittleEndian(bmp, 10, 4);
  int32_t width = static_cast<int32_t>(LittleEndian(bmp, 18, 4));
  int32_t height = static_cast<int32_t>(LittleEndian(bmp, 22, 4));
  size_t table = 14 + LittleEndian(bmp, 14, 4);
  size_t stride = (static_cast<size_t>(width) * 4 + 31) / 32 * 4;
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t byte = static_cast<uint8_t>(bmp[bitsAt + (height - 1 - y) * stride + x / 2]);
      size_t quad = table + 4 * static_cast<size_t>(x % 2 == 0 ? byte >> 4 : byte & 0xF);
      rgb.insert(rgb.end(), {static_cast<uint8_t>(bmp[quad + 2]), static_cast<uint8_t>(bmp[quad + 1]),
                             static_cast<uint8_t>(bmp[quad])});
    }
  return rgb;
}

TEST(TrvtoolConvert, BmpIsTheDibBehindAFileHeader) {
  ScratchFolder folder;
  for (bool square : {false, true}) {
    SCOPED_TRACE(square ? "square pixels" : "native");
    std::vector<std::string> arguments = {"convert", "--force", "--format", "bmp", "-o", folder.path() + "/card.bmp"};
    if (square) arguments.push_back("--square-pixels");
    arguments.push_back(Sample("test_card_200.trv"));
    ASSERT_EQ(RunTrvtool(arguments).exitCode, 0);
    std::string bmp = ReadText(folder.path() + "/card.bmp");
    ASSERT_GT(bmp.size(), 122u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(LittleEndian(bmp, 2, 4), bmp.size());
    EXPECT_EQ(LittleEndian(bmp, 10, 4), 14u + 40 + 16 * 4 + 4) << "header, colour table, spare bytes";
    EXPECT_EQ(LittleEndian(bmp, 28, 2), 4u) << "bits per pixel";
    EXPECT_EQ(LittleEndian(bmp, 22, 4), square ? 400u : 200u);
    EXPECT_EQ(LittleEndian(bmp, 38, 4), 2834u);
    EXPECT_EQ(LittleEndian(bmp, 42, 4), square ? 2834u : 1417u);
    EXPECT_EQ(bmp.size(), 122u + 320 * (square ? 400 : 200));
    std::vector<uint8_t> golden = ReadPng(Sample("test_card_200.png")).image.rgb;
    std::vector<uint8_t> pixels = BmpRgb(bmp);
    size_t line = 640 * 3;
    for (size_t y = 0; y < pixels.size() / line; ++y)
      ASSERT_TRUE(std::equal(&pixels[y * line], &pixels[(y + 1) * line], &golden[(square ? y / 2 : y) * line]))
          << "line " << y;
  }
}

TEST(TrvtoolInfo, TellsSizeAspectAndTheStreamLengthUsed) {
  ToolRun run = RunTrvtool({"info", Sample("edge/trailing_bytes.trv"), Sample("test_card_400.trv"),
                            Sample("edge/mixed_last_1.trv")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string card = std::to_string(ReadText(Sample("test_card_400.trv")).size());
  EXPECT_NE(run.out.find("trailing_bytes.trv: supported, 640 x 200, density 2 x 1 (pixels twice as tall as wide), "
                         "2834 x 1417 pixels per metre, stream 11 of 16 bytes, 5 trailing\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("test_card_400.trv: supported, 640 x 400, density 1 x 1 (square pixels), 2834 x 2834 pixels "
                         "per metre, stream " + card + " of " + card + " bytes, 0 trailing\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("mixed_last_1.trv: supported, 640 x 400 (its first byte says 200 lines)"), std::string::npos);
}

TEST(TrvtoolInfo, JsonHasOneObjectPerFile) {
  ScratchFolder folder;
  std::string cut = folder.Write("cut.trv", Bytes(100, 0));
  ToolRun run = RunTrvtool({"info", "--json", Sample("edge/trailing_bytes.trv"), cut});
  EXPECT_EQ(run.exitCode, 1) << "the cut file is no complete picture";
  EXPECT_EQ(run.out.substr(0, 2), "[\n");
  EXPECT_NE(run.out.find("\"supported\": true, \"status\": 0, \"reason\": \"ok\", \"width\": 640, \"height\": 200, "
                         "\"describedHeight\": 200, \"horizontalDensity\": 2, \"verticalDensity\": 1, "
                         "\"xPelsPerMeter\": 2834, \"yPelsPerMeter\": 1417, \"fileBytes\": 16, \"streamBytes\": 11, "
                         "\"trailingBytes\": 5},\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"status\": 3, \"reason\": \"broken data\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"streamBytes\": null, \"trailingBytes\": null}\n]\n"), std::string::npos) << run.out;
}

TEST(TrvtoolEncode, EncodedGoldenPicturesConvertBackToThemselves) {
  ScratchFolder folder;
  for (const std::string &stream : SampleStreams()) {
    if (stream.compare(0, 5, "edge/") == 0) continue;
    SCOPED_TRACE(stream);
    std::string golden = Sample(WithExtension(stream, ".png"));
    std::string encoded = folder.path() + "/" + BaseName(stream);
    ToolRun encode = RunTrvtool({"encode", golden, encoded});
    ASSERT_EQ(encode.exitCode, 0) << encode.err;
    EXPECT_NE(encode.out.find("as fill patterns only"), std::string::npos);
    ASSERT_EQ(RunTrvtool({"convert", encoded}).exitCode, 0);
    ExpectSamePicture(ReadPng(WithExtension(encoded, ".png")), ReadPng(golden));
  }
}

TEST(TrvtoolEncode, DitherBringsOtherColoursToThePalette) {
  ScratchFolder folder;
  RgbImage grey = {640, 400, std::vector<uint8_t>(640 * 400 * 3, 128)};
  WriteRgb(folder.path() + "/grey.png", grey);
  ToolRun refused = RunTrvtool({"encode", folder.path() + "/grey.png", folder.path() + "/grey.trv"});
  EXPECT_EQ(refused.exitCode, 1);
  ToolRun run = RunTrvtool({"encode", "--dither", folder.path() + "/grey.png", folder.path() + "/grey.trv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("dithered (ordered 4 x 4 Bayer)"), std::string::npos);
  ASSERT_EQ(RunTrvtool({"convert", "-o", folder.path() + "/decoded.png", folder.path() + "/grey.trv"}).exitCode, 0);
  PngPicture picture = ReadPng(folder.path() + "/decoded.png");
  ASSERT_TRUE(picture.read);
  size_t white = std::count(picture.image.rgb.begin(), picture.image.rgb.end(), 255);
  EXPECT_EQ(white, picture.image.rgb.size() / 2) << "a checkerboard of black and white";
}

// A failure case: the command line (with {dir} for the scratch folder), what
// the tool must answer, and every file the folder holds afterwards.
struct FailureCase {
  const char *name;
  std::vector<std::string> arguments;
  int exitCode;
  std::string message;  // a part of standard error
  std::vector<std::string> filesAfter;
};

// Inputs that every case starts from.
const std::vector<std::string> StartingFiles = {"card.trv",  "cut.trv",   "damaged.png",     "empty.trv",
                                                "existing.png", "fifo", "image.png", "notapicture.trv",
                                                "small.png", "sub",     "sub/card.trv"};

void PrepareFolder(const std::string &dir) {
  std::string card = ReadText(Sample("test_card_200.trv"));
  WriteText(dir + "/card.trv", card);
  WriteText(dir + "/cut.trv", card.substr(0, 1000));
  WriteText(dir + "/existing.png", "keep");
  mkdir((dir + "/sub").c_str(), 0777);
  WriteText(dir + "/sub/card.trv", card);
  WriteText(dir + "/notapicture.trv", ReadText(Sample("test_card_200.png")));
  WriteText(dir + "/damaged.png", ReadText(Sample("test_card_200.png")).substr(0, 100));
  WriteText(dir + "/empty.trv", "");
  mkfifo((dir + "/fifo").c_str(), 0600);  // no writer ever: whoever opens it blocking waits for ever
  RgbImage image = {640, 200, std::vector<uint8_t>(640 * 200 * 3, 0)};
  std::fill(&image.rgb[(3 * 640 + 5) * 3], &image.rgb[(3 * 640 + 5) * 3 + 3], 0x80);  // pixel (5, 3) grey
  WriteRgb(dir + "/image.png", image);
  WriteRgb(dir + "/small.png", RgbImage{320, 200, std::vector<uint8_t>(320 * 200 * 3, 0)});
}

std::vector<std::string> With(std::vector<std::string> extra) {
  std::vector<std::string> files = StartingFiles;
  files.insert(files.end(), extra.begin(), extra.end());
  std::sort(files.begin(), files.end());
  return files;
}

class TrvtoolFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(TrvtoolFailure, SaysWhatWentWrongAndLeavesNoPartialFile) {
  const FailureCase &c = GetParam();
  ScratchFolder folder;
  PrepareFolder(folder.path());
  std::vector<std::string> arguments;
  for (std::string argument : c.arguments) {
    for (size_t at; (at = argument.find("{dir}")) != std::string::npos;) argument.replace(at, 5, folder.path());
    arguments.push_back(argument);
  }
  ToolRun run = RunTrvtool(arguments);
  std::string message = c.message;
  for (size_t at; (at = message.find("{dir}")) != std::string::npos;) message.replace(at, 5, folder.path());
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  EXPECT_EQ(FolderContents(folder.path()), c.filesAfter);
  EXPECT_EQ(ReadText(folder.path() + "/existing.png"), "keep");
  EXPECT_EQ(ReadText(folder.path() + "/card.trv"), ReadText(Sample("test_card_200.trv")));
  struct stat fifo;
  EXPECT_TRUE(lstat((folder.path() + "/fifo").c_str(), &fifo) == 0 && S_ISFIFO(fifo.st_mode)) << "fifo replaced";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrvtoolFailure,
    testing::Values(
        FailureCase{"MissingFile", {"convert", "{dir}/missing.trv"}, 1,
                    "trvtool: {dir}/missing.trv: cannot be read: No such file or directory (status 6: read error)\n",
                    With({})},
        FailureCase{"UnsupportedFile", {"convert", "{dir}/notapicture.trv"}, 1,
                    "notapicture.trv: not a Derez(4bit) picture (status 3: broken data)\n", With({})},
        FailureCase{"TruncatedFile", {"convert", "{dir}/cut.trv"}, 1,
                    "cut.trv: the picture does not decode (status 3: broken data)\n", With({})},
        FailureCase{"UnwritableOutput", {"convert", "-o", "{dir}/nowhere/card.png", "{dir}/card.trv"}, 1,
                    "cannot create a file in {dir}/nowhere: No such file or directory\n", With({})},
        FailureCase{"ExistingOutputWithoutForce", {"convert", "-o", "{dir}/existing.png", "{dir}/card.trv"}, 1,
                    "output {dir}/existing.png exists (use --force to replace it)\n", With({})},
        FailureCase{"SameInputAndOutput", {"convert", "--force", "-o", "{dir}/card.trv", "{dir}/card.trv"}, 1,
                    "output {dir}/card.trv is an input file\n", With({})},
        FailureCase{"SameInputAndOutputByAnotherName", {"convert", "--force", "-o", "{dir}/sub/../card.trv", "{dir}/card.trv"},
                    1, "is an input file\n", With({})},
        FailureCase{"DirectoryAsOutput", {"convert", "--force", "-o", "{dir}/sub", "{dir}/card.trv"}, 1,
                    "output {dir}/sub is a directory\n", With({})},
        FailureCase{"OutputOptionWithTwoInputs", {"convert", "-o", "{dir}/x.png", "{dir}/card.trv", "{dir}/cut.trv"}, 2,
                    "-o takes one input only", With({})},
        FailureCase{"FolderOptionNotAFolder", {"convert", "-d", "{dir}/card.trv", "{dir}/sub/card.trv"}, 2,
                    "{dir}/card.trv is not a directory", With({})},
        FailureCase{"UnknownFormat", {"convert", "--format", "gif", "{dir}/card.trv"}, 2, "unknown format gif", With({})},
        FailureCase{"GoodFilesStillWritten", {"convert", "{dir}/card.trv", "{dir}/missing.trv", "{dir}/sub/card.trv"}, 1,
                    "missing.trv: cannot be read", With({"card.png", "sub/card.png"})},
        FailureCase{"TwoInputsOneOutputName", {"convert", "-d", "{dir}", "{dir}/card.trv", "{dir}/sub/card.trv"}, 1,
                    "sub/card.trv: output {dir}/card.png was already written for another input\n", With({"card.png"})},
        FailureCase{"EncodeNonPngInput", {"encode", "{dir}/card.trv", "{dir}/new.trv"}, 1,
                    "card.trv: not a PNG file\n", With({})},
        FailureCase{"EncodeWronglySizedInput", {"encode", "{dir}/small.png", "{dir}/new.trv"}, 1,
                    "small.png: image is 320 x 200; only 640 x 200 or 640 x 400 can be encoded\n", With({})},
        FailureCase{"EncodeColourOffThePalette", {"encode", "{dir}/image.png", "{dir}/new.trv"}, 1,
                    "image.png: pixel (5, 3) is #808080, not one of the 8 digital colours", With({})},
        FailureCase{"EncodeExistingOutput", {"encode", "--dither", "{dir}/image.png", "{dir}/existing.png"}, 1,
                    "output {dir}/existing.png exists (use --force to replace it)\n", With({})},
        FailureCase{"EncodeOntoItsInput", {"encode", "--force", "--dither", "{dir}/image.png", "{dir}/image.png"}, 1,
                    "output {dir}/image.png is an input file\n", With({})},
        FailureCase{"EncodeUnwritableOutput", {"encode", "--dither", "{dir}/image.png", "{dir}/nowhere/new.trv"}, 1,
                    "cannot create a file in {dir}/nowhere", With({})},
        FailureCase{"EncodeOneArgument", {"encode", "{dir}/image.png"}, 2, "give one input PNG and one output file",
                    With({})},
        FailureCase{"InfoOfMissingFile", {"info", "{dir}/missing.trv"}, 1,
                    "missing.trv: cannot be read: No such file or directory (status 6: read error)\n", With({})},
        FailureCase{"UnknownCommand", {"show", "{dir}/card.trv"}, 2, "unknown command show", With({})},
        FailureCase{"DirectoryAsInput", {"convert", "{dir}/sub"}, 1,
                    "sub: cannot be read: is a directory (status 6: read error)\n", With({})},
        FailureCase{"FifoAsInput", {"convert", "{dir}/fifo"}, 1,
                    "fifo: cannot be read: not a regular file (status 6: read error)\n", With({})},
        FailureCase{"EmptyInput", {"convert", "{dir}/empty.trv"}, 1,
                    "empty.trv: cannot be read: empty file (status 6: read error)\n", With({})},
        FailureCase{"InfoOfAFifo", {"info", "{dir}/fifo"}, 1, "fifo: cannot be read: not a regular file", With({})},
        FailureCase{"OutputBelowAFile", {"convert", "-o", "{dir}/card.trv/card.png", "{dir}/card.trv"}, 1,
                    "cannot create a file in {dir}/card.trv: Not a directory\n", With({})},
        FailureCase{"FifoAsOutputEvenWithForce", {"convert", "--force", "-o", "{dir}/fifo", "{dir}/card.trv"}, 1,
                    "output {dir}/fifo is not a regular file\n", With({})},
        FailureCase{"EncodeFromAFifo", {"encode", "{dir}/fifo", "{dir}/new.trv"}, 1,
                    "fifo: cannot open: not a regular file\n", With({})},
        FailureCase{"EncodeCutPng", {"encode", "{dir}/damaged.png", "{dir}/new.trv"}, 1, "damaged.png: damaged PNG",
                    With({})},
        FailureCase{"EncodeOntoAFifo", {"encode", "--force", "--dither", "{dir}/image.png", "{dir}/fifo"}, 1,
                    "output {dir}/fifo is not a regular file\n", With({})}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// Runs trvtool on a terminal of its own; everything it writes, both streams.
ToolRun RunTrvtoolOnTerminal(const std::vector<std::string> &arguments) {
  std::vector<char *> argv = {const_cast<char *>(TRVTOOL_PATH)};
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  int terminal = -1;
  pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    execv(TRVTOOL_PATH, argv.data());
    _exit(127);
  }
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text, text};
}

TEST(TrvtoolConvert, DrawsAProgressBarOnATerminalAndWipesItForMessages) {
  ScratchFolder folder;
  std::string missing = folder.path() + "/missing.trv";
  ToolRun run = RunTrvtoolOnTerminal({"convert", "-d", folder.path(), Sample("test_card_200.trv"), missing,
                                      Sample("test_card_400.trv")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("\r[....."), std::string::npos) << "an empty bar first";
  EXPECT_NE(run.out.find("\r[" + std::string(40, '#') + "] 3/3"), std::string::npos) << "a full bar at the end";
  EXPECT_NE(run.out.find("\rtrvtool: " + missing + ": cannot be read"), std::string::npos) << "the bar wiped first";
  EXPECT_NE(run.out.find("converted 2 of 3 files to PNG, 1 failed"), std::string::npos);
}

TEST(TrvtoolConvert, ForceReplacesAnExistingOutput) {
  ScratchFolder folder;
  PrepareFolder(folder.path());
  ToolRun run = RunTrvtool({"convert", "--force", "-o", folder.path() + "/existing.png", folder.path() + "/card.trv"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ExpectSamePicture(ReadPng(folder.path() + "/existing.png"), ReadPng(Sample("test_card_200.png")));
  EXPECT_EQ(FolderContents(folder.path()), StartingFiles);
}

}  // namespace
