/*
 * Turns an argument array into a stream of options and operands. The cursor from StartArguments
 * holds the position: NextArgument moves it past one argument, and past a first "--" as well.
 * TakeOptionValue may move it once more, so it has to run right after its option and before the
 * next NextArgument call.
 */
#include "tools/trvtool/command_line.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tools/trvtool/tool_messages.h"

ArgumentCursor StartArguments(int count, char **arguments) { return {count, arguments, 0, false}; }

Argument NextArgument(ArgumentCursor *cursor) {
  Argument argument = {ArgumentNone, "", "", "", false};
  if (cursor->next >= cursor->count) return argument;
  std::string text = cursor->arguments[cursor->next++];
  if (!cursor->optionsEnded && text == "--") {
    cursor->optionsEnded = true;
    return NextArgument(cursor);
  }
  if (cursor->optionsEnded || text.size() < 2 || text[0] != '-') {
    argument.kind = ArgumentOperand;
    argument.text = text;
    return argument;
  }
  argument.kind = ArgumentOption;
  argument.text = text;
  // -j4 splits at 2 into -j and 4, and --jobs=4 splits at 6 into --jobs and 4. A bare -j also gets
  // 2, its full length, and a bare --jobs gets npos; neither has a value. --jobs= has one, but it
  // is empty.
  size_t split = text[1] == '-' ? text.find('=') : 2;  // --name=value, or -xVALUE
  argument.name = text.substr(0, split);
  argument.hasAttachedValue = split != std::string::npos && split < text.size();
  if (argument.hasAttachedValue) argument.attachedValue = text.substr(text[1] == '-' ? split + 1 : split);
  return argument;
}

bool TakeOptionValue(ArgumentCursor *cursor, const Argument *option, std::string *value, std::string *problem) {
  if (option->hasAttachedValue) {
    *value = option->attachedValue;
    return true;
  }
  if (cursor->next >= cursor->count) {
    *problem = option->name + " needs a value";
    return false;
  }
  *value = cursor->arguments[cursor->next++];
  return true;
}

std::string RefuseAttachedValue(const Argument *option) {
  if (!option->hasAttachedValue) return std::string();
  return option->name[1] == '-' ? option->name + " takes no value" : "unknown option " + ShownName(option->text);
}

std::string ParseJobCount(const std::string &text, int *jobs) {
  char *end = nullptr;
  // strtol reports overflow through errno and never resets it, so an old error would spoil a good
  // number.
  errno = 0;
  long value = std::strtol(text.c_str(), &end, 10);
  bool whole = !text.empty() && end != nullptr && *end == '\0' && errno == 0;
  if (!whole || value < 1 || value > MaxJobs)
    return "-j needs a whole number from 1 to " + std::to_string(MaxJobs) + ", not " + ShownName(text);
  *jobs = static_cast<int>(value);
  return std::string();
}

bool AsksForHelp(int count, char **arguments) {
  for (int i = 0; i < count; ++i) {
    std::string argument = arguments[i];
    if (argument == "--") return false;
    if (argument == "--help" || argument == "-h") return true;
  }
  return false;
}

int DefaultJobCount() {
  cpu_set_t cores;
  // The affinity mask comes first: a process bound to 2 of 16 cores gets 2 jobs.
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) return CPU_COUNT(&cores);
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}
