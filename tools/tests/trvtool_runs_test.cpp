// trvtool over many files: parallel runs give what serial runs give, in the
// same order; an interrupted or killed run leaves only whole outputs and says
// what it did; the progress bar fits the terminal.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/case_names.h"
#include "support/sample_pictures.h"
#include "support/test_files.h"
#include "tools/tests/tool_runs.h"

namespace {

// The samples' streams, and two inputs that fail, as one argument list.
std::vector<std::string> MixedInputs(const std::string &folder) {
  std::vector<std::string> inputs;
  for (const SamplePicture &sample : ListSamplePictures(SAMPLES_FOLDER)) inputs.push_back(sample.stream);
  inputs.insert(inputs.begin() + 3, folder + "/missing.trv");
  WriteText(folder + "/cut.trv", ReadText(Sample("test_card_400.trv")).substr(0, 500));
  inputs.insert(inputs.begin() + 9, folder + "/cut.trv");
  return inputs;
}

TEST(TrvtoolJobs, ParallelRunsEqualSerialRunsByteForByte) {
  ScratchFolder folder;
  std::vector<std::string> inputs = MixedInputs(folder.path());
  std::vector<ToolRun> runs;
  for (const char *jobs : {"1", "8"}) {
    std::string out = folder.path() + "/jobs" + jobs;
    mkdir(out.c_str(), 0777);
    std::vector<std::string> arguments = {"convert", "-j", jobs, "-d", out};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    runs.push_back(RunTrvtool(arguments));
    std::vector<std::string> info = {"info", "--json", "--jobs", jobs};
    info.insert(info.end(), inputs.begin(), inputs.end());
    runs.push_back(RunTrvtool(info));
  }
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "convert" : "info");
    EXPECT_EQ(runs[i].exitCode, 1);
    EXPECT_EQ(runs[i].out, runs[i + 2].out);
    EXPECT_EQ(runs[i].err, runs[i + 2].err);
  }
  EXPECT_LT(runs[0].err.find("missing.trv"), runs[0].err.find("cut.trv")) << "messages in input order";
  std::vector<std::string> serial = FolderContents(folder.path() + "/jobs1");
  EXPECT_EQ(serial.size(), inputs.size() - 2);
  EXPECT_EQ(FolderContents(folder.path() + "/jobs8"), serial);
  for (const std::string &name : serial)
    EXPECT_EQ(ReadText(folder.path() + "/jobs1/" + name), ReadText(folder.path() + "/jobs8/" + name)) << name;
}

bool HasAnyFile(const std::string &folder) { return !FolderContents(folder).empty(); }

// A two-job conversion of `inputs` into `out`, once its first output (or
// temporary) has appeared there, so that a signal lands in mid-run.
StartedTrvtool StartConvertingInto(const std::string &out, const std::vector<std::string> &inputs) {
  std::vector<std::string> arguments = {"convert", "-j", "2", "-d", out};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  StartedTrvtool started = StartTrvtool(arguments);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!HasAnyFile(out) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  return started;
}

// `count` copies of six samples in `folder`/in, as "SAMPLE-N.trv".
std::vector<std::string> SampleCopies(const std::string &folder, int count) {
  std::vector<std::string> samples = {"test_card_200", "test_card_400", "mandelbrot_400", "gradients_200",
                                      "gradients_400", "colour_bars_200"};
  std::string in = folder + "/in";
  mkdir(in.c_str(), 0777);
  std::vector<std::string> inputs;
  for (int copy = 0; copy < count; ++copy)
    for (const std::string &sample : samples) {
      inputs.push_back(in + "/" + sample + "-" + std::to_string(copy) + ".trv");
      WriteText(inputs.back(), ReadText(Sample(sample + ".trv")));
    }
  return inputs;
}

// Every file of `out` a whole picture, the one its name says; none hidden.
void ExpectOnlyWholeOutputs(const std::string &out) {
  for (const std::string &name : FolderContents(out)) {
    SCOPED_TRACE(name);
    ASSERT_NE(name[0], '.') << "a temporary file was left";
    std::string sample = name.substr(0, name.find('-'));
    ExpectSamePicture(ReadPng(out + "/" + name), AsShown(ReadPng(Sample(sample + ".png"))));
  }
}

