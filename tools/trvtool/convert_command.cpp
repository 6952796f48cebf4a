// trvtool convert: each picture to PNG or BMP on several threads, a progress
// bar over all files, and one line per file that failed, in input order.
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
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

// One run's choices, filled by ParseOptions and then only read, so the threads share it through
// const pointers. `output` and `folder` are never both set once parsing has succeeded, and both
// empty means no -o and no -d.
struct ConvertOptions {
  std::string output;  // -o
  std::string folder;  // -d
  std::string format;  // --format as given
  // Holds no meaningful value until ChooseFormat has succeeded.
  OutputFormat chosen;
  bool exactPixels;    // a 200-line picture as its 200 lines, not each line twice
  bool squarePixels;   // named as such: the default
  bool force;
  bool skipExisting;
  int jobs;
  std::vector<std::string> inputs;
};

// What one thread keeps from file to file.
struct Scratch {
  // Doubles as the mark that this scratch is ready: null until PrepareScratch has opened the
  // writer, and RunConvert closes the writer only where it is set.
  std::unique_ptr<trv_picture> picture;
  PictureWriter writer;
  std::vector<uint8_t> file;
};

enum ConversionFate { ConversionDone, ConversionSkipped, ConversionFailed };

// One per input, at the same index as in the inputs. PlanOutputs sets the output name, a worker
// settles the fate, and the reporting callback in RunConvert reads both.
struct Conversion {
  ConversionFate fate;
  std::string output;
  std::string reason;  // why it failed
  bool readerGone;     // standard output's reader went away: the run ends by SIGPIPE
};

// The format named by an extension or a --format value, in any case; false
// for another.
bool FormatNamed(const std::string &name, OutputFormat *format) {
  // `*format` is written only on a match, so a caller's preset value survives an unknown name.
  // ChooseFormat relies on that for its PNG default.
  bool png = strcasecmp(name.c_str(), "png") == 0;
  if (!png && strcasecmp(name.c_str(), "bmp") != 0) return false;
  *format = png ? FormatPng : FormatBmp;
  return true;
}

std::string Extension(const std::string &path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // The dot must lie in the last path component and not open it after a slash. "out.d/pic" has no
  // extension, and neither has "out/.png": slash 3, dot 4, and 4 > 4 is false.
  bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return has ? path.substr(dot + 1) : std::string();
}

const char *FormatName(OutputFormat format) { return format == FormatPng ? "PNG" : "BMP"; }

// --format if given, else the extension of -o OUT, else PNG. Empty when the
// choice is clear.
std::string ChooseFormat(ConvertOptions *options) {
  // "-" names no file, so it says nothing about the format; -o - without --format therefore gives
  // PNG.
  bool named = !options->output.empty() && options->output != "-";
  OutputFormat byName = FormatPng;
  bool nameTells = named && FormatNamed(Extension(options->output), &byName);
  if (!options->format.empty()) {
    if (!FormatNamed(options->format, &options->chosen))
      return "unknown format " + ShownName(options->format) + " (png or bmp)";
    // Only a recognised extension can contradict --format: out.png with --format bmp is refused,
    // while out.dat with --format bmp passes.
    if (nameTells && byName != options->chosen)
      return "--format " + ShownName(options->format) + " does not match the output name " +
             ShownName(options->output);
    return std::string();
  }
  if (named && !nameTells)
    return "cannot tell the format from the name " + ShownName(options->output) +
           ": end it in .png or .bmp, or give --format";
  // Reached when the name told the format, or when there was no name and `byName` still has its
  // initial PNG.
  options->chosen = byName;
  return std::string();
}

