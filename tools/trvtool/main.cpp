// trvtool: inspects, converts and encodes Derez(4bit) pictures, through the
// plug-in's own entry points in libiftrv.so.
#include <cstring>

#include "tools/trvtool/commands.h"
#include "tools/trvtool/tool_messages.h"

int main(int argc, char **argv) {
  if (argc < 2) return UsageError(nullptr, "no command given");
  const char *command = argv[1];
  if (std::strcmp(command, "info") == 0) return RunInfo(argc - 2, argv + 2);
  if (std::strcmp(command, "convert") == 0) return RunConvert(argc - 2, argv + 2);
  if (std::strcmp(command, "encode") == 0) return RunEncode(argc - 2, argv + 2);
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
    PrintUsage(stdout);
    return ExitOk;
  }
  return UsageError(nullptr, std::string("unknown command ") + command);
}
