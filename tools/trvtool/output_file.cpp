#include "tools/trvtool/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string FolderOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Puts the finished file in place; without `force` only where nothing is.
bool MoveIntoPlace(const std::string &temporary, const std::string &path, bool force) {
  if (force) return std::rename(temporary.c_str(), path.c_str()) == 0;
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link fails the same way.
  if (link(temporary.c_str(), path.c_str()) != 0) return false;
  unlink(temporary.c_str());
  return true;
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

// A new hidden file beside `path`, registered before anyone could interrupt
// between its creation and its registration.
int CreateTemporary(PendingOutputs *pending, const std::string &path, std::string *temporary) {
  *temporary = FolderOf(path) + "/." + BaseNameOf(path) + ".XXXXXX";
  std::lock_guard<std::mutex> hold(pending->lock);
  int descriptor = mkostemp(temporary->data(), O_CLOEXEC);
  if (descriptor >= 0) pending->temporaries.insert(*temporary);
  return descriptor;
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

std::string CheckOutputPath(const std::string &path, const FileIdentities *inputs, bool force) {
  struct stat output;
  if (stat(path.c_str(), &output) != 0) return std::string();
  if (inputs->count({output.st_dev, output.st_ino}) != 0) return "output " + path + " is an input file";
  if (S_ISDIR(output.st_mode)) return "output " + path + " is a directory";
  // Even --force replaces only a file: renaming over a device or a FIFO would
  // put a file where the system keeps them (as root, /dev/null itself).
  if (!S_ISREG(output.st_mode)) return "output " + path + " is not a regular file";
  if (!force) return "output " + path + " exists (use --force to replace it)";
  return std::string();
}

bool WriteOutputFile(PendingOutputs *pending, const std::string &path, bool force, const std::vector<uint8_t> &bytes,
                     std::string *reason) {
  std::string temporary;
  int descriptor = CreateTemporary(pending, path, &temporary);
  if (descriptor < 0) {
    *reason = "cannot create a file in " + FolderOf(path) + ": " + std::strerror(errno);
    return false;
  }
  fchmod(descriptor, pending->newFileMode);
  bool written = WriteAll(descriptor, bytes);
  if (!written) *reason = "cannot write " + path + ": " + std::strerror(errno);
  if (close(descriptor) != 0 && written) {
    *reason = "cannot write " + path + ": " + std::strerror(errno);
    written = false;
  }
  std::lock_guard<std::mutex> hold(pending->lock);
  if (written && !MoveIntoPlace(temporary, path, force)) {
    *reason = errno == EEXIST ? "output " + path + " exists (use --force to replace it)"
                              : "cannot write " + path + ": " + std::strerror(errno);
    written = false;
  }
  if (!written) unlink(temporary.c_str());
  pending->temporaries.erase(temporary);
  return written;
}

bool WriteStandardOutput(const std::vector<uint8_t> &bytes, std::string *reason) {
  if (WriteAll(STDOUT_FILENO, bytes)) return true;
  *reason = std::string("cannot write to standard output: ") + std::strerror(errno);
  return false;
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
  return (base == "." && folder.empty() ? std::string() : base + "/") + name + extension;
}
