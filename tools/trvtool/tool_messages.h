// What trvtool tells its user: one line per failed file, the usage of each
// command, and the exit codes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum : int {
  ExitOk = 0,
  ExitFailed = 1,  // at least one file failed; the others were done
  ExitUsage = 2,   // the command line was wrong; nothing was done
};

struct ProgressBar;
struct RunTally;

// A file name (or any text the user gave) as a terminal may show it: as it
// is, unless it holds control characters or bytes that are not UTF-8; then
// quoted as ls quotes it, for a shell to read back: 'red'$'\033''[0m.trv'.
std::string ShownName(const std::string &path);

// What a reader sees for an input's name: "-" is "standard input".
std::string InputName(const std::string &path);

// "trvtool: NAME: REASON" on standard error for the input `path`, the progress
// bar (may be null) wiped first. 0, or the errno of a write that failed
// (EPIPE: the reader went away).
int ReportFileError(ProgressBar *bar, const std::string &path, const std::string &reason);

// The full usage of `command` ("info", "convert", "encode"), or of trvtool as
// a whole for null; false for an unknown command.
bool PrintUsage(FILE *stream, const char *command);

// "trvtool COMMAND: MESSAGE", the command's usage lines and where to read
// more, on standard error; returns ExitUsage.
int UsageError(const char *command, const std::string &message);

// `value` with a comma between each three digits: 9,688.
std::string WithThousands(uint64_t value);

// "1 byte", "9,688 bytes": `value` with its unit, singular or plural.
std::string CountOf(uint64_t value, const char *singular, const char *plural);

// "converted 14,879 of 20,000 files to PNG, 5,121 skipped (their outputs
// exist), 2 failed": the end of a run.
std::string FinishedSummary(const RunTally *tally, const char *format);

// "stopped: 5,121 of 20,000 converted, 3 unfinished, 14,876 not started": a
// run ended early. "unfinished": begun, and nothing written for them.
std::string StoppedSummary(const RunTally *tally);
