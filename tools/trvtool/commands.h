// trvtool's three commands; each takes the arguments after its name and the
// record of the files it is writing (for a clean end when interrupted).
#pragma once

#include "tools/trvtool/interruption.h"

int RunInfo(int argc, char **argv);
int RunConvert(int argc, char **argv, PendingOutputs *pending);
int RunEncode(int argc, char **argv, PendingOutputs *pending);

