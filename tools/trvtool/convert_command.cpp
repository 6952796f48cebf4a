// trvtool convert: each picture to PNG or BMP on several threads, a progress
// bar over all files, and one line per file that failed, in input order.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "trv/trv.h"
#include "tools/trvtool/command_line.h"
#include "tools/trvtool/commands.h"
#include "tools/trvtool/ordered_jobs.h"
#include "tools/trvtool/output_file.h"
#include "tools/trvtool/picture_input.h"
#include "tools/trvtool/picture_output.h"
#include "tools/trvtool/progress_bar.h"
#include "tools/trvtool/tool_messages.h"

namespace {

struct ConvertOptions {
  std::string output;  // -o
  std::string folder;  // -d
  std::string format;  // --format as given
  OutputFormat chosen;
  bool squarePixels;
  bool force;
  int jobs;
  std::vector<std::string> inputs;
};

// What one thread keeps from file to file.
struct Scratch {
  std::unique_ptr<trv_picture> picture;
  PictureWriter writer;
  std::vector<uint8_t> file;
};

struct Conversion {
  std::string output;
  std::string reason;  // empty once converted
};

// The format named by an extension or a --format value, in any case; false
// for another.
bool FormatNamed(const std::string &name, OutputFormat *format) {
  bool png = strcasecmp(name.c_str(), "png") == 0;
  if (!png && strcasecmp(name.c_str(), "bmp") != 0) return false;
  *format = png ? FormatPng : FormatBmp;
  return true;
}

std::string Extension(const std::string &path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return has ? path.substr(dot + 1) : std::string();
}

const char *FormatName(OutputFormat format) { return format == FormatPng ? "PNG" : "BMP"; }

// --format if given, else the extension of -o OUT, else PNG. Empty when the
// choice is clear.
std::string ChooseFormat(ConvertOptions *options) {
  bool named = !options->output.empty() && options->output != "-";
  OutputFormat byName = FormatPng;
  bool nameTells = named && FormatNamed(Extension(options->output), &byName);
  if (!options->format.empty()) {
    if (!FormatNamed(options->format, &options->chosen))
      return "unknown format " + options->format + " (png or bmp)";
    if (nameTells && byName != options->chosen)
      return "--format " + options->format + " does not match the output name " + options->output;
    return std::string();
  }
  if (named && !nameTells)
    return "cannot tell the format from the name " + options->output + ": end it in .png or .bmp, or give --format";
  options->chosen = byName;
  return std::string();
}

bool IsFolder(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ReadArguments(int argc, char **argv, ConvertOptions *options) {
  ArgumentCursor cursor = StartArguments(argc, argv);
  for (Argument argument; (argument = NextArgument(&cursor)).kind != ArgumentNone;) {
    std::string value, problem;
    const std::string &name = argument.name;
    if (argument.kind == ArgumentOperand) {
      options->inputs.push_back(argument.text);
      continue;
    }
    bool takesValue = name == "-o" || name == "-d" || name == "--format" || name == "-j" || name == "--jobs";
    if (takesValue && !TakeOptionValue(&cursor, &argument, &value, &problem)) return problem;
    if (!takesValue && (name == "--square-pixels" || name == "--force") &&
        !(problem = RefuseAttachedValue(&argument)).empty())
      return problem;
    if (name == "-o")
      options->output = value;
    else if (name == "-d")
      options->folder = value;
    else if (name == "--format")
      options->format = value;
    else if (name == "-j" || name == "--jobs")
      problem = ParseJobCount(value, &options->jobs);
    else if (name == "--square-pixels")
      options->squarePixels = true;
    else if (name == "--force")
      options->force = true;
    else
      return "unknown option " + argument.text;
    if (!problem.empty()) return problem;
  }
  return std::string();
}

std::string ParseOptions(int argc, char **argv, ConvertOptions *options) {
  options->squarePixels = false;
  options->force = false;
  options->jobs = DefaultJobCount();
  std::string problem = ReadArguments(argc, argv, options);
  if (!problem.empty()) return problem;
  if (options->inputs.empty()) return "no file given";
  if (!options->output.empty() && !options->folder.empty()) return "-o and -d exclude each other";
  if (!options->output.empty() && options->inputs.size() > 1) return "-o takes one input only; use -d DIR for more";
  if (options->output.empty() && std::count(options->inputs.begin(), options->inputs.end(), "-") != 0)
    return "standard input (-) needs -o OUT, or -o - for standard output";
  if (!options->folder.empty() && !IsFolder(options->folder)) return options->folder + " is not a directory";
  return ChooseFormat(options);
}

// Each input's output name; a name an earlier input already has is refused.
std::vector<Conversion> PlanOutputs(const ConvertOptions *options) {
  const char *extension = options->chosen == FormatPng ? ".png" : ".bmp";
  std::vector<Conversion> plan;
  std::set<std::string> claimed;
  for (const std::string &input : options->inputs) {
    Conversion conversion;
    conversion.output =
        options->output.empty() ? DefaultOutputPath(input, options->folder, extension) : options->output;
    if (!claimed.insert(conversion.output).second)
      conversion.reason = "output " + conversion.output + " is also the output of an earlier input";
    plan.push_back(conversion);
  }
  return plan;
}

std::string ConvertOne(const std::string &input, const std::string &output, const ConvertOptions *options,
                       const FileIdentities *inputFiles, PendingOutputs *pending, Scratch *scratch) {
  bool toStandardOutput = output == "-";
  std::string reason = toStandardOutput ? std::string() : CheckOutputPath(output, inputFiles, options->force);
  if (!reason.empty()) return reason;
  DecodedInput decoded = DecodeInput(input, scratch->picture.get());
  if (decoded.status != InputPicture) return decoded.reason;
  if (!EncodePicture(&scratch->writer, scratch->picture.get(), options->chosen, options->squarePixels, &scratch->file))
    return "out of memory";
  bool written = toStandardOutput ? WriteStandardOutput(scratch->file, &reason)
                                  : WriteOutputFile(pending, output, options->force, scratch->file, &reason);
  return written ? std::string() : reason;
}

bool PrepareScratch(Scratch *scratch) {
  if (scratch->picture) return true;
  if (!OpenPictureWriter(&scratch->writer)) return false;
  scratch->picture = std::make_unique<trv_picture>();
  return true;
}

}  // namespace

int RunConvert(int argc, char **argv, PendingOutputs *pending) {
  ConvertOptions options;
  std::string problem = ParseOptions(argc, argv, &options);
  if (!problem.empty()) return UsageError("convert", problem);
  bool toStandardOutput = options.output == "-";
  if (toStandardOutput && !(problem = CheckStandardOutput(FormatName(options.chosen))).empty()) {
    ReportFileError(nullptr, options.inputs[0], problem);
    return ExitFailed;
  }

  std::vector<Conversion> plan = PlanOutputs(&options);
  FileIdentities inputFiles = IdentifyFiles(options.inputs);
  std::vector<Scratch> scratch(std::min(options.inputs.size(), static_cast<size_t>(options.jobs)));
  ProgressBar bar;
  StartProgressBar(&bar, static_cast<int32_t>(options.inputs.size()));
  int32_t failed = 0;
  RunInInputOrder(
      options.inputs.size(), options.jobs,
      [&](size_t index, int thread) {
        Conversion *conversion = &plan[index];
        if (!conversion->reason.empty()) return;
        Scratch *mine = &scratch[static_cast<size_t>(thread)];
        try {
          conversion->reason = PrepareScratch(mine) ? ConvertOne(options.inputs[index], conversion->output, &options,
                                                                 &inputFiles, pending, mine)
                                                    : "out of memory";
        } catch (const std::bad_alloc &) {
          conversion->reason = "out of memory";
        }
      },
      [&](size_t index) {
        if (!plan[index].reason.empty()) {
          ReportFileError(&bar, options.inputs[index], plan[index].reason);
          ++failed;
        }
        AdvanceProgressBar(&bar);
      });
  ClearProgressBar(&bar);
  for (Scratch &each : scratch)
    if (each.picture) ClosePictureWriter(&each.writer);
  int32_t total = static_cast<int32_t>(options.inputs.size());
  if (!toStandardOutput)
    std::printf("trvtool: converted %d of %d file%s to %s%s\n", total - failed, total, total == 1 ? "" : "s",
                FormatName(options.chosen), failed != 0 ? (", " + std::to_string(failed) + " failed").c_str() : "");
  return failed == 0 ? ExitOk : ExitFailed;
}
