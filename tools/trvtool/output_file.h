// Output files that never replace an input, replace nothing else without
// --force, and never leave a partial file behind, even when the run is
// interrupted.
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

// Empty when `path` may be written; otherwise why not.
std::string CheckOutputPath(const std::string &path, const FileIdentities *inputs, bool force);

// Writes `bytes` into a temporary file in the target folder and renames it
// to `path` once complete; without `force` an existing `path` is never
// replaced, even one that appeared meanwhile. false with a reason, and no
// file left, when anything fails.
bool WriteOutputFile(PendingOutputs *pending, const std::string &path, bool force, const std::vector<uint8_t> &bytes,
                     std::string *reason);

// Writes `bytes` to standard output; false with a reason when it fails.
bool WriteStandardOutput(const std::vector<uint8_t> &bytes, std::string *reason);

// A reason to refuse "-o -" (binary data onto a terminal), or empty.
std::string CheckStandardOutput(const char *what);

// `input` with its extension (if any) replaced by `extension`, in `folder`
// when that is not empty.
std::string DefaultOutputPath(const std::string &input, const std::string &folder, const std::string &extension);
