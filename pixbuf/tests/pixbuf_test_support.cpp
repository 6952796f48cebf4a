/*
 * Makes picture streams, pushes them through gdk-pixbuf, GIO or a thumbnailer process, and turns
 * the outcome into values a test can compare and print. Bytes from a sample or a stream builder go
 * through LoadAsTrv and LoadThrough into a pixbuf, which CompareRgb checks pixel by pixel against
 * another, such as one from ShownGolden. The content guesses see the same 4096 bytes that
 * RandomStream takes care to fill. Nothing is kept between calls, and the GError of a failed load
 * is left to the caller.
 */
#include "pixbuf_test_support.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>

#include "support/cell_stream_model.h"

namespace {

constexpr size_t SniffBytes = 4096;  // what gdk-pixbuf reads before it picks a loader
constexpr int ShownLines = 400;      // what the loader gives for either height
constexpr int GridColumns = 160;
constexpr int GridRows = 100;
constexpr uint8_t EndMark = 0xFF;

}  // namespace

std::string SamplePath(const std::string &name) { return std::string(IFTRV_SAMPLES_DIR) + "/" + name; }

Bytes OneColourStream(uint8_t header, const Bytes &pattern) {
  // A rectangle from cell 0 to the last column and row, then the three ends.
  static constexpr uint8_t WholeGrid[] = {0x00, 0x00, GridColumns - 1, GridRows - 1, EndMark, EndMark, EndMark};
  Bytes stream = pattern;
  // Header 0 with pattern 12 34 56 becomes 00 12 34 56 00 00 9F 63 FF FF FF, eleven bytes in all.
  // The pattern's length is not checked against the header.
  stream.insert(stream.begin(), header);
  stream.insert(stream.end(), std::begin(WholeGrid), std::end(WholeGrid));
  return stream;
}

Bytes RandomStream(std::mt19937 *random, bool pictureLike) {
  static constexpr RandomHeaders Headers[] = {RandomHeaders::Zero, RandomHeaders::One, RandomHeaders::Two,
                                              RandomHeaders::Three};
  RandomStreamKind kind{Headers[RandomBetween(random, 0, 3)], false, pictureLike};
  Bytes stream = RandomCellGroups(random, kind);
  // Measured before the padding below: the groups plus the longest fill they could need.
  size_t whole = stream.size() + ModelLongestFill;
  while (stream.size() < SniffBytes) stream.push_back(RandomPatternByte(random, pictureLike));
  // Taking the larger size means the resize only ever appends zeros and cannot cut off the groups
  // or the bytes just added.
  stream.resize(std::max(whole, stream.size()), 0);
  return stream;
}

PixbufPtr LoadThrough(GdkPixbufLoader *loader, const Bytes &bytes, size_t chunk, GError **error) {
  bool written = true;
  for (size_t at = 0; written && at < bytes.size(); at += chunk) {
    // The last piece may be shorter: 10 bytes in chunks of 7 go in as 7 and 3. A chunk of 0 would
    // never advance.
    written = gdk_pixbuf_loader_write(loader, bytes.data() + at, std::min(chunk, bytes.size() - at), error);
  }
  // A loader must be closed before its last reference goes, even after a failed write. In that
  // case the write has already set `error`, which must not be set twice, so closing gets null.
  bool closed = gdk_pixbuf_loader_close(loader, written ? error : nullptr);
  PixbufPtr pixbuf;
  if (written && closed) {
    GdkPixbuf *picture = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns its pixbuf. Without a reference of our own, the picture would go away with
    // the loader below.
    if (picture != nullptr) pixbuf.reset(GDK_PIXBUF(g_object_ref(picture)));
  }
  g_object_unref(loader);
  return pixbuf;
}

PixbufPtr LoadAsTrv(const Bytes &bytes, GError **error) {
  GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("trv", error);
  if (loader == nullptr) return nullptr;
  return LoadThrough(loader, bytes, 4096, error);
}

PixbufPtr ShownGolden(const std::string &golden) {
  PixbufPtr stored(gdk_pixbuf_new_from_file(golden.c_str(), nullptr));
  if (stored == nullptr) return nullptr;
  int lines = gdk_pixbuf_get_height(stored.get());
  int scale = ShownLines / lines;
  PixbufPtr shown(gdk_pixbuf_new(GDK_COLORSPACE_RGB, gdk_pixbuf_get_has_alpha(stored.get()), 8,
                                 gdk_pixbuf_get_width(stored.get()), ShownLines));
  // Counts pixel bytes only, without row padding: the two strides may differ, and the last row
  // need not be padded to a full stride.
  size_t rowBytes = static_cast<size_t>(gdk_pixbuf_get_width(stored.get())) * gdk_pixbuf_get_n_channels(stored.get());
  for (int y = 0; y < ShownLines; y++) {
    memcpy(gdk_pixbuf_get_pixels(shown.get()) + static_cast<size_t>(y) * gdk_pixbuf_get_rowstride(shown.get()),
           gdk_pixbuf_read_pixels(stored.get()) + static_cast<size_t>(y / scale) * gdk_pixbuf_get_rowstride(stored.get()),
           rowBytes);
  }
  return shown;
}

