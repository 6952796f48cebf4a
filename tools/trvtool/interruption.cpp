/*
 * Turns a signal into an orderly end of the run. The ending signals are blocked first, so that a
 * detached thread can collect one with sigwait and clean up as ordinary code, free to lock and
 * print. Other threads can take the same way out through StopRun: its lock lets the first caller
 * through and holds later ones until the process is gone.
 */
#include "tools/trvtool/interruption.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

// The signal is blocked, or ignored in the case of SIGPIPE, so raising it does nothing until the
// default action is back and this thread lets it through.
[[noreturn]] void EndBySignal(int signal) {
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
  // With every signal ignored from the start, sigwait would have nothing to wait for.
  if (!sigisemptyset(&signals)) std::thread(Watch, pending, signals).detach();
  return pending;
}

void StopRun(PendingOutputs *pending, int signal) {
  pending->lock.lock();  // never released: the process ends here
  for (const std::string &path : pending->temporaries) unlink(path.c_str());
  if (pending->bar != nullptr) ClearProgressBar(pending->bar);
  const RunTally *tally = &pending->tally;
  if (tally->total > 0) std::fprintf(stderr, "trvtool: %s\n", StoppedSummary(tally).c_str());
  EndBySignal(signal);
}

bool StandardStreamsBroken() {
  std::fflush(stdout);
  return std::ferror(stdout) != 0 || std::ferror(stderr) != 0;
}
