// Reading a command's arguments the way people know from other tools:
// options before, between and after the files; "--" ends the options; "-"
// alone is a file (standard input or output); a value follows its option as
// the next argument, after "=" (--jobs=4) or, for a one-letter option,
// directly (-j4).
#pragma once

#include <string>

struct ArgumentCursor {
  int count;
  char **arguments;
  int next;
  bool optionsEnded;  // after "--"
};

enum ArgumentKind {
  ArgumentNone,     // no arguments left
  ArgumentOption,   // `name` is the option as written before any "=" or value
  ArgumentOperand,  // `text` is a file name
};

struct Argument {
  ArgumentKind kind;
  std::string name;
  std::string text;
  std::string attachedValue;  // what followed "=" or a one-letter option
  bool hasAttachedValue;
};

ArgumentCursor StartArguments(int count, char **arguments);
Argument NextArgument(ArgumentCursor *cursor);

// The value of `option`: attached, or the next argument. false with a reason
// when none is left.
bool TakeOptionValue(ArgumentCursor *cursor, const Argument *option, std::string *value, std::string *problem);

// Options that take no value refuse one: "--force=yes". Empty when fine.
std::string RefuseAttachedValue(const Argument *option);

// The -j/--jobs value: a whole number from 1 to MaxJobs. Empty when fine.
std::string ParseJobCount(const std::string &text, int *jobs);

// true when the arguments ask for the command's usage: --help or -h before
// any "--".
bool AsksForHelp(int count, char **arguments);

// One job per core this process may run on.
int DefaultJobCount();

enum : int { MaxJobs = 1024 };
