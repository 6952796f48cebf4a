// Ending a run on SIGINT, SIGTERM or SIGHUP without leaving a temporary file:
// the signals are taken by one watcher thread (never by a handler that could
// interrupt a half-made file), which removes every temporary file still
// registered and then ends the process by the same signal, so the shell sees
// 130, 143 or 129.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <set>
#include <string>

// The temporary files being written at the moment. While the watcher cleans
// up it holds `lock` for good, so no file is created or renamed after it.
struct PendingOutputs {
  std::mutex lock;
  std::set<std::string> temporaries;
  mode_t newFileMode;  // what a new file gets under the umask, read once before threads start
};

// Blocks the three signals in the calling thread, and so in every thread it
// starts later, and starts the watcher. Call it before any other thread
// starts. The record lives as long as the process.
PendingOutputs *WatchForInterruption();
