#include "tools/trvtool/interruption.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "tools/trvtool/progress_bar.h"
#include "tools/trvtool/tool_messages.h"

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

// A signal ignored when we started (nohup, a shell's background job) stays
// ignored; a blocked signal would otherwise still reach sigwait.
sigset_t WatchedSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : EndingSignals) {
    struct sigaction action = {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) sigaddset(&signals, signal);
  }
  return signals;
}

// The mask can only be read by setting another, so it is 0 for a moment and then put back. A mask
// of 022 gives 0644.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// How long a stop waits for the stream lock, and then for standard error to
// take the summary: enough for a terminal or a reader that is merely slow,
// short beside the second in which a stop must be done.
constexpr std::chrono::milliseconds StreamPatience{150};

// `text` written straight to the descriptor (no stdio: another thread may be
// stuck inside stdio's lock of standard error) once it takes a write without
// blocking; otherwise dropped.
void WriteIfTaken(int descriptor, const std::string &text) {
  struct pollfd ready = {descriptor, POLLOUT, 0};
  if (poll(&ready, 1, static_cast<int>(StreamPatience.count())) != 1 || (ready.revents & POLLOUT) == 0) return;
  ssize_t ignored = write(descriptor, text.data(), text.size());  // a pipe takes up to PIPE_BUF bytes whole
  (void)ignored;
}

void Watch(PendingOutputs *pending, sigset_t signals) {
  int signal = 0;
  while (sigwait(&signals, &signal) != 0) {
  }
  StopRun(pending, signal);
}

}  // namespace

PendingOutputs *WatchForInterruption() {
  sigset_t signals = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  auto *pending = new PendingOutputs;
  pending->newFileMode = NewFileMode();
  pending->temporaryLetters.seed(std::random_device{}());
  if (!sigisemptyset(&signals)) std::thread(Watch, pending, signals).detach();
  return pending;
}

void StopRun(PendingOutputs *pending, int signal) {
  pending->stopping = true;
  pending->lock.lock();  // never released: the process ends here
  for (const std::string &path : pending->temporaries) unlink(path.c_str());
  // Held for good when had: nothing is drawn after the summary. A stream
  // stuck in another thread's write keeps it; the summary then goes straight
  // to the descriptor, if standard error takes it.
  bool streamHeld = pending->streamLock.try_lock_for(StreamPatience);
  std::string text;
  if (streamHeld && pending->bar != nullptr) text = WipedProgressBar(pending->bar);
  const RunTally *tally = &pending->tally;
  if (tally->total > 0) text += "trvtool: " + StoppedSummary(tally) + "\n";
  if (!text.empty()) WriteIfTaken(STDERR_FILENO, text);
  EndBySignal(signal);
}

void EndBySignal(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // only if the signal was ignored after all
}

// Called right after the writes it checks, so that errno is still that of a
// failed one when the flush has nothing left to fail on.
int StandardOutputError() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  return errno != 0 ? errno : EIO;
}

int EndForOutputError(int error) {
  if (error == EPIPE) EndBySignal(SIGPIPE);
  std::fprintf(stderr, "trvtool: cannot write to standard output: %s\n", std::strerror(error));
  return ExitFailed;
}

int FinishStandardOutput(int exitCode) {
  int error = StandardOutputError();
  return error == 0 ? exitCode : EndForOutputError(error);
}