std::string Grouped(size_t value) {
  std::string digits = std::to_string(value);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// Many copies of the samples, stopped by each signal a little after the
// first output appeared: outputs are only whole pictures, and whatever ends
// the run (even SIGKILL, which nothing can catch) leaves no temporary file.
// The signals a run watches for give a summary of what was done; after
// SIGINT, --skip-existing finishes the job.
TEST(TrvtoolInterruption, LeavesNoTemporaryFileAndOnlyWholeOutputs) {
  ScratchFolder folder;
  std::vector<std::string> inputs = SampleCopies(folder.path(), 100);
  std::mt19937 random(15);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    std::string out = folder.path() + "/out" + std::to_string(signal);
    mkdir(out.c_str(), 0777);
    StartedTrvtool started = StartConvertingInto(out, inputs);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(started.child, signal);
    ToolRun run = WaitForTrvtool(started);
    EXPECT_EQ(run.signal, signal) << "ended by the signal itself, so that the shell sees " << 128 + signal;
    std::vector<std::string> written = FolderContents(out);
    ASSERT_LT(written.size(), inputs.size()) << "the run was cut short";
    ExpectOnlyWholeOutputs(out);
    if (signal == SIGKILL) continue;
    std::regex summary("trvtool: stopped: " + Grouped(written.size()) +
                       " of 600 converted(, 1 unfinished|, 2 unfinished)?, [0-9,]+ not started\n");
    EXPECT_TRUE(std::regex_search(run.err, summary)) << run.err;
    if (signal != SIGINT) continue;

    std::vector<std::string> rerunArguments = {"convert", "--skip-existing", "-j", "2", "-d", out};
    rerunArguments.insert(rerunArguments.end(), inputs.begin(), inputs.end());
    ToolRun rerun = RunTrvtool(rerunArguments);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_EQ(rerun.out, "trvtool: converted " + Grouped(inputs.size() - written.size()) + " of 600 files to PNG, " +
                             Grouped(written.size()) + " skipped (their outputs exist)\n");
    EXPECT_EQ(FolderContents(out).size(), inputs.size());
    ExpectOnlyWholeOutputs(out);
  }
}

// Where the file system has no unnamed files and counts its names' length
// in characters (vfat, stood for by a preloaded library), outputs go through
// hidden temporaries: an interruption removes them, and a name of 255
// characters still fits.
TEST(TrvtoolInterruption, WithoutUnnamedFilesTheHiddenTemporariesGoToo) {
  ScratchFolder folder;
  std::vector<std::string> inputs = SampleCopies(folder.path(), 100);
  std::string out = folder.path() + "/out";
  mkdir(out.c_str(), 0777);
  setenv("LD_PRELOAD", NO_UNNAMED_FILES, 1);
  StartedTrvtool started = StartConvertingInto(out, inputs);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(started.child, SIGTERM);
  ToolRun run = WaitForTrvtool(started);
  std::string longest = out + "/" + std::string(251, 'n') + ".png";
  ToolRun written = RunTrvtool({"convert", "-o", longest, Sample("test_card_200.trv")});
  ToolRun replaced = RunTrvtool({"convert", "--force", "-o", longest, Sample("test_card_200.trv")});
  unsetenv("LD_PRELOAD");
  EXPECT_EQ(run.signal, SIGTERM);
  EXPECT_NE(run.err.find("trvtool: stopped: "), std::string::npos) << run.err;
  EXPECT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  ExpectSamePicture(ReadPng(longest), AsShown(ReadPng(Sample("test_card_200.png"))));
  std::filesystem::remove(longest);
  ASSERT_LT(FolderContents(out).size(), inputs.size()) << "the run was cut short";
  ExpectOnlyWholeOutputs(out);
}