uint32_t PixelRgb(GdkPixbuf *pixbuf, int x, int y) {
  // Steps by the channel count, 3 or 4, so pictures with and without alpha can be compared. The
  // caller keeps x and y inside the picture.
  const guchar *pixel = gdk_pixbuf_read_pixels(pixbuf) + static_cast<size_t>(y) * gdk_pixbuf_get_rowstride(pixbuf) +
                        static_cast<size_t>(x) * gdk_pixbuf_get_n_channels(pixbuf);
  return static_cast<uint32_t>(pixel[0]) << 16 | static_cast<uint32_t>(pixel[1]) << 8 | pixel[2];
}

std::string PixbufOption(GdkPixbuf *pixbuf, const char *key) {
  const char *value = gdk_pixbuf_get_option(pixbuf, key);
  return value != nullptr ? value : "(none)";
}

std::string CompareRgb(GdkPixbuf *actual, GdkPixbuf *expected) {
  int width = gdk_pixbuf_get_width(expected);
  int height = gdk_pixbuf_get_height(expected);
  // Sizes come first because the loop reads both pictures at the same coordinates, unchecked.
  if (gdk_pixbuf_get_width(actual) != width || gdk_pixbuf_get_height(actual) != height) {
    return "size " + std::to_string(gdk_pixbuf_get_width(actual)) + " x " +
           std::to_string(gdk_pixbuf_get_height(actual)) + ", expected " + std::to_string(width) + " x " +
           std::to_string(height);
  }
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      if (PixelRgb(actual, x, y) != PixelRgb(expected, x, y)) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs";
      }
    }
  }
  return "";
}

// A sanitized loader module needs the sanitizer's run-time preloaded into
// the system's thumbnailer, which is not built with it; ours has its own.
bool RunThumbnailer(Thumbnailer thumbnailer, const std::string &input, const std::string &output, int size,
                    std::string *messages) {
  std::string sizeText = std::to_string(size);
  const char *program = thumbnailer == ThumbnailerTrv ? IFTRV_TRV_THUMBNAILER : IFTRV_THUMBNAILER;
  const char *argv[] = {program, "-s", sizeText.c_str(), input.c_str(), output.c_str(), nullptr};
  char **environment = g_get_environ();
  const char *preload = g_getenv("IFTRV_TOOL_PRELOAD");
  if (preload != nullptr && thumbnailer == ThumbnailerGdkPixbuf) {
    // Setting a variable may reallocate the array, so the returned pointer has to replace the old
    // one.
    environment = g_environ_setenv(environment, "LD_PRELOAD", preload, TRUE);
    environment = g_environ_setenv(environment, "ASAN_OPTIONS", "detect_leaks=0", TRUE);
  }
  char *standardError = nullptr;
  int status = -1;
  GError *error = nullptr;
  // No search flag is given, so the program must be a path; PATH is not consulted.
  bool spawned = g_spawn_sync(nullptr, const_cast<char **>(argv), environment, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                              nullptr, nullptr, &standardError, &status, &error);
  g_strfreev(environment);
  if (!spawned) {
    *messages = error->message;
    g_error_free(error);
    return false;
  }
  *messages = standardError != nullptr ? standardError : "";
  g_free(standardError);
  // True only for a normal exit with 0; death by a signal counts as failure too.
  return g_spawn_check_wait_status(status, nullptr);
}

std::string GuessFromData(const Bytes &bytes, bool *uncertain) {
  gboolean unsure = FALSE;
  char *type = g_content_type_guess(nullptr, bytes.data(), std::min(bytes.size(), SniffBytes), &unsure);
  std::string guess = type;
  g_free(type);
  *uncertain = unsure;
  return guess;
}

std::string GuessFromName(const std::string &name, const Bytes &bytes) {
  // With no bytes, GIO gets null data of length 0 and judges by the name alone.
  char *type = g_content_type_guess(name.c_str(), bytes.empty() ? nullptr : bytes.data(),
                                    std::min(bytes.size(), SniffBytes), nullptr);
  std::string guess = type;
  g_free(type);
  return guess;
}
