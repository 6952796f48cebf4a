// trvtool: inspects, converts and encodes Derez(4bit) pictures through the
// library face (trv.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "trv/trv.h"
#include "tools/trvtool/command_line.h"
#include "tools/trvtool/commands.h"
#include "tools/trvtool/tool_messages.h"

namespace {

bool Is(const char *argument, const char *name) { return std::strcmp(argument, name) == 0; }

// "trvtool help [COMMAND]"
int RunHelp(int argc, char **argv) {
  if (argc > 1) return UsageError(nullptr, "help takes one command at most");
  // A null command asks for the general usage, which a bare "help" and "help help" both get; "help
  // convert" passes "convert" on.
  const char *command = argc == 1 && !Is(argv[0], "help") ? argv[0] : nullptr;
  if (!PrintUsage(stdout, command)) return UsageError(nullptr, "unknown command " + ShownName(command));
  return ExitOk;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return UsageError(nullptr, "no command given");
  const char *command = argv[1];
  int commandArgc = argc - 2;
  char **commandArgv = argv + 2;
  if (Is(command, "--version")) {
    std::printf("trvtool %s\n", trv_version());
    return ExitOk;
  }
  if (Is(command, "--help") || Is(command, "-h")) return RunHelp(0, nullptr);
  if (Is(command, "help")) return RunHelp(commandArgc, commandArgv);
  // Settled before the help request below, so that an unknown command is reported even when --help
  // follows it; this also leaves encode as the one case for the last line.
  bool known = Is(command, "info") || Is(command, "convert") || Is(command, "encode");
  if (!known) return UsageError(nullptr, "unknown command " + ShownName(command));
  // From argv + 1 the command's own name is the first argument, so "convert --help" prints what
  // "help convert" does.
  if (AsksForHelp(commandArgc, commandArgv)) return RunHelp(1, argv + 1);
  if (Is(command, "info")) return RunInfo(commandArgc, commandArgv);
  // info has returned by now; the two commands left both take the pending outputs.
  PendingOutputs *pending = WatchForInterruption();
  if (Is(command, "convert")) return RunConvert(commandArgc, commandArgv, pending);
  return RunEncode(commandArgc, commandArgv, pending);
}