// A reader that stops after the first line (| head -1) closes the pipe under
// the run: the next message fails, and the run stops as an interruption does,
// by SIGPIPE itself, with no temporary file left.
TEST(TrvtoolInterruption, AClosedPipeStopsTheRunCleanly) {
  ScratchFolder folder;
  std::vector<std::string> inputs = SampleCopies(folder.path(), 50);
  std::string command = ShellQuoted(TRVTOOL_PATH) + " convert -j 8 -d " + ShellQuoted(folder.path() + "/out");
  for (size_t i = 0; i < inputs.size(); ++i) {  // every other picture followed by a missing file, told on standard error
    command += " " + ShellQuoted(inputs[i]);
    if (i % 2 != 0) command += " " + ShellQuoted(folder.path() + "/missing-" + std::to_string(i) + ".trv");
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    std::string out = folder.path() + "/out";
    mkdir(out.c_str(), 0777);
    std::string answer = Shell("bash -c " + ShellQuoted(command + " 2>&1 | head -1; echo \"${PIPESTATUS[0]}\""));
    EXPECT_EQ(answer.compare(0, 9, "trvtool: "), 0) << answer;
    std::string status = answer.substr(answer.find('\n') + 1);
    EXPECT_TRUE(status == "141\n" || status == "1\n") << "SIGPIPE, or done before the reader left: " << status;
    ExpectOnlyWholeOutputs(out);
    std::filesystem::remove_all(out);
  }
}

// What standard output or error is in a case of the stream table.
enum StreamSetup {
  OutputFull,          // /dev/full: every write fails (ENOSPC)
  OutputClosed,        // closed before trvtool starts (>&-)
  OutputReaderGone,    // a pipe whose reader has gone: every write fails (EPIPE)
  ErrorStalledThenTerm // standard error a pipe held open and never read; SIGTERM once it is full
};

// A command line ({dir} for the scratch folder, {not-pictures} for 100 files
// that are no pictures), how its streams are set up,
// and how it must end: by `signal`, or with `exitCode` and `err` exactly on
// standard error.
struct StreamCase {
  const char *name;
  std::vector<std::string> arguments;
  StreamSetup setup;
  int signal;
  int exitCode;
  std::string err;
  std::string writtenFile = "";  // a file of the folder that must be a whole PNG afterwards
};

void PrintTo(const StreamCase &c, std::ostream *stream) { *stream << c.name; }
const char *LabelOf(const StreamCase &c) { return c.name; }

std::string ExpandDir(std::string text, const std::string &dir) {
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

// A pipe whose read end is shut: what a reader that went away leaves.
int PipeWithoutReader() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  close(ends[0]);
  return ends[1];
}

// Whether `child` ends within `milliseconds`, waited for by its pidfd (no
// sleeping); it is killed when it does not, so that the test goes on.
bool EndsWithin(pid_t child, int milliseconds) {
  int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  struct pollfd ended = {handle, POLLIN, 0};
  bool done = handle >= 0 && poll(&ended, 1, milliseconds) == 1;
  if (!done) kill(child, SIGKILL);
  if (handle >= 0) close(handle);
  return done;
}

// A run stuck in a write never ends; one that obeys the signal ends in
// milliseconds. The bound is far above that so that a loaded machine does
// not look stuck.
constexpr int StuckRunMilliseconds = 20000;

// Standard error a one-page pipe that is never read: once it holds more than
// a page less one message, the next message cannot go in, and the run that
// writes it is stuck there when SIGTERM comes.
ToolRun StopWhileErrorStalls(const std::vector<std::string> &arguments, bool *endedInTime) {
  int ends[2];
  EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
  int capacity = fcntl(ends[1], F_SETPIPE_SZ, 4096);
  EXPECT_EQ(capacity, 4096) << "a one-page pipe, which the messages overfill";
  constexpr int LongestMessage = 512;
  pid_t child = StartTrvtoolOn(arguments, -1, ends[1]);
  close(ends[1]);
  struct pollfd readable = {ends[0], POLLIN, 0};
  for (int held = 0; held < capacity - LongestMessage;) {
    if (poll(&readable, 1, -1) != 1 || ioctl(ends[0], FIONREAD, &held) != 0) break;
    if (readable.revents & POLLHUP) break;  // ended before it was stuck: the case fails below
  }
  kill(child, SIGTERM);
  *endedInTime = EndsWithin(child, StuckRunMilliseconds);
  ToolRun run = WaitForExit(child);
  close(ends[0]);
  return run;
}

