// trvtool info: what each file is, one line (or one JSON object) per file in
// the order given, examined on several threads.
#include <signal.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "trv/trv.h"
#include "tools/trvtool/command_line.h"
#include "tools/trvtool/commands.h"
#include "tools/trvtool/json_text.h"
#include "tools/trvtool/ordered_jobs.h"
#include "tools/trvtool/picture_input.h"
#include "tools/trvtool/picture_output.h"
#include "tools/trvtool/tool_messages.h"

namespace {

// Reports for each named file whether it is a complete picture and, if so, its size, pixel shape
// and byte counts. RunInfo hands two callbacks to RunInInputOrder: one decodes a file on a worker
// thread and stores the result in that file's own slot, the other prints the slots in the order
// given, as text lines or as members of one JSON array. An input that is not a picture makes the
// exit code ExitFailed without stopping the run, while failing output stops it.
struct InfoOptions {
  bool json;
  int jobs;
  std::vector<std::string> files;
};

// Only `input` is filled for every file; the three numbers stay 0 unless its status is
// InputPicture.
struct FileReport {
  DecodedInput input;
  int32_t lines;
  int32_t lineScale;
  uint64_t streamBytes;
};

std::string ParseOptions(int argc, char **argv, InfoOptions *options) {
  options->json = false;
  options->jobs = DefaultJobCount();
  ArgumentCursor cursor = StartArguments(argc, argv);
  for (Argument argument; (argument = NextArgument(&cursor)).kind != ArgumentNone;) {
    std::string value, problem;
    if (argument.kind == ArgumentOperand) {
      options->files.push_back(argument.text);
    } else if (argument.name == "--json") {
      if (!(problem = RefuseAttachedValue(&argument)).empty()) return problem;
      options->json = true;
    } else if (argument.name == "-j" || argument.name == "--jobs") {
      if (!TakeOptionValue(&cursor, &argument, &value, &problem)) return problem;
      if (!(problem = ParseJobCount(value, &options->jobs)).empty()) return problem;
    } else {
      return "unknown option " + ShownName(argument.text);
    }
  }
  if (options->files.empty()) return "no file given";
  return std::string();
}

bool EndsWithIgnoringCase(const std::string &text, const char *ending) {
  size_t length = std::strlen(ending);
  // The length test comes first, or the subtraction would point before the text. "a.TRV" has 5
  // characters and the ending 4, so the comparison starts at offset 1.
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

// Viewers know the format by the name alone; standard input has none to judge.
bool NamedAsPicture(const std::string &path) {
  return path == "-" || EndsWithIgnoringCase(path, ".trv") || EndsWithIgnoringCase(path, ".tr4");
}

constexpr const char *EndingNote = "the name does not end in .trv or .tr4, and viewers go by the ending";

// Copies the numbers out of `picture`, because the next file on the same thread decodes into that
// same buffer.
FileReport Examine(const std::string &path, trv_picture *picture) {
  FileReport report = {};
  report.input = DecodeInput(path, picture);
  if (report.input.status != InputPicture) return report;
  report.lines = picture->lines;
  report.lineScale = picture->line_scale;
  report.streamBytes = picture->stream_bytes;
  return report;
}

// Pixels per inch, to the nearest whole one, from pixels per metre.
int32_t Dpi(uint32_t perMetre) { return static_cast<int32_t>(perMetre * 0.0254 + 0.5); }

std::string PixelAspect(int32_t lineScale) {
  return lineScale == 1 ? "square pixels" : "pixels twice as tall as wide";
}

void PrintLine(const std::string &path, const FileReport *r) {
  std::string line = InputName(path) + ": ";
  if (r->input.status != InputPicture) {
    std::printf("%s%s\n", line.c_str(), r->input.reason.c_str());
    return;
  }
  // Pixels twice as tall are half as many per metre, so a line scale of 2 halves this density. The
  // scale is not the 0 of an unfilled report, as those inputs have returned above.
  uint32_t yDensity = MetreDensity / static_cast<uint32_t>(r->lineScale);
  line += "picture, " + std::to_string(TRV_WIDTH) + " x " + std::to_string(r->lines) + ", " +
          PixelAspect(r->lineScale) + " (" + std::to_string(Dpi(MetreDensity)) + " x " + std::to_string(Dpi(yDensity)) +
          " dpi), stream " + WithThousands(r->streamBytes) + " of " + CountOf(r->input.fileBytes, "byte", "bytes") +
          ", " + WithThousands(r->input.fileBytes - r->streamBytes) + " trailing";
  if (!NamedAsPicture(path)) line += "; note: " + std::string(EndingNote);
  std::printf("%s\n", line.c_str());
}

// The null is bare, not a quoted string, so a key can stay in the object when its value is
// unknown.
std::string JsonNumber(bool known, uint64_t value) { return known ? std::to_string(value) : "null"; }

void PrintJson(const std::string &path, const FileReport *r, bool last) {
  bool picture = r->input.status == InputPicture;
  bool named = NamedAsPicture(path);
  std::string reason = picture ? "a complete Derez(4bit) picture" : r->input.reason;
  // Arguments are worked out before JsonNumber can discard them, so the y density needs its own
  // test of `picture`: for other inputs the line scale is 0 and would be divided by. file_bytes
  // goes by sizeKnown instead, apart from whether the file is a picture.
  std::string object =
      "{\"file\": " + JsonString(path) + ", \"name_bytes\": \"" + HexBytes(path) + "\", \"status\": \"" +
      InputStatusWord(r->input.status) + "\", \"reason\": " + JsonString(reason) +
      ", \"width\": " + JsonNumber(picture, TRV_WIDTH) + ", \"lines\": " + JsonNumber(picture, r->lines) +
      ", \"line_scale\": " + JsonNumber(picture, r->lineScale) +
      ", \"x_pixels_per_metre\": " + JsonNumber(picture, MetreDensity) +
      ", \"y_pixels_per_metre\": " + JsonNumber(picture, picture ? MetreDensity / r->lineScale : 0) +
      ", \"file_bytes\": " + JsonNumber(r->input.sizeKnown, r->input.fileBytes) +
      ", \"stream_bytes\": " + JsonNumber(picture, r->streamBytes) +
      ", \"trailing_bytes\": " + JsonNumber(picture, r->input.fileBytes - r->streamBytes) +
      ", \"name_has_picture_ending\": " + (named ? "true" : "false") +
      ", \"note\": " + (picture && !named ? JsonString(EndingNote) : "null") + "}";
  std::printf("  %s%s\n", object.c_str(), last ? "" : ",");
}

// Files that could not be looked at are errors of the run, told on standard
// error; what a readable file is goes to standard output.
bool IsRunError(InputStatus status) {
  return status == InputUnreadable || status == InputTooLarge || status == InputOutOfMemory;
}

}  // namespace

int RunInfo(int argc, char **argv) {
  InfoOptions options;
  std::string problem = ParseOptions(argc, argv, &options);
  if (!problem.empty()) return UsageError("info", problem);

  // One buffer per thread, and no more than there are files: 3 files with 8 jobs give 3. The
  // thread number is the index, so it must stay below that count.
  std::vector<std::unique_ptr<trv_picture>> pictures(std::min(options.files.size(), static_cast<size_t>(options.jobs)));
  // Sized before the threads start, so that each worker writes its own element and the vector
  // never moves under them.
  std::vector<FileReport> reports(options.files.size());
  int exitCode = ExitOk;
  int outputError = 0;
  if (options.json) std::printf("[\n");
  RunInInputOrder(
      options.files.size(), options.jobs,
      [&](size_t index, int thread) {
        std::unique_ptr<trv_picture> &picture = pictures[static_cast<size_t>(thread)];
        try {
          // Made at a thread's first file and then reused. If the allocation throws, the pointer
          // stays null and the thread's next file tries again.
          if (!picture) picture = std::make_unique<trv_picture>();
          reports[index] = Examine(options.files[index], picture.get());
        } catch (const std::bad_alloc &) {
          reports[index].input = {InputOutOfMemory, "out of memory", false, 0};
        }
      },
      [&](size_t index) {
        const FileReport *report = &reports[index];
        const std::string &path = options.files[index];
        // In text mode such a file has only its message on standard error; in JSON it gets its
        // object as well, so the array does not skip it.
        int messageError = IsRunError(report->input.status) ? ReportFileError(nullptr, path, report->input.reason) : 0;
        if (options.json)
          PrintJson(path, report, index + 1 == options.files.size());
        else if (!IsRunError(report->input.status))
          PrintLine(path, report);
        if (report->input.status != InputPicture) exitCode = ExitFailed;
        // A report that cannot be written ends the run: examining the rest
        // would only lose their lines too.
        if (messageError == EPIPE) EndBySignal(SIGPIPE);
        // The flush after each file brings a write failure to light at once; the false returned
        // for it stops the run, and the closing bracket is then not attempted.
        outputError = StandardOutputError();
        return outputError == 0;
      });
  if (outputError != 0) return EndForOutputError(outputError);
  if (options.json) std::printf("]\n");
  return FinishStandardOutput(exitCode);
}
