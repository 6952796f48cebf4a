// trvtool: inspects, converts and encodes Derez(4bit) pictures through the
// library face (trv.h).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "trv/trv.h"
#include "tools/trvtool/command_line.h"
#include "tools/trvtool/commands.h"
#include "tools/trvtool/tool_messages.h"

namespace {

bool Is(const char *argument, const char *name) { return std::strcmp(argument, name) == 0; }

// A standard stream closed by the caller (>&-) is held by /dev/null opened
// the wrong way round, so that its use still fails (EBADF) and no file this
// run opens takes its number: a report written to "standard output" must
// never land in an output picture.
// Taken in order, each open gets the lowest free number: the closed one.
void HoldClosedStandardDescriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
    if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF)
      open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
}

// "trvtool help [COMMAND]"
int RunHelp(int argc, char **argv) {
  if (argc > 1) return UsageError(nullptr, "help takes one command at most");
  const char *command = argc == 1 && !Is(argv[0], "help") ? argv[0] : nullptr;
  if (!PrintUsage(stdout, command)) return UsageError(nullptr, "unknown command " + ShownName(command));
  return FinishStandardOutput(ExitOk);
}

}  // namespace

int main(int argc, char **argv) {
  HoldClosedStandardDescriptors();
  if (argc < 2) return UsageError(nullptr, "no command given");
  const char *command = argv[1];
  int commandArgc = argc - 2;
  char **commandArgv = argv + 2;
  if (Is(command, "--version")) {
    std::printf("trvtool %s\n", trv_version());
    return FinishStandardOutput(ExitOk);
  }
  if (Is(command, "--help") || Is(command, "-h")) return RunHelp(0, nullptr);
  if (Is(command, "help")) return RunHelp(commandArgc, commandArgv);
  bool known = Is(command, "info") || Is(command, "convert") || Is(command, "encode");
  if (!known) return UsageError(nullptr, "unknown command " + ShownName(command));
  if (AsksForHelp(commandArgc, commandArgv)) return RunHelp(1, argv + 1);
  if (Is(command, "info")) return RunInfo(commandArgc, commandArgv);
  PendingOutputs *pending = WatchForInterruption();
  if (Is(command, "convert")) return RunConvert(commandArgc, commandArgv, pending);
  return RunEncode(commandArgc, commandArgv, pending);
}
