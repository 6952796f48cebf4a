// trvtool convert: each picture to PNG or BMP, with a progress bar over all
// files and one line per file that failed.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "encoder/cell_encoder.h"
#include "tools/png_file.h"
#include "tools/trvtool/commands.h"
#include "tools/trvtool/output_file.h"
#include "tools/trvtool/picture_host.h"
#include "tools/trvtool/progress_bar.h"
#include "tools/trvtool/tool_messages.h"

namespace {

enum : int32_t {
  FileHeaderBytes = 14,  // BITMAPFILEHEADER
};

struct ConvertOptions {
  std::string output;  // -o
  std::string folder;  // -d
  bool bmp;
  bool squarePixels;
  bool force;
  std::vector<std::string> inputs;
};

// The picture as it goes out: its rows top-down, each line doubled when
// square pixels were asked for a 200-line picture.
struct OutputRows {
  int32_t height;
  int32_t lineRepeat;
  int32_t yPerMetre;
};

OutputRows PlanRows(const HostPicture *picture, bool squarePixels) {
  bool doubled = squarePixels && picture->height == ShortPictureLines;  // pixels twice as tall as wide
  return {picture->height * (doubled ? 2 : 1), doubled ? 2 : 1,
          doubled ? picture->header.biXPelsPerMeter : picture->header.biYPelsPerMeter};
}

const uint8_t *DibRow(const HostPicture *picture, int32_t line) {
  int32_t row = picture->header.biHeight > 0 ? picture->height - 1 - line : line;  // positive: bottom-up
  return &picture->bits[static_cast<size_t>(row) * static_cast<size_t>(picture->rowStride)];
}

// The picture's 8 colours, and more only if a pixel uses them.
int32_t PaletteEntries(const HostPicture *picture) {
  int32_t highest = DigitalColourCount - 1;
  for (int32_t y = 0; y < picture->height; ++y)
    for (int32_t x = 0; x < picture->width; ++x) {
      uint8_t pixel = PicturePixel(picture, x, y);
      if (pixel > highest) highest = pixel;
    }
  return highest + 1;
}

PalettePng ToPalettePng(const HostPicture *picture, bool squarePixels) {
  OutputRows rows = PlanRows(picture, squarePixels);
  PalettePng png;
  png.width = picture->width;
  png.height = rows.height;
  png.rowBytes = (picture->width + 1) / 2;
  png.xPerMetre = static_cast<uint32_t>(picture->header.biXPelsPerMeter);
  png.yPerMetre = static_cast<uint32_t>(rows.yPerMetre);
  const uint8_t *table = &picture->info[picture->header.biSize];
  for (int32_t i = 0; i < PaletteEntries(picture); ++i) {
    const uint8_t *quad = table + i * sizeof(RGBQUAD);  // blue, green, red, reserved
    png.palette.insert(png.palette.end(), {quad[2], quad[1], quad[0]});
  }
  png.pixels.reserve(static_cast<size_t>(png.rowBytes) * static_cast<size_t>(png.height));
  for (int32_t line = 0; line < png.height; ++line) {
    const uint8_t *row = DibRow(picture, line / rows.lineRepeat);
    png.pixels.insert(png.pixels.end(), row, row + png.rowBytes);
  }
  return png;
}

void PutLittleEndian(std::vector<uint8_t> *bytes, uint32_t value, int32_t size) {
  for (int32_t i = 0; i < size; ++i) bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The DIB itself behind a BITMAPFILEHEADER; with doubled lines its header
// tells the new height and the square resolution.
std::vector<uint8_t> ToBmp(const HostPicture *picture, bool squarePixels) {
  OutputRows rows = PlanRows(picture, squarePixels);
  std::vector<uint8_t> info = picture->info;
  BITMAPINFOHEADER header = picture->header;
  header.biHeight = header.biHeight > 0 ? rows.height : -rows.height;
  if (header.biSizeImage != 0) header.biSizeImage = static_cast<uint32_t>(picture->rowStride * rows.height);
  header.biYPelsPerMeter = rows.yPerMetre;
  std::memcpy(info.data(), &header, sizeof header);

  size_t bitsBytes = static_cast<size_t>(picture->rowStride) * static_cast<size_t>(rows.height);
  std::vector<uint8_t> file;
  file.reserve(FileHeaderBytes + info.size() + bitsBytes);
  file.push_back('B');
  file.push_back('M');
  PutLittleEndian(&file, static_cast<uint32_t>(FileHeaderBytes + info.size() + bitsBytes), 4);
  PutLittleEndian(&file, 0, 4);  // two reserved words
  PutLittleEndian(&file, static_cast<uint32_t>(FileHeaderBytes + info.size()), 4);
  file.insert(file.end(), info.begin(), info.end());
  // Stored rows keep the DIB's own order; each goes out lineRepeat times.
  for (int32_t row = 0; row < picture->height; ++row)
    for (int32_t copy = 0; copy < rows.lineRepeat; ++copy) {
      const uint8_t *bytes = &picture->bits[static_cast<size_t>(row) * static_cast<size_t>(picture->rowStride)];
      file.insert(file.end(), bytes, bytes + picture->rowStride);
    }
  return file;
}

bool WritePicture(const std::string &path, const HostPicture *picture, const ConvertOptions *options,
                  std::string *reason) {
  if (options->bmp) {
    std::vector<uint8_t> bmp = ToBmp(picture, options->squarePixels);
    return WriteOutputFile(path, options->force, [&bmp](FILE *file, std::string *why) {
      if (std::fwrite(bmp.data(), 1, bmp.size(), file) == bmp.size()) return true;
      *why = "cannot write BMP";
      return false;
    }, reason);
  }
  PalettePng png = ToPalettePng(picture, options->squarePixels);
  return WriteOutputFile(path, options->force,
                         [&png](FILE *file, std::string *why) { return WritePalettePng(file, &png, why); }, reason);
}

// Every reason a file cannot be converted, or an empty string once it is.
std::string ConvertOne(const std::string &input, const std::string &output, const ConvertOptions *options,
                       ProgressBar *bar) {
  std::string refusal = CheckOutputPath(output, options->inputs, options->force);
  if (!refusal.empty()) return refusal;
  PictureDescription description;
  int32_t status = GetPictureInfo(input.c_str(), 0, SourceFile, &description);
  if (status == StatusReadError) return StatusMessage("cannot be read", status, input);
  if (status != StatusOk) return StatusMessage("not a Derez(4bit) picture", status, input);
  HostPicture picture;
  status = LoadPicture(input.c_str(), NotifyProgress, reinterpret_cast<intptr_t>(bar), &picture);
  if (status != StatusOk) return StatusMessage("the picture does not decode", status, input);
  std::string reason;
  if (!WritePicture(output, &picture, options, &reason)) return reason;
  return std::string();
}

bool IsFolder(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Reads the options; an empty string when they make sense.
std::string ParseOptions(int argc, char **argv, ConvertOptions *options) {
  options->bmp = false;
  options->squarePixels = false;
  options->force = false;
  for (int i = 0; i < argc; ++i) {
    std::string argument = argv[i];
    bool hasValue = i + 1 < argc;
    if ((argument == "-o" || argument == "-d" || argument == "--format") && !hasValue)
      return argument + " needs a value";
    if (argument == "-o") {
      options->output = argv[++i];
    } else if (argument == "-d") {
      options->folder = argv[++i];
    } else if (argument == "--format") {
      std::string format = argv[++i];
      if (format != "png" && format != "bmp") return "unknown format " + format + " (png or bmp)";
      options->bmp = format == "bmp";
    } else if (argument == "--square-pixels") {
      options->squarePixels = true;
    } else if (argument == "--force") {
      options->force = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return "unknown option " + argument;
    } else {
      options->inputs.push_back(argument);
    }
  }
  if (options->inputs.empty()) return "no file given";
  if (!options->output.empty() && !options->folder.empty()) return "-o and -d exclude each other";
  if (!options->output.empty() && options->inputs.size() > 1) return "-o takes one input only; use -d DIR for more";
  if (!options->folder.empty() && !IsFolder(options->folder)) return options->folder + " is not a directory";
  return std::string();
}

}  // namespace

int RunConvert(int argc, char **argv) {
  ConvertOptions options;
  std::string problem = ParseOptions(argc, argv, &options);
  if (!problem.empty()) return UsageError("convert", problem);

  ProgressBar bar;
  StartProgressBar(&bar, static_cast<int32_t>(options.inputs.size()));
  std::set<std::string> written;
  int32_t failed = 0;
  const char *extension = options.bmp ? ".bmp" : ".png";
  for (const std::string &input : options.inputs) {
    std::string output =
        options.output.empty() ? DefaultOutputPath(input, options.folder, extension) : options.output;
    std::string reason = written.count(output) != 0 ? "output " + output + " was already written for another input"
                                                    : ConvertOne(input, output, &options, &bar);
    if (reason.empty()) {
      written.insert(output);
    } else {
      ReportFileError(&bar, input, reason);
      ++failed;
    }
    AdvanceProgressBar(&bar);
  }
  ClearProgressBar(&bar);
  int32_t total = static_cast<int32_t>(options.inputs.size());
  std::printf("trvtool: converted %d of %d file%s to %s%s\n", total - failed, total, total == 1 ? "" : "s",
              options.bmp ? "BMP" : "PNG", failed != 0 ? (", " + std::to_string(failed) + " failed").c_str() : "");
  return failed == 0 ? ExitOk : ExitFailed;
}
