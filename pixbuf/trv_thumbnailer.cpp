// trv-thumbnailer: the desktop thumbnailer for Derez(4bit) pictures.
//
//   trv-thumbnailer -s SIZE INPUT OUTPUT
//
// File managers pick a thumbnailer by the MIME type they give the file, and
// for *.trv and *.tr4 that comes from the name alone. gdk-pixbuf-thumbnailer
// would then sniff the content again and may hand a picture whose first bytes
// look like another format's (a TGA, an icon) to that format's loader. This
// tool decodes with our library directly, and shows the pixels at their true
// aspect: a 200-line picture's pixels are twice as tall as wide.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "trv_pixbuf.h"

namespace {

enum : int {
  ArgumentCount = 5,  // the tool's name, -s, SIZE, INPUT, OUTPUT
  LargestSize = 4096, // far beyond the largest thumbnail size of the standard (1024)
  ReadChunkBytes = 64 << 10,
};

void SetFileError(GError **error, int number) {
  g_set_error_literal(error, G_FILE_ERROR, g_file_error_from_errno(number), g_strerror(number));
}

// Appends what is left of the file to `bytes`, but never beyond `limit`
// bytes in all; 0, or the errno of a failed read. The buffer grows with the
// file, so that a picture of a few kilobytes costs no more than its size.
int ReadUpToLimit(int file, size_t limit, std::vector<uint8_t> *bytes) {
  uint8_t chunk[ReadChunkBytes];
  for (;;) {
    ssize_t got = read(file, chunk, std::min(sizeof chunk, limit - bytes->size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
}

// The whole file, or false with `error` set; never more than a picture holds.
// Opened without blocking and read only when it is a regular file: a FIFO
// or a device named like a picture must not hang the desktop's thumbnailer.
bool ReadPictureFile(const char *path, std::vector<uint8_t> *bytes, GError **error) {
  int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file < 0) {
    SetFileError(error, errno);
    return false;
  }
  struct stat status;
  int failure = fstat(file, &status) != 0 ? errno : 0;
  bool regular = failure == 0 && S_ISREG(status.st_mode);
  // One byte beyond any picture tells a larger file.
  if (regular) failure = ReadUpToLimit(file, MaximumStreamBytes + 1, bytes);
  close(file);
  if (failure != 0) {
    SetFileError(error, failure);
    return false;
  }
  if (!regular) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_INVAL, "not a regular file");
    return false;
  }
  if (bytes->size() > MaximumStreamBytes) {
    SetTooLargeError(error);
    return false;
  }
  return true;
}

// The picture fitted into a `size` x `size` box, never enlarged beyond its
// own width. Its pixels are square already (a 200-line picture comes with
// each line twice), so both sides scale alike.
GdkPixbuf *ScaleForThumbnail(GdkPixbuf *picture, int size) {
  double width = gdk_pixbuf_get_width(picture);
  double height = gdk_pixbuf_get_height(picture);
  double scale = std::min({size / width, size / height, 1.0});
  int thumbnailWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
  int thumbnailHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
  return gdk_pixbuf_scale_simple(picture, thumbnailWidth, thumbnailHeight, GDK_INTERP_BILINEAR);
}

// The standard's record of the original picture's size: the pixels the file
// holds, 640 x 200 for a 200-line picture.
bool SaveThumbnail(GdkPixbuf *thumbnail, GdkPixbuf *picture, const char *output, GError **error) {
  std::string width = std::to_string(gdk_pixbuf_get_width(picture));
  const char *height = gdk_pixbuf_get_option(picture, "x-trv-lines");
  return gdk_pixbuf_save(thumbnail, output, "png", error, "tEXt::Thumb::Image::Width", width.c_str(),
                         "tEXt::Thumb::Image::Height", height, nullptr);
}

bool MakeThumbnail(const char *input, const char *output, int size, GError **error) {
  std::vector<uint8_t> bytes;
  if (!ReadPictureFile(input, &bytes, error)) return false;
  GdkPixbuf *picture = DecodeTrvPixbuf(bytes.data(), bytes.size(), error);
  if (picture == nullptr) return false;
  GdkPixbuf *thumbnail = ScaleForThumbnail(picture, size);
  bool saved = false;
  if (thumbnail == nullptr) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "not enough memory to scale the picture");
  } else {
    saved = SaveThumbnail(thumbnail, picture, output, error);
    g_object_unref(thumbnail);
  }
  g_object_unref(picture);
  return saved;
}

int ParseSize(const char *text) {
  char *end = nullptr;
  long size = strtol(text, &end, 10);
  if (end == text || *end != '\0' || size < 1 || size > LargestSize) return 0;
  return static_cast<int>(size);
}

}  // namespace

int main(int argc, char **argv) {
  int size = argc == ArgumentCount && strcmp(argv[1], "-s") == 0 ? ParseSize(argv[2]) : 0;
  if (size == 0) {
    fprintf(stderr, "usage: trv-thumbnailer -s SIZE INPUT OUTPUT  (SIZE from 1 to %d)\n", LargestSize);
    return 2;
  }
  GError *error = nullptr;
  if (!MakeThumbnail(argv[3], argv[4], size, &error)) {
    fprintf(stderr, "trv-thumbnailer: %s: %s\n", argv[3], error->message);
    g_error_free(error);
    return 1;
  }
  return 0;
}