// Something other than a folder at `path`: -d cannot use it.
bool IsNoFolder(const std::string &path) {
  // stat follows links, so a link to a folder counts as a folder. A missing path gives false,
  // because MakeFolder can still create it.
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// -d DIR made where it is missing, with its parents, as mkdir -p makes them.
// Empty when it is there.
std::string MakeFolder(const std::string &path) {
  // With an error_code the call reports failure here instead of throwing; a folder that already
  // exists is no error.
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (!error) return std::string();
  return "cannot create the directory " + ShownName(path) + ": " + error.message();
}

// Walks the arguments once and stops at the first problem. Rules between options are left to
// ParseOptions, so the order in which options are given does not matter to them.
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
    // This may move the cursor past the next argument, so it has to come before the next
    // NextArgument call: in "-d out a", "out" becomes the folder and only "a" an input.
    if (takesValue && !TakeOptionValue(&cursor, &argument, &value, &problem)) return problem;
    bool flag = name == "--exact-pixels" || name == "--square-pixels" || name == "--force" || name == "--skip-existing";
    // Only known flags are tested here. An unknown option falls through to the end of the chain
    // below and is reported as unknown, whether or not a value is attached.
    if (flag && !(problem = RefuseAttachedValue(&argument)).empty()) return problem;
    if (name == "-o")
      options->output = value;
    else if (name == "-d")
      options->folder = value;
    else if (name == "--format")
      options->format = value;
    else if (name == "-j" || name == "--jobs")
      problem = ParseJobCount(value, &options->jobs);
    else if (name == "--exact-pixels")
      options->exactPixels = true;
    else if (name == "--square-pixels")
      options->squarePixels = true;
    else if (name == "--force")
      options->force = true;
    else if (name == "--skip-existing")
      options->skipExisting = true;
    else
      return "unknown option " + ShownName(argument.text);
    if (!problem.empty()) return problem;
  }
  return std::string();
}

std::string ParseOptions(int argc, char **argv, ConvertOptions *options) {
  // These members have no initial values of their own, so they must be set before ReadArguments,
  // which only turns flags on and replaces the job count when -j is given.
  options->exactPixels = false;
  options->squarePixels = false;
  options->force = false;
  options->skipExisting = false;
  options->jobs = DefaultJobCount();
  std::string problem = ReadArguments(argc, argv, options);
  if (!problem.empty()) return problem;
  if (options->inputs.empty()) return "no file given";
  if (options->exactPixels && options->squarePixels) return "--exact-pixels and --square-pixels exclude each other";
  if (options->force && options->skipExisting) return "--force and --skip-existing exclude each other";
  if (!options->output.empty() && !options->folder.empty()) return "-o and -d exclude each other";
  // From here on -o implies exactly one input, which is why RunConvert can name inputs[0] when
  // standard output is unsuitable.
  if (!options->output.empty() && options->inputs.size() > 1) return "-o takes one input only; use -d DIR for more";
  if (options->output.empty() && std::count(options->inputs.begin(), options->inputs.end(), "-") != 0)
    return "standard input (-) needs -o OUT, or -o - for standard output";
  // Nothing is created yet: a wrong -d ends as a usage error, and a missing folder is made later
  // by RunConvert.
  if (!options->folder.empty() && IsNoFolder(options->folder))
    return ShownName(options->folder) + " is not a directory";
  return ChooseFormat(options);
}

// Each input's output name; a name an earlier input already has is refused.
std::vector<Conversion> PlanOutputs(const ConvertOptions *options) {
  const char *extension = options->chosen == FormatPng ? ".png" : ".bmp";
  std::vector<Conversion> plan;
  // Settled before the threads start, because two of them could otherwise write the same output at
  // once. If two inputs both lead to a.png, the first keeps it and the second gets a reason.
  std::set<std::string> claimed;
  for (const std::string &input : options->inputs) {
    // Starting as failed means that an input refused here needs no further change to be counted
    // and reported as a failure.
    Conversion conversion = {ConversionFailed, "", "", false};
    conversion.output =
        options->output.empty() ? DefaultOutputPath(input, options->folder, extension) : options->output;
    if (!claimed.insert(conversion.output).second)
      conversion.reason = "output " + ShownName(conversion.output) + " is also the output of an earlier input";
    // Refused inputs are added too, so that plan[i] always belongs to inputs[i].
    plan.push_back(conversion);
  }
  return plan;
}

