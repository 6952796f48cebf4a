// trvtool encode: a PNG of the eight digital colours to a cell stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/cell_encoder.h"
#include "tools/png_file.h"
#include "tools/trvtool/commands.h"
#include "tools/trvtool/output_file.h"
#include "tools/trvtool/tool_messages.h"

namespace {

struct EncodeOptions {
  bool dither;
  bool force;
  std::string input;
  std::string output;
};

std::string ParseOptions(int argc, char **argv, EncodeOptions *options) {
  options->dither = false;
  options->force = false;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--dither")
      options->dither = true;
    else if (argument == "--force")
      options->force = true;
    else if (argument.size() > 1 && argument[0] == '-')
      return "unknown option " + argument;
    else
      files.push_back(argument);
  }
  if (files.size() != 2) return "give one input PNG and one output file";
  options->input = files[0];
  options->output = files[1];
  return std::string();
}

std::string HexColour(const uint8_t *rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
  return text;
}

// The input for reading, regular files only: opening a FIFO or a device
// without O_NONBLOCK could wait for ever.
FILE *OpenInputFile(const std::string &path, std::string *reason) {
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
  if (file == nullptr) close(descriptor);
  return file;
}

// The image as colour numbers, or the reason it cannot be had.
std::string ReadPicture(const EncodeOptions *options, IndexedPicture *picture) {
  std::string reason;
  FILE *file = OpenInputFile(options->input, &reason);
  if (file == nullptr) return reason;
  PngReader reader;
  RgbImage image;
  bool read = OpenPngReader(&reader, file, &reason);
  if (read && (reader.width != static_cast<uint32_t>(PictureWidth) ||
               (reader.height != static_cast<uint32_t>(ShortPictureLines) &&
                reader.height != static_cast<uint32_t>(TallPictureLines)))) {
    reason = "image is " + std::to_string(reader.width) + " x " + std::to_string(reader.height) +
             "; only 640 x 200 or 640 x 400 can be encoded";
    read = false;
  }
  read = read && ReadPngRgb(&reader, &image, &reason);
  ClosePngReader(&reader);
  std::fclose(file);
  if (!read) return reason;
  if (options->dither) {
    DitherToDigitalColours(&image, picture);
    return std::string();
  }
  PixelPosition offending;
  if (MatchDigitalColours(&image, picture, &offending)) return std::string();
  const uint8_t *rgb = &image.rgb[(static_cast<size_t>(offending.y) * static_cast<size_t>(image.width) +
                                   static_cast<size_t>(offending.x)) * 3];
  return "pixel (" + std::to_string(offending.x) + ", " + std::to_string(offending.y) + ") is " + HexColour(rgb) +
         ", not one of the 8 digital colours (#000000 to #FFFFFF with each channel 00 or FF); use --dither";
}

}  // namespace

int RunEncode(int argc, char **argv) {
  EncodeOptions options;
  std::string problem = ParseOptions(argc, argv, &options);
  if (!problem.empty()) return UsageError("encode", problem);

  std::string refusal = CheckOutputPath(options.output, {options.input}, options.force);
  if (!refusal.empty()) {
    ReportFileError(nullptr, options.input, refusal);
    return ExitFailed;
  }
  IndexedPicture picture;
  std::string reason = ReadPicture(&options, &picture);
  if (!reason.empty()) {
    ReportFileError(nullptr, options.input, reason);
    return ExitFailed;
  }
  std::vector<uint8_t> stream;
  EncodeFigures figures;
  if (!EncodeCellStream(&picture, &stream, &figures)) {
    ReportFileError(nullptr, options.input, "the encoder refused the picture");
    return ExitFailed;
  }
  bool written = WriteOutputFile(options.output, options.force, [&stream](FILE *file, std::string *why) {
    if (std::fwrite(stream.data(), 1, stream.size(), file) == stream.size()) return true;
    *why = "cannot write the stream";
    return false;
  }, &reason);
  if (!written) {
    ReportFileError(nullptr, options.input, reason);
    return ExitFailed;
  }
  std::printf("%s: 640 x %d%s, %zu bytes against %zu as fill patterns only (%.1f %%), %d groups paint %d of 16000 cells\n",
              options.output.c_str(), picture.height, options.dither ? ", dithered (ordered 4 x 4 Bayer)" : "",
              figures.streamBytes, figures.allFillBytes, 100.0 * static_cast<double>(figures.streamBytes) /
              static_cast<double>(figures.allFillBytes), figures.groupCount, figures.groupedCells);
  return ExitOk;
}
