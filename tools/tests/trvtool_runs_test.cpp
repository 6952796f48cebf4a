// trvtool over many files: parallel runs give what serial runs give, in the
// same order; an interrupted run leaves only whole outputs; the progress bar
// fits the terminal.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// Many copies of the samples, interrupted by `signal` a little after the
// first output appeared.
TEST(TrvtoolInterruption, LeavesNoTemporaryFileAndOnlyWholeOutputs) {
  constexpr int Copies = 100;
  ScratchFolder folder;
  std::vector<std::string> samples = {"test_card_200", "test_card_400", "mandelbrot_400", "gradients_200",
                                      "gradients_400", "colour_bars_200"};
  std::string in = folder.path() + "/in";
  mkdir(in.c_str(), 0777);
  std::vector<std::string> inputs;
  for (int copy = 0; copy < Copies; ++copy)
    for (const std::string &sample : samples) {
      inputs.push_back(in + "/" + sample + "-" + std::to_string(copy) + ".trv");
      WriteText(inputs.back(), ReadText(Sample(sample + ".trv")));
    }
  std::mt19937 random(15);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    std::string out = folder.path() + "/out" + std::to_string(signal);
    mkdir(out.c_str(), 0777);
    std::vector<std::string> arguments = {"convert", "-j", "2", "-d", out};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    pid_t child = StartTrvtool(arguments);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!HasAnyFile(out) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(child, signal);
    ToolRun run = WaitForTrvtool(child);
    EXPECT_EQ(run.signal, signal) << "ended by the signal itself, so that the shell sees " << 128 + signal;
    std::vector<std::string> written = FolderContents(out);
    EXPECT_LT(written.size(), inputs.size()) << "the run was cut short";
    for (const std::string &name : written) {
      SCOPED_TRACE(name);
      ASSERT_NE(name[0], '.') << "a temporary file was left";
      std::string sample = name.substr(0, name.find('-'));
      ExpectSamePicture(ReadPng(out + "/" + name), ReadPng(Sample(sample + ".png")));
    }
  }
}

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

std::string Shell(const std::string &command) {
  std::string text;
  FILE *pipe = popen(command.c_str(), "r");
  char buffer[4096];
  for (size_t got; pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

// The install itself is checked with everything else that installs
// (tests/install); here what the installed files say.
TEST(TrvtoolShell, CompletionKnowsTheCommandsAndTheManualTellsTheVersion) {
  std::string version = Shell(std::string(TRVTOOL_PATH) + " --version");
  ASSERT_EQ(version.compare(0, 8, "trvtool "), 0) << version;
  std::string manual = ReadText(std::string(TOOLS_FOLDER) + "/trvtool.1");
  EXPECT_NE(manual.find("\\- inspect, convert and encode"), std::string::npos);
  EXPECT_NE(manual.find("\"iftrv " + version.substr(8, version.size() - 9) + "\""), std::string::npos)
      << "the manual of this version";
  std::string completion = std::string(TOOLS_FOLDER) + "/trvtool.bash-completion";
  EXPECT_EQ(Shell("bash -c 'source " + completion + "; COMP_WORDS=(trvtool con); COMP_CWORD=1; _trvtool; "
                  "echo ${COMPREPLY[*]}; COMP_WORDS=(trvtool convert --for); COMP_CWORD=2; _trvtool; "
                  "echo ${COMPREPLY[*]}; COMP_WORDS=(trvtool convert --format \"\"); COMP_CWORD=3; _trvtool; "
                  "echo ${COMPREPLY[*]}'"),
            "convert\n--format --force\npng bmp\n");
}

}  // namespace
