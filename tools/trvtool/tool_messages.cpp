#include "tools/trvtool/tool_messages.h"

#include <cstdint>
#include <cstring>

#include "tools/trvtool/progress_bar.h"

namespace {

struct CommandUsage {
  const char *command;  // null: trvtool as a whole
  const char *synopsis;
  const char *details;
};

constexpr CommandUsage Usages[] = {
    {nullptr,
     "usage: trvtool info [--json] [-j N] FILE...\n"
     "       trvtool convert [-o OUT | -d DIR] [--format png|bmp] [--square-pixels] [--force] [-j N] FILE...\n"
     "       trvtool encode [--dither] [--background COLOUR] [--force] IN.png OUT.trv\n"
     "       trvtool help [COMMAND] | --help | --version\n",
     "\n"
     "info     tells per file whether it is a Derez(4bit) picture, its size, pixel\n"
     "         aspect, and how many bytes of it the picture's stream takes.\n"
     "convert  writes each picture as PNG or BMP.\n"
     "encode   writes a picture from a 640 x 200 or 640 x 400 image.\n"
     "\n"
     "'trvtool help COMMAND' or 'trvtool COMMAND --help' tells more; 'man trvtool'\n"
     "tells all. Exit status: 0 done, 1 some file failed, 2 wrong command line.\n"},
    {"info", "usage: trvtool info [--json] [-j N] [--] FILE...\n",
     "\n"
     "Tells per file whether it is a Derez(4bit) picture, its size and pixel\n"
     "aspect, and how many bytes of it the picture's stream takes (the rest is\n"
     "trailing data). FILE - reads standard input.\n"
     "\n"
     "  --json        one JSON object per file, in an array\n"
     "  -j, --jobs N  examine N files at a time (default: one per core)\n"
     "\n"
     "Exit status: 0 every file is a complete picture, 1 some file is not, 2 wrong\n"
     "command line.\n"},
    {"convert", "usage: trvtool convert [-o OUT | -d DIR] [--format png|bmp] [--square-pixels] [--force] [-j N] [--] FILE...\n",
     "\n"
     "Writes each picture as a PNG or BMP file of 4 bits a pixel, next to its input\n"
     "(NAME.trv becomes NAME.png) or in DIR. The file's resolution tells the pixel\n"
     "aspect: a 200-line picture's pixels are twice as tall as wide.\n"
     "\n"
     "  -o OUT           the output of a single FILE; - writes standard output\n"
     "  -d DIR           the outputs in DIR\n"
     "  --format FORMAT  png or bmp, in any case; without it the extension of OUT\n"
     "                   (.png or .bmp) chooses, and otherwise PNG is written\n"
     "  --square-pixels  doubles each line of a 200-line picture\n"
     "  --force          replaces existing outputs (never an input)\n"
     "  -j, --jobs N     convert N files at a time (default: one per core)\n"
     "\n"
     "FILE - reads standard input (with -o). No partial file is ever left, even\n"
     "when the run is interrupted. Exit status: 0 done, 1 some file failed, 2 wrong\n"
     "command line.\n"},
    {"encode", "usage: trvtool encode [--dither] [--background COLOUR] [--force] [--] IN.png OUT.trv\n",
     "\n"
     "Writes a picture from a 640 x 200 or 640 x 400 PNG image in the 8 digital\n"
     "colours (black, blue, red, magenta, green, cyan, yellow, white), losslessly.\n"
     "IN.png - reads standard input, OUT.trv - writes standard output.\n"
     "\n"
     "  --dither             brings other colours to the 8 by ordered 4 x 4 Bayer\n"
     "                       dithering\n"
     "  --background COLOUR  what transparent pixels become: #RRGGBB or a colour's\n"
     "                       name; an image with transparency is refused without it\n"
     "  --force              replaces an existing OUT.trv (never the input)\n"
     "\n"
     "Exit status: 0 done, 1 failed, 2 wrong command line.\n"},
};

const CommandUsage *FindUsage(const char *command) {
  for (const CommandUsage &usage : Usages)
    if ((command == nullptr) == (usage.command == nullptr) &&
        (command == nullptr || std::strcmp(command, usage.command) == 0))
      return &usage;
  return nullptr;
}

}  // namespace

std::string InputName(const std::string &path) { return path == "-" ? "standard input" : path; }

void ReportFileError(ProgressBar *bar, const std::string &path, const std::string &reason) {
  if (bar != nullptr) ClearProgressBar(bar);
  std::fflush(stdout);  // what came before stays before, when both streams go to one place
  std::fprintf(stderr, "trvtool: %s: %s\n", InputName(path).c_str(), reason.c_str());
}

bool PrintUsage(FILE *stream, const char *command) {
  const CommandUsage *usage = FindUsage(command);
  if (usage == nullptr) return false;
  std::fprintf(stream, "%s%s", usage->synopsis, usage->details);
  return true;
}

int UsageError(const char *command, const std::string &message) {
  std::fprintf(stderr, "trvtool%s%s: %s\n", command ? " " : "", command ? command : "", message.c_str());
  const CommandUsage *usage = FindUsage(command);
  std::fprintf(stderr, "%sTry 'trvtool help%s%s' for more.\n", usage ? usage->synopsis : "", command ? " " : "",
               command ? command : "");
  return ExitUsage;
}

std::string WithThousands(uint64_t value) {
  std::string digits = std::to_string(value);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}
