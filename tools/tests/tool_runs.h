// trvtool run as its user runs it, and what tests need to look at the result.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/digital_colours.h"

struct ToolRun {
  int exitCode;      // -1 when ended by a signal
  int signal;        // the signal that ended it, or 0
  std::string out;
  std::string err;
};

// Runs trvtool with `arguments`; standard input from `input` (/dev/null when
// empty).
ToolRun RunTrvtool(const std::vector<std::string> &arguments, const std::string &input = "");

// trvtool in the background, its standard output and error kept for the end.
struct StartedTrvtool {
  pid_t child;
  int out;
  int err;
};

StartedTrvtool StartTrvtool(const std::vector<std::string> &arguments);
// trvtool with its standard output and error on the descriptors given (-1:
// closed); `out` and `err` of the result are -1, nothing is kept.
pid_t StartTrvtoolOn(const std::vector<std::string> &arguments, int out, int err);
// How a started trvtool ended, the streams left empty.
ToolRun WaitForExit(pid_t child);
ToolRun WaitForTrvtool(StartedTrvtool started);

// Runs trvtool on a terminal of its own `columns` wide; everything it writes,
// both streams together, in `out`.
ToolRun RunTrvtoolOnTerminal(const std::vector<std::string> &arguments, int columns);

std::string Sample(const std::string &name);
std::string WithExtension(const std::string &path, const std::string &extension);
std::string BaseName(const std::string &path);

struct PngPicture {
  bool read;
  RgbImage image;
  bool hasPhysical;
  uint32_t xPerMetre;
  uint32_t yPerMetre;
};

PngPicture ReadPng(const std::string &path);
// A golden rendering as trvtool convert writes it by default: a 200-line
// picture with each line twice, square pixels.
PngPicture AsShown(const PngPicture &golden);
void ExpectSamePicture(const PngPicture &actual, const PngPicture &golden);

void WriteText(const std::string &path, const std::string &text);

// A PNG put together chunk by chunk, so that tests can make files libpng's
// writer would refuse: each row's bytes without the filter byte (filter 0 is
// put in front), the palette as RGB triples, `afterImage` appended to the
// compressed rows inside the one zlib stream of the one IDAT.
struct RawPng {
  uint32_t width;
  uint32_t height;
  uint8_t bitDepth;
  uint8_t colourType;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  std::string palette;
  std::vector<std::string> rows;
  std::string afterImage = "";
};

void WriteRawPng(const std::string &path, const RawPng &png);
std::string ReadText(const std::string &path);
void WriteRgb(const std::string &path, const RgbImage &image, const std::vector<uint8_t> *alpha = nullptr);

// Every name under `folder`, sub-folders as "sub/name", sorted; temporary
// files start with a dot, so a leftover one shows.
std::vector<std::string> FolderContents(const std::string &folder, const std::string &prefix = "");

// `word` as one word of a shell command line, whatever it holds (spaces of
// the checkout's or the temporary folder's path among them).
std::string ShellQuoted(const std::string &word);
// What `command`, run by /bin/sh, writes to standard output.
std::string Shell(const std::string &command);