// An existing output that --force does not replace: left with
// --skip-existing, and otherwise it stops this file.
ConversionFate SettleTaken(const ConvertOptions *options, Conversion *conversion) {
  if (options->skipExisting) return ConversionSkipped;
  conversion->reason = OutputExistsReason(conversion->output, "--force to replace it, or --skip-existing to keep it");
  return ConversionFailed;
}

// Checks the output, decodes, encodes, then writes. Checking first spares the decoding when the
// output is refused or is to be kept. Picture, writer and byte buffer come from the thread's
// scratch and are reused for its next file.
ConversionFate ConvertOne(const std::string &input, Conversion *conversion, const ConvertOptions *options,
                          const FileIdentities *inputFiles, PendingOutputs *pending, Scratch *scratch) {
  const std::string &output = conversion->output;
  bool toStandardOutput = output == "-";
  std::string *reason = &conversion->reason;
  OutputState state = toStandardOutput ? OutputFree : CheckOutputPath(output, inputFiles, reason);
  if (state == OutputRefused) return ConversionFailed;
  if (state == OutputTaken && !options->force) return SettleTaken(options, conversion);
  reason->clear();
  DecodedInput decoded = DecodeInput(input, scratch->picture.get());
  *reason = decoded.reason;
  if (decoded.status != InputPicture) return ConversionFailed;
  if (!EncodePicture(&scratch->writer, scratch->picture.get(), options->chosen, options->exactPixels, &scratch->file)) {
    *reason = "out of memory";
    return ConversionFailed;
  }
  if (toStandardOutput) {
    int error = WriteStandardOutput(scratch->file, reason);
    // Only recorded here; the run is stopped from the reporting callback in RunConvert.
    conversion->readerGone = error == EPIPE;
    if (error != 0) return ConversionFailed;
    // This branch counts its own success. For a named file `pending` goes to WriteOutputFile, and
    // neither this function nor ConvertInThread adds to the converted count.
    ++pending->tally.converted;
    return ConversionDone;
  }
  WriteOutcome written = WriteOutputFile(pending, output, options->force, scratch->file, reason);
  // The output can appear between the check above and this write, while the picture is being
  // decoded. It is then settled exactly as if it had been found at the start.
  if (written == WriteFoundTaken) return SettleTaken(options, conversion);
  return written == WriteDone ? ConversionDone : ConversionFailed;
}

// Does its work on a thread's first file and returns at once on later ones. The picture is set
// last because it marks the writer as open.
bool PrepareScratch(Scratch *scratch) {
  if (scratch->picture) return true;
  if (!OpenPictureWriter(&scratch->writer)) return false;
  scratch->picture = std::make_unique<trv_picture>();
  return true;
}

void ConvertInThread(size_t index, Scratch *mine, const ConvertOptions *options, const FileIdentities *inputFiles,
                     PendingOutputs *pending, Conversion *conversion) {
  ++pending->tally.started;
  // A reason already present comes from PlanOutputs: the conversion is skipped over, and the fate
  // stays failed and is counted below.
  if (conversion->reason.empty()) {
    // Running out of memory fails this one file, so the remaining files still get their turn.
    try {
      if (PrepareScratch(mine))
        conversion->fate = ConvertOne(options->inputs[index], conversion, options, inputFiles, pending, mine);
      else
        conversion->reason = "out of memory";
    } catch (const std::bad_alloc &) {
      conversion->fate = ConversionFailed;
      conversion->reason = "out of memory";
    }
  }
  if (conversion->fate == ConversionSkipped) ++pending->tally.skipped;
  if (conversion->fate == ConversionFailed) ++pending->tally.failed;
}

}  // namespace

