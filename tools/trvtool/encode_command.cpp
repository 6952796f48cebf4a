// trvtool encode: a PNG image to a picture, through the library's encoder.
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/digital_colours.h"
#include "trv/trv.h"
#include "tools/png_file.h"
#include "tools/trvtool/command_line.h"
#include "tools/trvtool/commands.h"
#include "tools/trvtool/output_file.h"
#include "tools/trvtool/tool_messages.h"

namespace {

// Turns a PNG image into a picture stream and writes it to a file or to standard output. The
// options and the output path are checked before the image is read; then the pixels go from RGB
// and alpha to colour numbers to encoded bytes, each stage filling a buffer for the next. A stage
// hands back an empty string for success or the text of the problem, and the first problem ends
// the run. The whole stream is in memory before output starts, so a failed read or encoding leaves
// the output untouched.
constexpr int32_t ShortLines = TRV_MAX_LINES / 2;
constexpr size_t ColourBits = 3;  // the plain encoding: three planes of one bit a pixel

struct EncodeOptions {
  ColourChoices choices;
  bool force;
  std::string input;
  std::string output;
};

struct NamedColour {
  const char *name;
  int32_t colour;
};

constexpr NamedColour ColourNames[] = {{"black", 0}, {"blue", 1},  {"red", 2},    {"magenta", 3},
                                       {"green", 4}, {"cyan", 5},  {"yellow", 6}, {"white", 7}};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// #RRGGBB (the # may be left out) or one of the 8 colours' names.
bool ParseColour(const std::string &text, uint8_t rgb[3]) {
  // Names are tried first and in any case, so "RED" matches; "#red" is left to the hex branch and
  // fails its length test.
  for (const NamedColour &named : ColourNames)
    if (strcasecmp(text.c_str(), named.name) == 0) {
      trv_colour_rgb(named.colour, rgb);
      return true;
    }
  std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (hex.size() != 6) return false;
  for (int channel = 0; channel < 3; ++channel) {
    // "#FF8000" gives 15 * 16 + 15 = 255, then 8 * 16 + 0 = 128, then 0. A bad digit can leave
    // earlier channels written, so rgb counts only when the result is true.
    int high = HexDigit(hex[2 * channel]), low = HexDigit(hex[2 * channel + 1]);
    if (high < 0 || low < 0) return false;
    rgb[channel] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

std::string ParseOptions(int argc, char **argv, EncodeOptions *options) {
  options->choices.lines = 0;
  options->choices.dither = false;
  options->choices.hasBackground = false;
  options->force = false;
  std::vector<std::string> files;
  ArgumentCursor cursor = StartArguments(argc, argv);
  for (Argument argument; (argument = NextArgument(&cursor)).kind != ArgumentNone;) {
    std::string value, problem;
    if (argument.kind == ArgumentOperand) {
      files.push_back(argument.text);
    } else if (argument.name == "--background") {
      if (!TakeOptionValue(&cursor, &argument, &value, &problem)) return problem;
      if (!ParseColour(value, options->choices.background))
        return "--background " + ShownName(value) + " is no colour (#RRGGBB, or black, blue, red, magenta, green, cyan, "
               "yellow, white)";
      options->choices.hasBackground = true;
    } else if (argument.name == "--lines") {
      if (!TakeOptionValue(&cursor, &argument, &value, &problem)) return problem;
      if (value != "200" && value != "400") return "--lines takes 200 or 400, not " + ShownName(value);
      options->choices.lines = value == "200" ? ShortLines : TRV_MAX_LINES;
    } else if (argument.name == "--dither" || argument.name == "--force") {
      if (!(problem = RefuseAttachedValue(&argument)).empty()) return problem;
      (argument.name == "--dither" ? options->choices.dither : options->force) = true;
    } else {
      return "unknown option " + ShownName(argument.text);
    }
  }
  // Counted after the loop because options may stand between the operands; the first operand is
  // the input and the second the output.
  if (files.size() != 2) return "give one input PNG and one output file";
  options->input = files[0];
  options->output = files[1];
  return std::string();
}

// The input for reading, regular files only (a FIFO or a device could wait
// for ever); "-" is standard input.
FILE *OpenInputFile(const std::string &path, std::string *reason) {
  // The copy made by dup is what the caller's fclose closes, so descriptor 0 stays open. A failure
  // here leaves `reason` empty, and ReadImage then builds the text from errno.
  if (path == "-") return fdopen(dup(STDIN_FILENO), "rb");
  // O_NONBLOCK lets the open of a FIFO with no writer return at once, so that the file type check
  // below is reached.
  int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    *reason = std::string("cannot open: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat info;
  FILE *file = nullptr;
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    *reason = "cannot open: not a regular file";
  else if ((file = fdopen(descriptor, "rb")) == nullptr)
    *reason = std::string("cannot open: ") + std::strerror(errno);
  // fdopen owns the descriptor only when it succeeds; after any failure it is still ours to close.
  if (file == nullptr) close(descriptor);
  return file;
}

bool IsPictureSize(const PngReader *reader) {
  return reader->width == TRV_WIDTH && (reader->height == ShortLines || reader->height == TRV_MAX_LINES);
}

// Each stage runs only while `read` is true. A failure past the open of the file must still reach
// the two closing calls at the end, so no later stage may return early.
std::string ReadImage(const EncodeOptions *options, RgbImage *image, std::vector<uint8_t> *alpha) {
  std::string reason;
  FILE *file = OpenInputFile(options->input, &reason);
  if (file == nullptr) return reason.empty() ? std::string("cannot open: ") + std::strerror(errno) : reason;
  PngReader reader;
  bool read = OpenPngReader(&reader, file, &reason);
  if (read && !IsPictureSize(&reader)) {
    reason = "image is " + std::to_string(reader.width) + " x " + std::to_string(reader.height) +
             "; only 640 x 200 or 640 x 400 can be encoded";
    read = false;
  }
  read = read && ReadPngRgb(&reader, image, alpha, &reason);
  // A 16-bit level between two 8-bit ones would be rounded: only dithering
  // may change a colour.
  const PngPrecision *precision = &reader.precision;
  if (read && !precision->exact && !options->choices.dither) {
    char sample[8];
    std::snprintf(sample, sizeof sample, "0x%04X", precision->inexactSample);
    reason = "pixel (" + std::to_string(precision->firstInexact.x) + ", " +
             std::to_string(precision->firstInexact.y) + ") has the 16-bit level " + sample +
             ", none of the 8 digital colours' levels (0x0000 and 0xFFFF); use --dither";
    read = false;
  }
  // The reader goes first because it was opened on `file`; `precision` points into the reader and
  // is not used past here.
  ClosePngReader(&reader);
  std::fclose(file);
  return read ? std::string() : reason;
}

// The image as colour numbers, or the reason it cannot be had; `eachLineTwice`
// tells that a 640 x 400 image taken as it is shows a 200-line picture.
std::string ReadColours(const EncodeOptions *options, std::vector<uint8_t> *colours, int32_t *lines,
                        bool *eachLineTwice) {
  RgbImage image;
  std::vector<uint8_t> alpha;
  std::string reason = ReadImage(options, &image, &alpha);
  if (!reason.empty()) return reason;
  // EachLineTwice has to look before FitToDigitalColours, which gets the image and alpha through
  // pointers it may write to. A `lines` of 0 means that --lines was not given; otherwise the look
  // is skipped and the result is false.
  PixelPosition differing;
  *eachLineTwice = options->choices.lines == 0 && EachLineTwice(&image, alpha, &differing);
  return FitToDigitalColours(&options->choices, &image, &alpha, colours, lines);
}

// Asks the encoder twice: a null buffer of size 0 yields the size needed, then the same call fills
// a buffer of that size. The final resize keeps just the bytes the second call reports.
std::string Encode(const std::vector<uint8_t> &colours, int32_t lines, std::vector<uint8_t> *stream) {
  size_t size = 0;
  if (trv_encode(colours.data(), lines, nullptr, 0, &size) != TRV_OK) return "the encoder refused the image";
  stream->resize(size);
  trv_status status = trv_encode(colours.data(), lines, stream->data(), stream->size(), &size);
  if (status != TRV_OK) return std::string("cannot encode: ") + trv_status_text(status);
  stream->resize(size);
  return std::string();
}

int Fail(const EncodeOptions *options, const std::string &reason) {
  ReportFileError(nullptr, options->input, reason);
  return ExitFailed;
}

}  // namespace

int RunEncode(int argc, char **argv, PendingOutputs *pending) {
  EncodeOptions options;
  std::string problem = ParseOptions(argc, argv, &options);
  if (!problem.empty()) return UsageError("encode", problem);

  bool toStandardOutput = options.output == "-";
  FileIdentities input = IdentifyFiles({options.input});
  std::string reason;
  if (toStandardOutput)
    reason = CheckStandardOutput("a picture");
  else if (CheckOutputPath(options.output, &input, &reason) == OutputTaken && !options.force)
    reason = OutputExistsReason(options.output, "--force to replace it");
  if (!reason.empty()) return Fail(&options, reason);
  std::vector<uint8_t> colours, stream;
  int32_t lines = 0;
  bool eachLineTwice = false;
  reason = ReadColours(&options, &colours, &lines, &eachLineTwice);
  if (reason.empty()) reason = Encode(colours, lines, &stream);
  if (!reason.empty()) return Fail(&options, reason);
  if (toStandardOutput) {
    // SIGPIPE is ignored during the run, so a reader that went away shows up as EPIPE; StopRun
    // then ends the process and does not return.
    int error = WriteStandardOutput(stream, &reason);
    if (error == EPIPE) StopRun(pending, SIGPIPE);
    if (error != 0) return Fail(&options, reason);
  } else {
    // The path is judged again at the write: a file that appeared since the check above gives
    // WriteFoundTaken and the same message.
    WriteOutcome written = WriteOutputFile(pending, options.output, options.force, stream, &reason);
    if (written == WriteFoundTaken) reason = OutputExistsReason(options.output, "--force to replace it");
    if (written != WriteDone) return Fail(&options, reason);
    // For 200 lines this is 640 * 200 * 3 / 8 = 48,000 bytes; a stream of 12,300 bytes is 25.625
    // %, and adding 0.5 before the cut to int prints 26.
    size_t plain = static_cast<size_t>(TRV_WIDTH) * static_cast<size_t>(lines) * ColourBits / 8;
    std::printf("%s: %s, %d %% of the plain encoding%s\n", ShownName(options.output).c_str(),
                CountOf(stream.size(), "byte", "bytes").c_str(),
                static_cast<int>(100.0 * stream.size() / plain + 0.5),
                options.choices.dither ? ", dithered (ordered 4 x 4 Bayer)" : "");
  }
  // The line printed above may still sit in stdio's buffer, so a failure to write it can surface
  // here and change the exit code. The note below leaves the code at ExitOk.
  int exitCode = FinishStandardOutput(ExitOk);
  if (exitCode == ExitOk && eachLineTwice)
    ReportFileError(nullptr, options.input,
                    "note: each line comes twice, as trvtool convert shows a 200-line picture; this made a "
                    "400-line one, and --lines 200 gives back the 200-line picture");
  return exitCode;
}