class TrvtoolStreams : public testing::TestWithParam<StreamCase> {};

// A report that cannot be written is a failure said in one line; a reader
// that went away ends any command as SIGPIPE does (141 in the shell); a
// signal stops a run at once even while standard error takes nothing.
TEST_P(TrvtoolStreams, EndAsTheirStreamsAllow) {
  const StreamCase &c = GetParam();
  ScratchFolder folder;
  WriteText(folder.path() + "/card.trv", ReadText(Sample("test_card_200.trv")));
  WriteText(folder.path() + "/card.png", ReadText(Sample("test_card_200.png")));
  std::vector<std::string> arguments;
  for (const std::string &argument : c.arguments) {
    if (argument != "{not-pictures}") {
      arguments.push_back(ExpandDir(argument, folder.path()));
      continue;
    }
    for (int i = 0; i < 100; ++i) {
      arguments.push_back(folder.path() + "/not-" + std::to_string(i) + ".trv");
      WriteText(arguments.back(), "not a picture");
    }
  }
  ToolRun run;
  if (c.setup == ErrorStalledThenTerm) {
    bool endedInTime = false;
    run = StopWhileErrorStalls(arguments, &endedInTime);
    EXPECT_TRUE(endedInTime) << "still running " << StuckRunMilliseconds / 1000 << " s after SIGTERM";
  } else {
    int err = memfd_create("err", 0);
    int out = c.setup == OutputFull ? open("/dev/full", O_WRONLY | O_CLOEXEC)
              : c.setup == OutputReaderGone ? PipeWithoutReader()
                                            : -1;
    run = WaitForExit(StartTrvtoolOn(arguments, out, err));
    if (out >= 0) close(out);
    run.err = ReadText("/proc/self/fd/" + std::to_string(err));
    close(err);
  }
  EXPECT_EQ(run.signal, c.signal) << run.err;
  if (c.signal == 0) {
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, ExpandDir(c.err, folder.path()));
  }
  if (!c.writtenFile.empty()) {
    ExpectSamePicture(ReadPng(folder.path() + "/" + c.writtenFile), AsShown(ReadPng(Sample("test_card_200.png"))));
  }
  for (const std::string &name : FolderContents(folder.path())) EXPECT_NE(name[0], '.') << "temporary left";
}

const std::string NoRoom = "trvtool: cannot write to standard output: No space left on device\n";
const std::string Closed = "trvtool: cannot write to standard output: Bad file descriptor\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, TrvtoolStreams,
    testing::Values(
        StreamCase{"InfoToAFullDisk", {"info", "{dir}/card.trv"}, OutputFull, 0, 1, NoRoom},
        StreamCase{"InfoToClosedOutput", {"info", "--json", "{dir}/card.trv"}, OutputClosed, 0, 1, Closed},
        StreamCase{"InfoToAGoneReader", {"info", "{dir}/card.trv"}, OutputReaderGone, SIGPIPE, 0, ""},
        StreamCase{"HelpToAFullDisk", {"help"}, OutputFull, 0, 1, NoRoom},
        StreamCase{"VersionToAGoneReader", {"--version"}, OutputReaderGone, SIGPIPE, 0, ""},
        // The picture is written; only the summary is lost, and that is said.
        StreamCase{"ConvertSummaryToAFullDisk", {"convert", "-o", "{dir}/shown.png", "{dir}/card.trv"}, OutputFull, 0,
                   1, NoRoom, "shown.png"},
        StreamCase{"ConvertSummaryToClosedOutput", {"convert", "-d", "{dir}/png", "{dir}/card.trv"}, OutputClosed, 0,
                   1, Closed, "png/card.png"},
        StreamCase{"ConvertSummaryToAGoneReader", {"convert", "-o", "{dir}/shown.png", "{dir}/card.trv"},
                   OutputReaderGone, SIGPIPE, 0, "", "shown.png"},
        StreamCase{"ConvertToStandardOutputOnAFullDisk", {"convert", "-o", "-", "{dir}/card.trv"}, OutputFull, 0, 1,
                   "trvtool: {dir}/card.trv: cannot write to standard output: No space left on device\n"},
        StreamCase{"ConvertToStandardOutputOfAGoneReader", {"convert", "-o", "-", "{dir}/card.trv"},
                   OutputReaderGone, SIGPIPE, 0, ""},
        StreamCase{"EncodeToAGoneReader", {"encode", "{dir}/card.png", "-"}, OutputReaderGone, SIGPIPE, 0, ""},
        StreamCase{"ConvertStoppedWhileErrorStalls", {"convert", "-j", "2", "-d", "{dir}/png", "{not-pictures}"},
                   ErrorStalledThenTerm, SIGTERM, 0, ""}),
    NamedByLabel());

