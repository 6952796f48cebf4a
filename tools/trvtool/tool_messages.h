// What trvtool tells its user: one line per failed file, and the exit codes.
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

// "trvtool: NAME: REASON" on standard error, the progress bar (may be null)
// wiped first.
void ReportFileError(ProgressBar *bar, const std::string &name, const std::string &reason);

// "WHAT (status N: short reason)"; for a read error WHAT also says why the
// system could not open the file.
std::string StatusMessage(const std::string &what, int32_t status, const std::string &path);

// "trvtool: MESSAGE" and the usage of `command`; returns ExitUsage.
int UsageError(const char *command, const std::string &message);
void PrintUsage(FILE *stream);
