// trvtool info: what the plug-in says about each file, one line (or one JSON
// object) per file.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/trvtool/commands.h"
#include "tools/trvtool/picture_host.h"
#include "tools/trvtool/tool_messages.h"

namespace {

struct FileReport {
  std::string path;
  bool readable;
  uint64_t fileBytes;
  bool supported;        // IsSupported's answer
  int32_t infoStatus;    // GetPictureInfo's
  PictureDescription description;
  int32_t pictureStatus; // GetPicture's on the whole file
  int32_t width;         // of the decoded DIB
  int32_t height;
  int32_t xPerMetre;
  int32_t yPerMetre;
  uint64_t streamBytes;  // the shortest prefix that decodes, 0 when none
};

// Regular files only: a device or a pipe could be endless.
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> *bytes) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Makes the memory file hold the first `wanted` bytes: cut it, or write only
// what it lacks.
bool HoldPrefix(int descriptor, const std::vector<uint8_t> &bytes, uint64_t *held, uint64_t wanted) {
  bool done = wanted < *held ? ftruncate(descriptor, static_cast<off_t>(wanted)) == 0
                             : pwrite(descriptor, bytes.data() + *held, wanted - *held, static_cast<off_t>(*held)) ==
                                   static_cast<ssize_t>(wanted - *held);
  *held = done ? wanted : *held;
  return done;
}

// The plug-in reads the stream forward only, so a prefix that decodes stays
// decodable when it grows: the shortest one is found by halving, each prefix
// handed over as a file of its own (a memory file, named through /proc).
uint64_t ShortestDecodablePrefix(const std::vector<uint8_t> &bytes) {
  int descriptor = memfd_create("trvtool-prefix", MFD_CLOEXEC);
  if (descriptor < 0) return 0;
  std::string name = "/proc/self/fd/" + std::to_string(descriptor);
  uint64_t held = 0;
  uint64_t low = 1;
  uint64_t high = bytes.size();
  while (low < high) {
    uint64_t middle = low + (high - low) / 2;
    if (HoldPrefix(descriptor, bytes, &held, middle) && DecodeStatus(name.c_str()) == StatusOk)
      high = middle;
    else
      low = middle + 1;
  }
  close(descriptor);
  return high;
}

FileReport Examine(const std::string &path) {
  FileReport report = {};
  report.path = path;
  std::vector<uint8_t> bytes;
  report.readable = ReadWholeFile(path, &bytes);
  report.fileBytes = bytes.size();
  if (!report.readable) {
    report.infoStatus = StatusReadError;
    report.pictureStatus = StatusReadError;
    return report;
  }
  uint8_t emptyHead[1] = {0xFF};  // an empty file has no head to judge: not this format
  report.supported = IsSupported(path.c_str(), reinterpret_cast<uintptr_t>(bytes.empty() ? emptyHead : bytes.data())) == -1;
  report.infoStatus = GetPictureInfo(path.c_str(), 0, SourceFile, &report.description);
  HostPicture picture;
  report.pictureStatus = LoadPicture(path.c_str(), nullptr, 0, &picture);
  if (report.pictureStatus != StatusOk) return report;
  report.width = picture.width;
  report.height = picture.height;
  report.xPerMetre = picture.header.biXPelsPerMeter;
  report.yPerMetre = picture.header.biYPelsPerMeter;
  report.streamBytes = ShortestDecodablePrefix(bytes);
  return report;
}

bool IsGoodPicture(const FileReport *report) {
  return report->supported && report->infoStatus == StatusOk && report->pictureStatus == StatusOk;
}

std::string PixelAspect(const PictureDescription *d) {
  if (d->horizontalDensity == d->verticalDensity) return "square pixels";
  if (d->horizontalDensity == 2 * d->verticalDensity) return "pixels twice as tall as wide";
  return "pixels " + std::to_string(d->horizontalDensity) + ":" + std::to_string(d->verticalDensity) + " tall";
}

