// Ending a run early without leaving a temporary file, and saying what was
// done. The signals that end a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM) are taken by one watcher thread, never by a handler that
// could interrupt a half-made file; SIGPIPE is ignored, so that a closed
// standard output or error is a write error that stops the run the same way.
// Either way the temporary files still registered are removed, one summary
// line tells what was done, and the process ends by the signal itself, so the
// shell sees 130, 143, 141 and so on.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

struct ProgressBar;

// What a convert run has done so far, each file counted once its fate is
// settled; `total` 0 for a run that gives no summary.
struct RunTally {
  int64_t total = 0;
  std::atomic<int64_t> started{0};
  std::atomic<int64_t> converted{0};
  std::atomic<int64_t> skipped{0};
  std::atomic<int64_t> failed{0};
};

// The temporary files being written at the moment, and what the summary
// needs. Whoever stops the run holds `lock` for good, so that no file is
// created, linked or renamed, and nothing is drawn, after it.
struct PendingOutputs {
  std::mutex lock;
  std::set<std::string> temporaries;
  mode_t newFileMode;  // what a new file gets under the umask, read once before threads start
  RunTally tally;
  ProgressBar *bar = nullptr;  // wiped before the summary; drawn only under `lock`
};

// Blocks the signals in the calling thread, and so in every thread it starts
// later, ignores SIGPIPE and starts the watcher. Call it before any other
// thread starts. The record lives as long as the process.
PendingOutputs *WatchForInterruption();

// Stops the run from any thread that does not hold `lock`: removes the
// temporaries, writes "trvtool: stopped: 5,121 of 20,000 converted, 14,879
// not started" on standard error when the tally has a total, and ends the
// process by `signal`.
[[noreturn]] void StopRun(PendingOutputs *pending, int signal);

// true once standard output or error has failed a write (a closed pipe above
// all), after flushing standard output.
bool StandardStreamsBroken();
