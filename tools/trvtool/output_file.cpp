#include "tools/trvtool/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "tools/trvtool/tool_messages.h"

namespace {

// What ends every temporary's name, so that one left behind is found by it;
// the six letters make it unique. Only SIGKILL or a crash can leave one: where
// the file system has no unnamed files, or in the instant that --force names
// a finished output before it takes the old one's place.
constexpr char TemporaryEnding[] = ".trvtool-XXXXXX";
constexpr size_t TemporaryEndingLength = sizeof TemporaryEnding - 1;
constexpr int LinkAttempts = 100;

// File systems that count a name's length in characters (vfat, exFAT, NTFS:
// 255 UTF-16 units) answer pathconf in bytes of the longest encoding (vfat:
// 1,530), so a name must fit both counts.
constexpr size_t LongestNameCharacters = 255;

std::string FolderOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside `path` for its temporary: ".NAME.trvtool-XXXXXX", with
// NAME cut (at a character's start) where the whole would be longer than the
// folder's names may be, in bytes or in characters, so that every name that
// fits can be written.
std::string TemporaryPattern(const std::string &path) {
  std::string folder = FolderOf(path);
  long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
  size_t longestBytes = longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
  size_t overhead = 1 + TemporaryEndingLength;  // the dot in front, the ending
  size_t byteRoom = longestBytes > overhead ? longestBytes - overhead : 0;
  size_t unitRoom = LongestNameCharacters - overhead;
  std::string name = BaseNameOf(path);
  size_t kept = 0, units = 0;
  while (kept < name.size()) {
    size_t next = kept + 1;
    while (next < name.size() && (static_cast<uint8_t>(name[next]) & 0xC0) == 0x80) ++next;
    size_t characterUnits = static_cast<uint8_t>(name[kept]) >= 0xF0 ? 2 : 1;  // beyond U+FFFF: a surrogate pair
    if (next > byteRoom || units + characterUnits > unitRoom) break;
    units += characterUnits;
    kept = next;
  }
  name.resize(kept);
  return folder + "/." + name + TemporaryEnding;
}

std::string CannotWrite(const std::string &path) {
  return "cannot write " + ShownName(path) + ": " + std::strerror(errno);
}

bool WriteAll(int descriptor, const std::vector<uint8_t> &bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t wrote = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Writes and closes; false with errno set when either fails.
bool WriteAndClose(int descriptor, mode_t mode, const std::vector<uint8_t> &bytes) {
  fchmod(descriptor, mode);
  bool written = WriteAll(descriptor, bytes);
  int saved = errno;
  if (close(descriptor) != 0 && written) return false;
  errno = saved;
  return written;
}

// Puts the finished named file in place; without `force` only where nothing is.
bool MoveIntoPlace(const std::string &temporary, const std::string &path, bool force) {
  if (force) return std::rename(temporary.c_str(), path.c_str()) == 0;
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link fails the same way.
  if (link(temporary.c_str(), path.c_str()) != 0) return false;
  unlink(temporary.c_str());
  return true;
}

// Gives the unnamed file a name, only where nothing is. Through /proc, as
// any user may; without /proc, as the file's own descriptor (which needs a
// privilege).
bool LinkUnnamed(int descriptor, const std::string &path) {
  std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  return linkat(descriptor, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// For --force: the unnamed file linked under a fresh hidden name, then
// renamed over `path`; the hidden name lives only between the two calls,
// with the run's lock held.
bool ReplaceWithUnnamed(PendingOutputs *pending, int descriptor, const std::string &path) {
  std::string pattern = TemporaryPattern(path);
  for (int attempt = 0; attempt < LinkAttempts; ++attempt) {
    std::string name = pattern;
    for (size_t at = name.size() - 6; at < name.size(); ++at) name[at] = static_cast<char>('a' + pending->temporaryLetters() % 26);
    if (!LinkUnnamed(descriptor, name)) {
      if (errno == EEXIST) continue;
      return false;
    }
    pending->temporaries.insert(name);
    bool moved = std::rename(name.c_str(), path.c_str()) == 0;
    int saved = errno;
    if (!moved) unlink(name.c_str());
    pending->temporaries.erase(name);
    errno = saved;
    return moved;
  }
  return false;
}

enum PlacedOutcome { Placed, PlaceTaken, PlaceFailed, PlaceUnsupported };

// The bytes written into an unnamed file of the target folder and linked in
// place: PlaceUnsupported where no unnamed file can be made there or linked
// (a file system without them, no /proc), and then nothing is written yet.
PlacedOutcome PlaceThroughUnnamed(PendingOutputs *pending, const std::string &path, bool force,
                                  const std::vector<uint8_t> &bytes) {
  int descriptor = open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (descriptor < 0) return PlaceUnsupported;  // the named way tells what is wrong with the folder, if anything
  fchmod(descriptor, pending->newFileMode);
  if (!WriteAll(descriptor, bytes)) {
    int saved = errno;
    close(descriptor);
    errno = saved;
    return PlaceFailed;
  }
  std::lock_guard<std::mutex> hold(pending->lock);
  bool linked = force ? ReplaceWithUnnamed(pending, descriptor, path) : LinkUnnamed(descriptor, path);
  int saved = errno;
  if (linked) ++pending->tally.converted;
  close(descriptor);
  errno = saved;
  if (linked) return Placed;
  if (errno == EEXIST) return PlaceTaken;
  return errno == EPERM || errno == ENOENT || errno == EOPNOTSUPP ? PlaceUnsupported : PlaceFailed;
}

// A new hidden file beside `path`, registered before anyone could interrupt
// between its creation and its registration.
int CreateNamedTemporary(PendingOutputs *pending, const std::string &path, std::string *temporary) {
  *temporary = TemporaryPattern(path);
  std::lock_guard<std::mutex> hold(pending->lock);
  int descriptor = mkostemp(temporary->data(), O_CLOEXEC);
  if (descriptor >= 0) pending->temporaries.insert(*temporary);
  return descriptor;
}

PlacedOutcome PlaceThroughNamed(PendingOutputs *pending, const std::string &path, bool force,
                                const std::vector<uint8_t> &bytes) {
  std::string temporary;
  int descriptor = CreateNamedTemporary(pending, path, &temporary);
  if (descriptor < 0) return PlaceFailed;
  bool written = WriteAndClose(descriptor, pending->newFileMode, bytes);
  std::lock_guard<std::mutex> hold(pending->lock);
  bool placed = written && MoveIntoPlace(temporary, path, force);
  int saved = errno;
  if (placed) ++pending->tally.converted;
  if (!placed) unlink(temporary.c_str());
  pending->temporaries.erase(temporary);
  errno = saved;
  return placed ? Placed : errno == EEXIST && written ? PlaceTaken : PlaceFailed;
}

}  // namespace

FileIdentities IdentifyFiles(const std::vector<std::string> &paths) {
  FileIdentities identities;
  for (const std::string &path : paths) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) identities.insert({info.st_dev, info.st_ino});
  }
  return identities;
}

std::string OutputExistsReason(const std::string &path, const char *options) {
  return "output " + ShownName(path) + " exists (use " + options + ")";
}

OutputState CheckOutputPath(const std::string &path, const FileIdentities *inputs, std::string *reason) {
  struct stat output;
  if (stat(path.c_str(), &output) != 0) return OutputFree;
  std::string shown = ShownName(path);
  if (inputs->count({output.st_dev, output.st_ino}) != 0)
    *reason = "output " + shown + " is an input file";
  else if (S_ISDIR(output.st_mode))
    *reason = "output " + shown + " is a directory";
  // Even --force replaces only a file: renaming over a device or a FIFO would
  // put a file where the system keeps them (as root, /dev/null itself).
  else if (!S_ISREG(output.st_mode))
    *reason = "output " + shown + " is not a regular file";
  else
    return OutputTaken;
  return OutputRefused;
}

WriteOutcome WriteOutputFile(PendingOutputs *pending, const std::string &path, bool force,
                             const std::vector<uint8_t> &bytes, std::string *reason) {
  PlacedOutcome outcome = PlaceThroughUnnamed(pending, path, force, bytes);
  if (outcome == PlaceUnsupported) outcome = PlaceThroughNamed(pending, path, force, bytes);
  if (outcome == Placed) return WriteDone;
  if (outcome == PlaceTaken) return WriteFoundTaken;
  bool folderProblem = errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS;
  *reason = folderProblem ? "cannot create a file in " + ShownName(FolderOf(path)) + ": " + std::strerror(errno)
                          : CannotWrite(path);
  return WriteFailed;
}

int WriteStandardOutput(const std::vector<uint8_t> &bytes, std::string *reason) {
  if (WriteAll(STDOUT_FILENO, bytes)) return 0;
  int error = errno != 0 ? errno : EIO;
  *reason = std::string("cannot write to standard output: ") + std::strerror(error);
  return error;
}

std::string CheckStandardOutput(const char *what) {
  if (isatty(STDOUT_FILENO) != 1) return std::string();
  return std::string("standard output is a terminal; redirect it to write ") + what + " there";
}

std::string DefaultOutputPath(const std::string &input, const std::string &folder, const std::string &extension) {
  std::string name = BaseNameOf(input);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  std::string base = folder.empty() ? FolderOf(input) : folder;
  if (base == "." && folder.empty()) return name + extension;
  return base + (base.back() == '/' ? "" : "/") + name + extension;
}
