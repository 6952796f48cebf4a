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

// What a reader sees for an input's name: "-" is "standard input".
std::string InputName(const std::string &path);

// "trvtool: NAME: REASON" on standard error for the input `path`, the progress
// bar (may be null) wiped first.
void ReportFileError(ProgressBar *bar, const std::string &path, const std::string &reason);

// The full usage of `command` ("info", "convert", "encode"), or of trvtool as
// a whole for null; false for an unknown command.
bool PrintUsage(FILE *stream, const char *command);

// "trvtool COMMAND: MESSAGE", the command's usage lines and where to read
// more, on standard error; returns ExitUsage.
int UsageError(const char *command, const std::string &message);

// `value` with a comma between each three digits: 9,688.
std::string WithThousands(uint64_t value);
