/*
 * Starts trvtool as a child process, collects how it ended and what it wrote, and builds or
 * compares the files such runs read and write. The launch helpers share one fork-and-exec routine,
 * except the terminal run, which forks onto a pseudo-terminal. A background run is a pid with two
 * in-memory files; waiting for it reaps the child, then reads and closes both. The PNG helpers go
 * through libpng, but raw PNGs are assembled by hand with zlib. Failed assertions in the void
 * helpers leave only that helper, so the calling test runs on.
 */
#include "tools/tests/tool_runs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/png_file.h"

namespace {

// Reads with pread from offset 0, because the child shares the file offset and its writes have
// moved it to the end; a plain read would find nothing. Closes the descriptor, so it can be used
// once.
std::string ReadDescriptor(int descriptor) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  for (off_t at = 0; (got = pread(descriptor, buffer, sizeof buffer, at)) > 0; at += got) text.append(buffer, got);
  close(descriptor);
  return text;
}

// The pointers borrow from `arguments`, which must stay alive and unchanged until execv; the null
// at the end is what execv stops at.
std::vector<char *> Argv(const std::vector<std::string> &arguments) {
  std::vector<char *> argv = {const_cast<char *>(TRVTOOL_PATH)};
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The argument vector is built before the fork, so the child needs no heap allocation of its own.
// A negative `out` or `err` leaves that stream closed in the child.
pid_t Start(const std::vector<std::string> &arguments, const std::string &input, int out, int err) {
  std::vector<char *> argv = Argv(arguments);
  pid_t child = fork();
  if (child == 0) {
    struct rlimit noCore = {0, 0};  // SIGQUIT's core dump is not what a test looks at
    setrlimit(RLIMIT_CORE, &noCore);
    // Started as from a shell's prompt, whatever the test itself was started
    // with (nohup, a script's background job, a runner with standard input
    // closed): no signal ignored or blocked, and the streams to hand over
    // kept clear of descriptors 0 to 2, which dup2 fills.
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // If the test runs with standard input closed, `out` may itself be descriptor 0, and the dup2
    // of the input would overwrite it; the copy is at 3 or above.
    if (out >= 0) out = fcntl(out, F_DUPFD, STDERR_FILENO + 1);
    if (err >= 0) err = fcntl(err, F_DUPFD, STDERR_FILENO + 1);
    // With 1 or 2 closed in the parent, this open may land there, so it is copied to 0 before
    // those two are closed or replaced.
    int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    dup2(in, STDIN_FILENO);
    if (out < 0) close(STDOUT_FILENO);
    if (err < 0) close(STDERR_FILENO);
    if (out >= 0) dup2(out, STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    execv(TRVTOOL_PATH, argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be written twice. 127 is also the shell's code for a command not found.
    _exit(127);
  }
  return child;
}

// Exit code 1 gives {1, 0}; an end by SIGTERM gives {-1, 15}.
ToolRun Ended(int status) {
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0, "", ""};
}

// Memory files grow as needed, so the child cannot block on a full pipe while nobody reads.
StartedTrvtool StartWithInput(const std::vector<std::string> &arguments, const std::string &input) {
  StartedTrvtool started = {0, memfd_create("out", 0), memfd_create("err", 0)};
  started.child = Start(arguments, input, started.out, started.err);
  return started;
}

}  // namespace

ToolRun RunTrvtool(const std::vector<std::string> &arguments, const std::string &input) {
  return WaitForTrvtool(StartWithInput(arguments, input));
}

StartedTrvtool StartTrvtool(const std::vector<std::string> &arguments) { return StartWithInput(arguments, ""); }

pid_t StartTrvtoolOn(const std::vector<std::string> &arguments, int out, int err) {
  return Start(arguments, "", out, err);
}

// waitpid reaps the child, so call this once per pid.
ToolRun WaitForExit(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return Ended(status);
}

// The wait comes first, so that the streams are read only when complete.
ToolRun WaitForTrvtool(StartedTrvtool started) {
  ToolRun run = WaitForExit(started.child);
  run.out = ReadDescriptor(started.out);
  run.err = ReadDescriptor(started.err);
  return run;
}

ToolRun RunTrvtoolOnTerminal(const std::vector<std::string> &arguments, int columns) {
  std::vector<char *> argv = Argv(arguments);
  struct winsize size = {};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  int terminal = -1;
  pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    execv(TRVTOOL_PATH, argv.data());
    _exit(127);
  }
  std::string text;
  char buffer[4096];
  // Drains the terminal before waiting, since a child facing a full terminal buffer would never
  // end. On Linux the read fails once the child's side is closed, which ends the loop.
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  close(terminal);
  ToolRun run = WaitForExit(child);
  run.out = text;
  run.err = text;
  return run;
}

std::string Sample(const std::string &name) { return std::string(SAMPLES_FOLDER) + "/" + name; }

// Replaces exactly the last four characters, so the old extension must be a dot and three letters:
// "card.trv" with ".png" gives "card.png".
std::string WithExtension(const std::string &path, const std::string &extension) {
  return path.substr(0, path.size() - 4) + extension;
}

