/*
 * Turns names, counts and command names into the text a user reads, and writes the usage and error
 * lines itself. One table holds the usage texts: PrintUsage prints a whole entry, UsageError only
 * its synopsis. Names go through ShownName, which walks their bytes with the UTF-8 helpers and
 * quotes what a terminal must not get raw; ReportFileError reaches it through InputName. The run
 * summaries only read a tally and return a string, their numbers grouped by WithThousands. The
 * file keeps no changing state, so no call has to come before another.
 */
#include "tools/trvtool/tool_messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "tools/trvtool/interruption.h"
#include "tools/trvtool/progress_bar.h"

namespace {

// The synopsis stands apart from the details because UsageError shows it alone. The details open
// with a blank line, so PrintUsage can join the two without a separator.
struct CommandUsage {
  const char *command;  // null: trvtool as a whole
  const char *synopsis;
  const char *details;
};

constexpr CommandUsage Usages[] = {
    {nullptr,
     "usage: trvtool info [--json] [-j N] FILE...\n"
     "       trvtool convert [-o OUT | -d DIR] [--format png|bmp] [--exact-pixels] [--force | --skip-existing]\n"
     "                       [-j N] FILE...\n"
     "       trvtool encode [--lines 200|400] [--dither] [--background COLOUR] [--force] IN.png OUT.trv\n"
     "       trvtool help [COMMAND] | --help | --version\n",
     "\n"
     "info     tells per file whether it is a Derez(4bit) picture, its size, pixel\n"
     "         aspect, and how many bytes of it the picture's stream takes.\n"
     "convert  writes each picture as PNG or BMP, as a viewer shows it.\n"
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
    {"convert",
     "usage: trvtool convert [-o OUT | -d DIR] [--format png|bmp] [--exact-pixels] [--force | --skip-existing]\n"
     "                       [-j N] [--] FILE...\n",
     "\n"
     "Writes each picture as a PNG or BMP file of 4 bits a pixel, next to its input\n"
     "(NAME.trv becomes NAME.png) or in DIR, as a viewer shows it: a 200-line\n"
     "picture, whose pixels are twice as tall as wide, as 640 x 400 with each line\n"
     "twice.\n"
     "\n"
     "  -o OUT           the output of a single FILE; - writes standard output\n"
     "  -d DIR           the outputs in DIR, made when it is missing\n"
     "  --format FORMAT  png or bmp, in any case; without it the extension of OUT\n"
     "                   (.png or .bmp) chooses, and otherwise PNG is written\n"
     "  --exact-pixels   a 200-line picture as its 640 x 200 pixels, the file's\n"
     "                   resolution (72 x 36 dpi) telling their aspect\n"
     "  --square-pixels  the default, by its name\n"
     "  --force          replaces existing outputs (never an input)\n"
     "  --skip-existing  leaves existing outputs as they are, so that a rerun\n"
     "                   finishes an interrupted run\n"
     "  -j, --jobs N     convert N files at a time (default: one per core)\n"
     "\n"
     "FILE - reads standard input (with -o). No partial file is ever left; an\n"
     "interrupted run says what it did ('man trvtool' tells all of it).\n"
     "Exit status: 0 done, 1 some file failed, 2 wrong command line.\n"},
    {"encode",
     "usage: trvtool encode [--lines 200|400] [--dither] [--background COLOUR] [--force] [--] IN.png OUT.trv\n",
     "\n"
     "Writes a picture from a 640 x 200 or 640 x 400 PNG image in the 8 digital\n"
     "colours (black, blue, red, magenta, green, cyan, yellow, white), losslessly.\n"
     "IN.png - reads standard input, OUT.trv - writes standard output.\n"
     "\n"
     "  --lines N            the picture's lines, 200 or 400 (default: the image's\n"
     "                       height); --lines 200 takes a 640 x 400 image with each\n"
     "                       line twice, as trvtool convert writes one, back to its\n"
     "                       200 lines\n"
     "  --dither             brings other colours to the 8 by ordered 4 x 4 Bayer\n"
     "                       dithering\n"
     "  --background COLOUR  what transparent pixels become: #RRGGBB or a colour's\n"
     "                       name; an image with transparency is refused without it\n"
     "  --force              replaces an existing OUT.trv (never the input)\n"
     "\n"
     "Exit status: 0 done, 1 failed, 2 wrong command line.\n"},
};

// The first test pairs null only with the null entry, so strcmp never gets a null from either
// side. An unknown command matches no entry and gives null, which both callers check.
const CommandUsage *FindUsage(const char *command) {
  for (const CommandUsage &usage : Usages)
    if ((command == nullptr) == (usage.command == nullptr) &&
        (command == nullptr || std::strcmp(command, usage.command) == 0))
      return &usage;
  return nullptr;
}

// The length of the well-formed UTF-8 sequence at `at` (1 for ASCII), or 0.
size_t Utf8Length(const std::string &text, size_t at) {
  // char may be signed: without the cast a byte such as 0xC3 could be negative and pass for ASCII
  // below.
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t first = byte(at);
  if (first < 0x80) return 1;
  // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start overlong ASCII, so
  // these give 0.
  size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
  // The size test has to precede the loop, which reads up to at + length - 1: a sequence cut off
  // by the end of the text counts as malformed.
  if (length == 0 || first > 0xF4 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  // Some sequences have the right shape and are still malformed, which the second byte shows: E0
  // 80 80 spells U+0000 in three bytes, ED A0 80 is the surrogate U+D800, and F4 90 80 80 would be
  // U+110000.
  uint8_t second = byte(at + 1);
  bool overlong = (first == 0xE0 && second < 0xA0) || (first == 0xF0 && second < 0x90);
  bool outOfRange = (first == 0xED && second >= 0xA0) || (first == 0xF4 && second >= 0x90);  // surrogates, > U+10FFFF
  return overlong || outOfRange ? 0 : length;
}

// Bytes that a terminal must not get raw: C0 and C1 controls, DEL and
// anything that is not UTF-8. 0 for a sequence that may be shown.
size_t UnshowableLength(const std::string &text, size_t at) {
  size_t length = Utf8Length(text, at);
  uint8_t first = static_cast<uint8_t>(text[at]);
  // U+0080 to U+009F are C2 80 to C2 9F: well-formed, yet controls. From C2 A0 on the characters
  // may be shown.
  bool c1 = length == 2 && first == 0xC2 && static_cast<uint8_t>(text[at + 1]) < 0xA0;
  // Only one bad byte is taken, so the walk resumes right after it: of FF 41, FF is escaped and
  // the A still shown.
  if (length == 0) return 1;
  return first < 0x20 || first == 0x7F || c1 ? length : 0;
}

void AppendEscaped(uint8_t byte, std::string *out) {
  // Controls with a letter of their own in $'...'; any other byte is written in octal.
  static constexpr struct {
    uint8_t byte;
    char letter;
  } Named[] = {{'\a', 'a'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\v', 'v'}, {'\f', 'f'}, {'\r', 'r'}};
  for (const auto &named : Named)
    if (named.byte == byte) {
      *out += '\\';
      *out += named.letter;
      return;
    }
  // A backslash, three digits and the final null fill the five bytes exactly, since a byte is at
  // most 377 in octal. ESC, 0x1B, becomes \033.
  char octal[5];
  std::snprintf(octal, sizeof octal, "\\%03o", byte);
  *out += octal;
}

}  // namespace

std::string ShownName(const std::string &path) {
  bool plain = true;
  // Stops at the first sequence that needs escaping. Spaces and quotes do not count as such, so a
  // name like it's comes back unquoted.
  for (size_t at = 0; at < path.size() && plain; at += std::max<size_t>(Utf8Length(path, at), 1))
    plain = UnshowableLength(path, at) == 0;
  if (plain) return path;
  // Shown runs in '...' (a quote inside as '\''), the others in $'...'.
  std::string out;
  // At most one of the two is true: which kind of quote is open in `out`. Neither is at the start,
  // so a name may begin with either kind of run.
  bool inEscapes = false, inQuotes = false;
  for (size_t at = 0; at < path.size();) {
    size_t unshowable = UnshowableLength(path, at);
    if (unshowable != 0) {
      if (inQuotes) out += '\'';
      if (!inEscapes) out += "$'";
      inQuotes = false;
      inEscapes = true;
      // Each byte of the sequence gets its own escape: the control C2 85 becomes \302\205.
      for (size_t i = 0; i < unshowable; ++i) AppendEscaped(static_cast<uint8_t>(path[at + i]), &out);
      at += unshowable;
      continue;
    }
    // After an escape run this closes $'...' and the next line opens '...', which gives the two
    // quotes in a row in '\033''[0m'. Within a shown run neither line adds anything.
    if (inEscapes) out += '\'';
    if (!inQuotes) out += '\'';
    inEscapes = false;
    inQuotes = true;
    // Not 0 here, because UnshowableLength gives at least 1 for a malformed byte; so the loop
    // moves on each time.
    size_t length = Utf8Length(path, at);
    if (path[at] == '\'')
      out += "'\\''";
    else
      out.append(path, at, length);
    at += length;
  }
  if (inQuotes || inEscapes) out += '\'';
  return out;
}

std::string InputName(const std::string &path) { return path == "-" ? "standard input" : ShownName(path); }

int ReportFileError(ProgressBar *bar, const std::string &path, const std::string &reason) {
  if (bar != nullptr) ClearProgressBar(bar);
  std::fflush(stdout);  // what came before stays before, when both streams go to one place
  if (std::fprintf(stderr, "trvtool: %s: %s\n", InputName(path).c_str(), reason.c_str()) >= 0) return 0;
  // A failed write must not come back as 0, which means success, so EIO stands in when errno tells
  // nothing.
  return errno != 0 ? errno : EIO;
}

// An unknown command returns before anything is written, so the caller can still answer it in its
// own way.
bool PrintUsage(FILE *stream, const char *command) {
  const CommandUsage *usage = FindUsage(command);
  if (usage == nullptr) return false;
  std::fprintf(stream, "%s%s", usage->synopsis, usage->details);
  return true;
}

// Takes null for trvtool as a whole, which drops the command and its space: "trvtool: MESSAGE". A
// command without an entry has no synopsis to show, so only the message and the hint are printed.
int UsageError(const char *command, const std::string &message) {
  std::fprintf(stderr, "trvtool%s%s: %s\n", command ? " " : "", command ? command : "", message.c_str());
  const CommandUsage *usage = FindUsage(command);
  std::fprintf(stderr, "%sTry 'trvtool help%s%s' for more.\n", usage ? usage->synopsis : "", command ? " " : "",
               command ? command : "");
  return ExitUsage;
}

// Only 1 is singular; 0 takes the plural, "0 files".
std::string CountOf(uint64_t value, const char *singular, const char *plural) {
  return WithThousands(value) + " " + (value == 1 ? singular : plural);
}

// "file" or "files" follows the total, not the number converted: "converted 0 of 1 file". Skipped
// and failed files are named only when there are some.
std::string FinishedSummary(const RunTally *tally, const char *format) {
  std::string text = "converted " + WithThousands(static_cast<uint64_t>(tally->converted)) + " of " +
                     CountOf(static_cast<uint64_t>(tally->total), "file", "files") + " to " + format;
  if (tally->skipped != 0)
    text += ", " + WithThousands(static_cast<uint64_t>(tally->skipped)) + " skipped (their outputs exist)";
  if (tally->failed != 0) text += ", " + WithThousands(static_cast<uint64_t>(tally->failed)) + " failed";
  return text;
}

std::string StoppedSummary(const RunTally *tally) {
  // Files with an outcome; those started beyond them were still under way. With 20,000 in total,
  // 5,124 started and 5,121 converted, 3 are unfinished and 14,876 not started.
  int64_t settled = tally->converted + tally->skipped + tally->failed;
  int64_t unfinished = tally->started - settled;
  std::string text = "stopped: " + WithThousands(static_cast<uint64_t>(tally->converted)) + " of " +
                     WithThousands(static_cast<uint64_t>(tally->total)) + " converted";
  struct Part {
    int64_t count;
    const char *words;
  } parts[] = {{tally->skipped, " skipped"}, {tally->failed, " failed"}, {unfinished, " unfinished"},
               {tally->total - tally->started, " not started"}};
  // Parts of 0 are left out, and the test also keeps a negative difference from turning into a
  // huge unsigned number.
  for (const Part &part : parts)
    if (part.count > 0) text += ", " + WithThousands(static_cast<uint64_t>(part.count)) + part.words;
  return text;
}

std::string WithThousands(uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so an inserted comma never shifts the places still to come: 1234567
  // becomes 1234,567 and then 1,234,567. Stopping at 3 keeps 123 free of a leading comma.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}