// Every stretch between carriage returns and line ends.
std::vector<std::string> TerminalLines(const std::string &text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r' || c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

TEST(TrvtoolProgressBar, FitsTheTerminalAndMakesWayForMessages) {
  ScratchFolder folder;
  std::vector<std::string> inputs = MixedInputs(folder.path());
  struct Width {
    int columns;
    std::string fullBar;
  };
  std::string count = std::to_string(inputs.size()) + "/" + std::to_string(inputs.size());
  for (Width width : {Width{120, "[" + std::string(40, '#') + "] " + count},
                      Width{30, "[" + std::string(29 - 3 - count.size(), '#') + "] " + count}, Width{6, count}}) {
    SCOPED_TRACE(width.columns);
    std::vector<std::string> arguments = {"convert", "--force", "-d", folder.path()};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    ToolRun run = RunTrvtoolOnTerminal(arguments, width.columns);
    EXPECT_EQ(run.exitCode, 1);
    for (const std::string &line : TerminalLines(run.out)) {
      bool message = line.compare(0, 8, "trvtool:") == 0;  // messages may wrap; the bar may not
      EXPECT_TRUE(message || line.size() < static_cast<size_t>(width.columns)) << line;
    }
    EXPECT_NE(run.out.find("\r" + width.fullBar), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\rtrvtool: " + folder.path() + "/missing.trv: cannot be read"), std::string::npos)
        << "the bar wiped first";
    EXPECT_NE(run.out.find("converted " + std::to_string(inputs.size() - 2)), std::string::npos);
  }
}

// The install itself is checked with everything else that installs
// (tests/install); here what the installed files say.
TEST(TrvtoolShell, CompletionKnowsTheCommandsAndTheManualTellsTheVersion) {
  std::string version = Shell(ShellQuoted(TRVTOOL_PATH) + " --version");
  ASSERT_EQ(version.compare(0, 8, "trvtool "), 0) << version;
  std::string manual = ReadText(std::string(TOOLS_FOLDER) + "/trvtool.1");
  EXPECT_NE(manual.find("\\- inspect, convert and encode"), std::string::npos);
  EXPECT_NE(manual.find("\"iftrv " + version.substr(8, version.size() - 9) + "\""), std::string::npos)
      << "the manual of this version";
  std::string completion = std::string(TOOLS_FOLDER) + "/trvtool.bash-completion";
  EXPECT_EQ(Shell("bash -c " + ShellQuoted("source " + ShellQuoted(completion) +
                                            "; COMP_WORDS=(trvtool con); COMP_CWORD=1; _trvtool; "
                                            "echo ${COMPREPLY[*]}; COMP_WORDS=(trvtool convert --for); COMP_CWORD=2; "
                                            "_trvtool; echo ${COMPREPLY[*]}; COMP_WORDS=(trvtool convert --format "
                                            "\"\"); COMP_CWORD=3; _trvtool; echo ${COMPREPLY[*]}")),
            "convert\n--format --force\npng bmp\n");
}

}  // namespace