// Without a slash, npos + 1 wraps to 0 and the whole path is returned.
std::string BaseName(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

// Failure shows only as `read` being false; the reason is dropped.
PngPicture ReadPng(const std::string &path) {
  PngPicture picture = {};
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return picture;
  PngReader reader;
  std::string reason;
  picture.read = OpenPngReader(&reader, file, &reason) && ReadPngRgb(&reader, &picture.image, nullptr, &reason);
  picture.hasPhysical = reader.hasPhysical;
  picture.xPerMetre = reader.xPerMetre;
  picture.yPerMetre = reader.yPerMetre;
  ClosePngReader(&reader);
  std::fclose(file);
  return picture;
}

PngPicture AsShown(const PngPicture &golden) {
  if (golden.image.height != 200) return golden;
  PngPicture shown = golden;
  size_t line = static_cast<size_t>(golden.image.width) * 3;
  shown.image.height = 400;
  shown.image.rgb.clear();
  for (size_t y = 0; y < 400; ++y) {
    const uint8_t *stored = &golden.image.rgb[y / 2 * line];
    shown.image.rgb.insert(shown.image.rgb.end(), stored, stored + line);
  }
  // Doubled lines make the pixels square, so the vertical density becomes the horizontal one.
  shown.yPerMetre = shown.xPerMetre;
  return shown;
}

void ExpectSamePicture(const PngPicture &actual, const PngPicture &golden) {
  ASSERT_TRUE(actual.read && golden.read);
  EXPECT_EQ(actual.image.width, golden.image.width);
  ASSERT_EQ(actual.image.height, golden.image.height);
  // Compared as one bool, so a mismatch does not print the pixel bytes.
  EXPECT_TRUE(actual.image.rgb == golden.image.rgb) << "pixels differ";
  EXPECT_TRUE(actual.hasPhysical);
  EXPECT_EQ(actual.xPerMetre, golden.xPerMetre);
  EXPECT_EQ(actual.yPerMetre, golden.yPerMetre);
}

void WriteText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteRgb(const std::string &path, const RgbImage &image, const std::vector<uint8_t> *alpha) {
  FILE *file = std::fopen(path.c_str(), "wb");
  std::string reason;
  ASSERT_TRUE(file != nullptr && WriteRgbPng(file, &image, alpha, &reason)) << reason;
  std::fclose(file);
}

namespace {

// Most significant byte first: 640 becomes 00 00 02 80.
std::string BigEndian32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// The length counts the data alone, while the CRC covers type and data.
std::string Chunk(const std::string &type, const std::string &data) {
  std::string typed = type + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef *>(typed.data()), static_cast<uInt>(typed.size()));
  return BigEndian32(static_cast<uint32_t>(data.size())) + typed + BigEndian32(static_cast<uint32_t>(crc));
}

}  // namespace

void WriteRawPng(const std::string &path, const RawPng &png) {
  // IHDR's 13 bytes: two sizes of four, depth, colour type, then zeros for compression, filter
  // method and no interlacing.
  std::string header = BigEndian32(png.width) + BigEndian32(png.height) + static_cast<char>(png.bitDepth) +
                       static_cast<char>(png.colourType) + std::string(3, '\0');
  std::string scanlines;
  for (const std::string &row : png.rows) scanlines += '\0' + row;
  scanlines += png.afterImage;
  // The worst-case size; compress lowers it to the real one, to which the buffer is then cut.
  uLongf packedSize = compressBound(static_cast<uLong>(scanlines.size()));
  std::string packed(packedSize, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef *>(&packed[0]), &packedSize,
                     reinterpret_cast<const Bytef *>(scanlines.data()), static_cast<uLong>(scanlines.size())),
            Z_OK);
  packed.resize(packedSize);
  std::string file = "\x89PNG\r\n\x1A\n" + Chunk("IHDR", header);
  if (!png.palette.empty()) file += Chunk("PLTE", png.palette);
  WriteText(path, file + Chunk("IDAT", packed) + Chunk("IEND", ""));
}

std::vector<std::string> FolderContents(const std::string &folder, const std::string &prefix) {
  std::vector<std::string> names;
  DIR *listing = opendir(folder.c_str());
  while (dirent *entry = listing ? readdir(listing) : nullptr) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    // lstat does not follow links, so a linked folder is listed but not entered.
    lstat((folder + "/" + name).c_str(), &info);
    names.push_back(prefix + name);
    if (S_ISDIR(info.st_mode)) {
      std::vector<std::string> inner = FolderContents(folder + "/" + name, prefix + name + "/");
      names.insert(names.end(), inner.begin(), inner.end());
    }
  }
  if (listing) closedir(listing);
  // The outermost call sorts the whole list again, so the result does not depend on readdir's
  // order.
  std::sort(names.begin(), names.end());
  return names;
}

// A quote inside closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string &word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command's exit status is dropped, so a command that needs it checked must print it.
std::string Shell(const std::string &command) {
  std::string text;
  FILE *pipe = popen(command.c_str(), "r");
  char buffer[4096];
  for (size_t got; pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  if (pipe != nullptr) pclose(pipe);
  return text;
}