void PrintLine(const FileReport *r) {
  std::string line = r->path + ": ";
  if (r->infoStatus != StatusOk) {
    line += "not supported: " + StatusMessage("not a Derez(4bit) picture", r->infoStatus, r->path);
    std::printf("%s\n", line.c_str());
    return;
  }
  line += r->supported ? "supported" : "not supported (the name does not end in .trv or .tr4)";
  const PictureDescription *d = &r->description;
  int32_t height = r->pictureStatus == StatusOk ? r->height : d->height;
  line += ", " + std::to_string(d->width) + " x " + std::to_string(height);
  if (height != d->height) line += " (its first byte says " + std::to_string(d->height) + " lines)";
  line += ", density " + std::to_string(d->horizontalDensity) + " x " + std::to_string(d->verticalDensity) + " (" +
          PixelAspect(d) + ")";
  if (r->pictureStatus != StatusOk) {
    line += ", but the picture does not decode: " +
            StatusMessage("the stream is damaged or ends early", r->pictureStatus, r->path);
  } else {
    line += ", " + std::to_string(r->xPerMetre) + " x " + std::to_string(r->yPerMetre) + " pixels per metre, stream " +
            std::to_string(r->streamBytes) + " of " + std::to_string(r->fileBytes) + " bytes, " +
            std::to_string(r->fileBytes - r->streamBytes) + " trailing";
  }
  std::printf("%s\n", line.c_str());
}

std::string JsonString(const std::string &text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      quoted += escaped;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

std::string JsonNumber(bool known, int64_t value) { return known ? std::to_string(value) : "null"; }

void PrintJson(const FileReport *r, bool last) {
  bool described = r->infoStatus == StatusOk;
  bool decoded = r->pictureStatus == StatusOk;
  int32_t status = described ? r->pictureStatus : r->infoStatus;
  std::string object = "{\"file\": " + JsonString(r->path) + ", \"supported\": " + (r->supported ? "true" : "false") +
                       ", \"status\": " + std::to_string(status) + ", \"reason\": " +
                       JsonString(StatusReason(status)) + ", \"width\": " +
                       JsonNumber(decoded || described, decoded ? r->width : r->description.width) +
                       ", \"height\": " + JsonNumber(decoded || described, decoded ? r->height : r->description.height) +
                       ", \"describedHeight\": " + JsonNumber(described, r->description.height) +
                       ", \"horizontalDensity\": " + JsonNumber(described, r->description.horizontalDensity) +
                       ", \"verticalDensity\": " + JsonNumber(described, r->description.verticalDensity) +
                       ", \"xPelsPerMeter\": " + JsonNumber(decoded, r->xPerMetre) +
                       ", \"yPelsPerMeter\": " + JsonNumber(decoded, r->yPerMetre) +
                       ", \"fileBytes\": " + JsonNumber(r->readable, static_cast<int64_t>(r->fileBytes)) +
                       ", \"streamBytes\": " + JsonNumber(decoded, static_cast<int64_t>(r->streamBytes)) +
                       ", \"trailingBytes\": " +
                       JsonNumber(decoded, static_cast<int64_t>(r->fileBytes - r->streamBytes)) + "}";
  std::printf("  %s%s\n", object.c_str(), last ? "" : ",");
}

}  // namespace

int RunInfo(int argc, char **argv) {
  bool json = false;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0)
      json = true;
    else if (argv[i][0] == '-' && argv[i][1] != '\0')
      return UsageError("info", std::string("unknown option ") + argv[i]);
    else
      files.push_back(argv[i]);
  }
  if (files.empty()) return UsageError("info", "no file given");

  int exitCode = ExitOk;
  if (json) std::printf("[\n");
  for (size_t i = 0; i < files.size(); ++i) {
    FileReport report = Examine(files[i]);
    bool unreadable = report.infoStatus == StatusReadError;
    if (unreadable) ReportFileError(nullptr, files[i], StatusMessage("cannot be read", StatusReadError, files[i]));
    if (json)
      PrintJson(&report, i + 1 == files.size());
    else if (!unreadable)
      PrintLine(&report);
    if (!IsGoodPicture(&report)) exitCode = ExitFailed;
  }
  if (json) std::printf("]\n");
  return exitCode;
}
