// trv-thumbnailer: the desktop thumbnailer for Derez(4bit) pictures.
//
//   trv-thumbnailer -s SIZE INPUT OUTPUT
//
// File managers pick a thumbnailer by the MIME type they give the file, and
// for *.trv and *.tr4 that comes from the name alone. gdk-pixbuf-thumbnailer
// would then sniff the content again and may hand a picture whose first bytes
// look like another format's (a TGA, an icon) to that format's loader. This
// tool decodes with our decoder directly, and shows the pixels at their true
// aspect: a 200-line picture's pixels are twice as tall as wide.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pixbuf/trv_pixbuf.h"

namespace {

enum : int {
  ArgumentCount = 5,  // the tool's name, -s, SIZE, INPUT, OUTPUT
  LargestSize = 4096, // far beyond the largest thumbnail size of the standard (1024)
};

// The whole file, or false with `error` set; never more than a picture holds.
bool ReadPictureFile(const char *path, std::vector<uint8_t> *bytes, GError **error) {
  FILE *file = fopen(path, "rb");
  if (file == nullptr) {
    g_set_error_literal(error, G_FILE_ERROR, g_file_error_from_errno(errno), strerror(errno));
    return false;
  }
  bytes->resize(MaximumStreamBytes + 1);
  size_t length = fread(bytes->data(), 1, bytes->size(), file);
  bool failed = ferror(file) != 0;
  fclose(file);
  bytes->resize(length);
  if (failed) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_IO, "cannot be read");
    return false;
  }
  if (length > MaximumStreamBytes) {
    SetTooLargeError(error);
    return false;
  }
  return true;
}

int ResolutionOption(GdkPixbuf *picture, const char *key) {
  const char *value = gdk_pixbuf_get_option(picture, key);
  int dpi = value != nullptr ? atoi(value) : 0;
  return dpi > 0 ? dpi : 1;
}

// The picture as it is meant to be seen (pixels square), fitted into a
// `size` x `size` box and never enlarged beyond its own width.
GdkPixbuf *ScaleForThumbnail(GdkPixbuf *picture, int size) {
  double width = gdk_pixbuf_get_width(picture);
  double shownHeight = gdk_pixbuf_get_height(picture) * static_cast<double>(ResolutionOption(picture, "x-dpi")) /
                       ResolutionOption(picture, "y-dpi");
  double scale = std::min({size / width, size / shownHeight, 1.0});
  int thumbnailWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
  int thumbnailHeight = std::max(1, static_cast<int>(std::lround(shownHeight * scale)));
  return gdk_pixbuf_scale_simple(picture, thumbnailWidth, thumbnailHeight, GDK_INTERP_BILINEAR);
}

// The standard's record of the original picture's size.
bool SaveThumbnail(GdkPixbuf *thumbnail, GdkPixbuf *picture, const char *output, GError **error) {
  std::string width = std::to_string(gdk_pixbuf_get_width(picture));
  std::string height = std::to_string(gdk_pixbuf_get_height(picture));
  return gdk_pixbuf_save(thumbnail, output, "png", error, "tEXt::Thumb::Image::Width", width.c_str(),
                         "tEXt::Thumb::Image::Height", height.c_str(), nullptr);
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
