// Ending a run early without leaving a temporary file, and saying what was
// done. The signals that end a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM) are taken by one watcher thread, never by a handler that
// could interrupt a half-made file; SIGPIPE is ignored, so that a reader that
// went away is a write error (EPIPE) that stops the run the same way. Either
// way the temporary files still registered are removed, one summary line
// tells what was done, and the process ends by the signal itself, so the
// shell sees 130, 143, 141 and so on.
//
// A stop never waits on a stream: no lock that the watcher needs is held
// across a write to standard output or error (a pipe nobody reads blocks such
// a write for ever), and the summary is written only when standard error
// takes it at once.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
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
// created, linked or renamed after it; `lock` is never held across a write
// to a standard stream.
struct PendingOutputs {
  std::mutex lock;
  std::set<std::string> temporaries;
  mode_t newFileMode;  // what a new file gets under the umask, read once before threads start
  std::minstd_rand temporaryLetters;  // the letters of --force's hidden names: seeded once, drawn under `lock`
  RunTally tally;
  // Held while standard error is written (and standard output flushed
  // before it). A stop waits for it only briefly, and then holds it for good.
  std::timed_mutex streamLock;
  std::atomic<bool> stopping{false};  // set first by a stop: nothing is written after it
  ProgressBar *bar = nullptr;         // wiped before the summary; drawn only under `streamLock`
};

// Blocks the signals in the calling thread, and so in every thread it starts
// later, ignores SIGPIPE and starts the watcher. Call it before any other
// thread starts. The record lives as long as the process.
PendingOutputs *WatchForInterruption();

// Stops the run from any thread that holds neither lock: removes the
// temporaries, writes "trvtool: stopped: 5,121 of 20,000 converted, 3
// unfinished, 14,876 not started" on standard error when the tally has a
// total (and standard error takes it without waiting), and ends the process
// by `signal`.
[[noreturn]] void StopRun(PendingOutputs *pending, int signal);

// Ends the process by `signal` as the shell expects it (141 for SIGPIPE),
// whatever this process did with the signal before.
[[noreturn]] void EndBySignal(int signal);

// Flushes standard output: 0 when all written to it so far went out, else
// the errno of the failure (EPIPE: its reader went away).
int StandardOutputError();

// A failed write to standard output (`error`, an errno) told: a reader that
// went away ends the process by SIGPIPE; another failure is one line
// ("trvtool: cannot write to standard output: No space left on device") and
// gives ExitFailed.
int EndForOutputError(int error);

// `exitCode` once standard output has taken everything; otherwise as
// EndForOutputError.
int FinishStandardOutput(int exitCode);
