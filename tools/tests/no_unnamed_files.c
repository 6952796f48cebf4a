/* Preloaded into trvtool by the tests: a folder as vfat gives one. It has
   no unnamed files: open with O_TMPFILE fails as it does there (EOPNOTSUPP),
   so that the hidden temporary's way is the one taken. And its name limit is
   255 characters, which pathconf tells as 1,530 bytes (six a character); the
   real file system beneath still refuses more than 255 bytes, so a name of
   255 one-byte characters is the longest it takes, as vfat would. Every other
   open goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <unistd.h>

enum { VfatNameMaxBytes = 1530 };

typedef long (*PathconfFunction)(const char *, int);

long pathconf(const char *path, int name) {
  if (name == _PC_NAME_MAX) return VfatNameMaxBytes;
  PathconfFunction next = (PathconfFunction)dlsym(RTLD_NEXT, "pathconf");
  return next(path, name);
}

typedef int (*OpenFunction)(const char *, int, ...);

static int OpenUnlessUnnamed(const char *symbol, const char *path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  OpenFunction next = (OpenFunction)dlsym(RTLD_NEXT, symbol);
  return next(path, flags, mode);
}

int open(const char *path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  return OpenUnlessUnnamed("open", path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  return OpenUnlessUnnamed("open64", path, flags, mode);
}
