// trvtool's three commands; each takes the arguments after its name.
#pragma once

int RunInfo(int argc, char **argv);
int RunConvert(int argc, char **argv);
int RunEncode(int argc, char **argv);
