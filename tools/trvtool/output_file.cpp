#include "tools/trvtool/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool SameFile(const struct stat *a, const struct stat *b) { return a->st_dev == b->st_dev && a->st_ino == b->st_ino; }

// The mode a newly created file would get, since mkstemp makes it private.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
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

}  // namespace

std::string CheckOutputPath(const std::string &path, const std::vector<std::string> &inputs, bool force) {
  struct stat output;
  if (stat(path.c_str(), &output) != 0) return std::string();
  for (const std::string &input : inputs) {
    struct stat in;
    if (stat(input.c_str(), &in) == 0 && SameFile(&in, &output)) return "output " + path + " is an input file";
  }
  if (S_ISDIR(output.st_mode)) return "output " + path + " is a directory";
  // Even --force replaces only a file: renaming over a device or a FIFO would
  // put a file where the system keeps them (as root, /dev/null itself).
  if (!S_ISREG(output.st_mode)) return "output " + path + " is not a regular file";
  if (!force) return "output " + path + " exists (use --force to replace it)";
  return std::string();
}

bool WriteOutputFile(const std::string &path, bool force, const std::function<bool(FILE *, std::string *)> &write,
                     std::string *reason) {
  std::string temporary = FolderOf(path) + "/." + BaseNameOf(path) + ".XXXXXX";
  int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) {
    *reason = "cannot create a file in " + FolderOf(path) + ": " + std::strerror(errno);
    return false;
  }
  fchmod(descriptor, NewFileMode());
  FILE *file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    close(descriptor);
    unlink(temporary.c_str());
    *reason = std::string("cannot write: ") + std::strerror(errno);
    return false;
  }
  bool written = write(file, reason);
  if (std::fflush(file) != 0 && written) {
    *reason = "cannot write " + path + ": " + std::strerror(errno);
    written = false;
  }
  if (std::fclose(file) != 0 && written) {
    *reason = "cannot write " + path + ": " + std::strerror(errno);
    written = false;
  }
  if (written && !MoveIntoPlace(temporary, path, force)) {
    *reason = errno == EEXIST ? "output " + path + " exists (use --force to replace it)"
                              : "cannot write " + path + ": " + std::strerror(errno);
    written = false;
  }
  if (!written) unlink(temporary.c_str());
  return written;
}

std::string DefaultOutputPath(const std::string &input, const std::string &folder, const std::string &extension) {
  std::string name = BaseNameOf(input);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  std::string base = folder.empty() ? FolderOf(input) : folder;
  return (base == "." && folder.empty() ? std::string() : base + "/") + name + extension;
}