// Everything that can refuse the whole run comes before the first conversion: options, standard
// output, then the folder. A single file's failure only affects its own line and the exit status.
int RunConvert(int argc, char **argv, PendingOutputs *pending) {
  ConvertOptions options;
  std::string problem = ParseOptions(argc, argv, &options);
  if (!problem.empty()) return UsageError("convert", problem);
  bool toStandardOutput = options.output == "-";
  if (toStandardOutput && !(problem = CheckStandardOutput(FormatName(options.chosen))).empty()) {
    ReportFileError(nullptr, options.inputs[0], problem);
    return ExitFailed;
  }

  if (!options.folder.empty() && !(problem = MakeFolder(options.folder)).empty()) {
    std::fprintf(stderr, "trvtool: %s\n", problem.c_str());
    return ExitFailed;
  }
  std::vector<Conversion> plan = PlanOutputs(&options);
  // Taken before any output is written; the threads then share it read-only for CheckOutputPath.
  FileIdentities inputFiles = IdentifyFiles(options.inputs);
  // One scratch per thread that can have work: 3 inputs with -j8 need 3. The thread number passed
  // to the callback below indexes this vector and must stay below its size.
  std::vector<Scratch> scratch(std::min(options.inputs.size(), static_cast<size_t>(options.jobs)));
  ProgressBar bar;
  if (!toStandardOutput) {  // standard output holds only the picture: no summary, at the end or at a stop
    std::lock_guard<std::mutex> hold(pending->lock);
    pending->tally.total = static_cast<int64_t>(options.inputs.size());
  }
  {
    // The bar is started and published under one hold of streamLock, so another holder of the lock
    // never finds a pointer to a bar not yet started.
    std::lock_guard<std::timed_mutex> hold(pending->streamLock);
    StartProgressBar(&bar, static_cast<int32_t>(options.inputs.size()));
    pending->bar = &bar;
  }
  // The first callback converts and writes only its own plan element; the second reports that
  // element, so it depends on the conversion of the same index being finished. Neither vector is
  // resized meanwhile, which keeps the pointers into them valid.
  RunInInputOrder(
      options.inputs.size(), options.jobs,
      [&](size_t index, int thread) {
        ConvertInThread(index, &scratch[static_cast<size_t>(thread)], &options, &inputFiles, pending, &plan[index]);
      },
      [&](size_t index) {
        if (plan[index].readerGone) StopRun(pending, SIGPIPE);
        // Carried out of the block so that StopRun is called only after streamLock has been
        // released.
        int error = 0;
        {
          std::lock_guard<std::timed_mutex> hold(pending->streamLock);
          if (pending->stopping) return true;  // the stop has the last word
          if (plan[index].fate == ConversionFailed)
            error = ReportFileError(&bar, options.inputs[index], plan[index].reason);
          AdvanceProgressBar(&bar);
        }
        // A reader that went away (| head -1) ends the run as an interruption does.
        if (error == EPIPE) StopRun(pending, SIGPIPE);
        return true;
      });
  {
    // The bar is local to this function while `pending` belongs to the caller, so the pointer must
    // be withdrawn before returning.
    std::lock_guard<std::timed_mutex> hold(pending->streamLock);
    ClearProgressBar(&bar);
    pending->bar = nullptr;
  }
  // A thread that never prepared its scratch has no picture, and its writer was never opened.
  for (Scratch &each : scratch)
    if (each.picture) ClosePictureWriter(&each.writer);
  if (!toStandardOutput)
    std::printf("trvtool: %s\n", FinishedSummary(&pending->tally, FormatName(options.chosen)).c_str());
  // One failed file is enough for ExitFailed. Skipped files do not count against the run: 3
  // converted and 2 skipped still give ExitOk here.
  return FinishStandardOutput(pending->tally.failed == 0 ? ExitOk : ExitFailed);
}
