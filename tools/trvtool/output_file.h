// Output files that never replace an input, replace nothing else without
// --force, and never leave a partial file behind, even when the run is
// interrupted or killed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/trvtool/interruption.h"

// The files of a run's inputs, by device and inode, gathered once.
typedef std::set<std::pair<dev_t, ino_t>> FileIdentities;

FileIdentities IdentifyFiles(const std::vector<std::string> &paths);

enum OutputState {
  OutputFree,     // nothing is there
  OutputTaken,    // a regular file that is no input: replaced only with --force
  OutputRefused,  // an input, a directory, a device: never written
};

// What is at `path` now; `reason` says why it is refused.
OutputState CheckOutputPath(const std::string &path, const FileIdentities *inputs, std::string *reason);

// "output NAME exists (use OPTIONS)": why an existing output stops a file.
std::string OutputExistsReason(const std::string &path, const char *options);

enum WriteOutcome {
  WriteDone,
  WriteFoundTaken,  // without --force: a file appeared at the output's name meanwhile
  WriteFailed,
};

// Writes `bytes` to `path`, and only once they are all written does the name
// appear: through an unnamed file of the target folder (O_TMPFILE) linked to
// its name, so that even a killed process leaves nothing, or where the file
// system has no such files through a hidden temporary that is renamed. Without
// `force` an existing `path` is never replaced, even one that appeared
// meanwhile. `reason` says why it failed; no file is left then. A
// written file is counted in the run's tally at the moment it appears.
WriteOutcome WriteOutputFile(PendingOutputs *pending, const std::string &path, bool force,
                             const std::vector<uint8_t> &bytes, std::string *reason);

// Writes `bytes` to standard output: 0, or the errno of the failure with a
// reason (EPIPE: the reader went away).
int WriteStandardOutput(const std::vector<uint8_t> &bytes, std::string *reason);

// A reason to refuse "-o -" (binary data onto a terminal), or empty.
std::string CheckStandardOutput(const char *what);

// `input` with its extension (if any) replaced by `extension`, in `folder`
// when that is not empty.
std::string DefaultOutputPath(const std::string &input, const std::string &folder, const std::string &extension);
