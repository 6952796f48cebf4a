#include "tools/trvtool/tool_messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/trvtool/picture_host.h"
#include "tools/trvtool/progress_bar.h"

namespace {

constexpr const char *UsageText =
    "usage: trvtool info [--json] FILE...\n"
    "       trvtool convert [-o OUT | -d DIR] [--format png|bmp] [--square-pixels] [--force] FILE...\n"
    "       trvtool encode [--dither] [--force] IN.png OUT.trv\n"
    "\n"
    "info     tells per file whether it is a Derez(4bit) picture, its size, pixel\n"
    "         aspect, and how many bytes of it the picture's stream uses.\n"
    "convert  writes each picture as PNG (default) or BMP, next to its input or\n"
    "         in DIR; --square-pixels doubles the lines of a 200-line picture.\n"
    "encode   writes a cell stream from a 640 x 200 or 640 x 400 image of the 8\n"
    "         digital colours; --dither brings other colours to them by ordered\n"
    "         4 x 4 Bayer dithering.\n"
    "\n"
    "Existing outputs are replaced only with --force, inputs never.\n"
    "Exit status: 0 done, 1 some file failed (for info: is no supported,\n"
    "complete picture), 2 wrong command line.\n";

// Why the system would not let us read the file, in its own words.
std::string OpenFailure(const std::string &path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "is a directory";
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  if (info.st_size == 0) return "empty file";
  int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (descriptor < 0) return std::strerror(errno);
  close(descriptor);
  return "held open by another program";
}

}  // namespace

void ReportFileError(ProgressBar *bar, const std::string &name, const std::string &reason) {
  if (bar != nullptr) ClearProgressBar(bar);
  std::fprintf(stderr, "trvtool: %s: %s\n", name.c_str(), reason.c_str());
}

std::string StatusMessage(const std::string &what, int32_t status, const std::string &path) {
  std::string message = what;
  if (status == StatusReadError) message += ": " + OpenFailure(path);
  return message + " (status " + std::to_string(status) + ": " + StatusReason(status) + ")";
}

int UsageError(const char *command, const std::string &message) {
  std::fprintf(stderr, "trvtool%s%s: %s\n", command ? " " : "", command ? command : "", message.c_str());
  PrintUsage(stderr);
  return ExitUsage;
}

void PrintUsage(FILE *stream) { std::fputs(UsageText, stream); }
