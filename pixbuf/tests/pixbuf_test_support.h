// Helpers of the gdk-pixbuf tests: sample pictures, streams made in the test,
// loading through gdk-pixbuf and comparing pixels.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/sample_pictures.h"
#include "support/test_files.h"

struct ObjectUnref {
  void operator()(void *object) const { g_object_unref(object); }
};
typedef std::unique_ptr<GdkPixbuf, ObjectUnref> PixbufPtr;

struct ErrorFree {
  void operator()(GError *error) const { g_error_free(error); }
};
typedef std::unique_ptr<GError, ErrorFree> ErrorPtr;

std::string SamplePath(const std::string &name);

// One group that paints all 16000 cells with `pattern` (3 bytes for headers
// 0 and 1, 6 for higher ones) and nothing else: no fill pass follows.
Bytes OneColourStream(uint8_t header, const Bytes &pattern);

// A structurally valid stream of a few random groups inside the grid
// (tests/support/cell_stream_model.h), headers 0 to 3, and its fill pass; its
// pattern bytes are uniform, or drawn from the solid and dithered patterns
// that real pictures are made of. Fill patterns beyond the first 4096 bytes,
// which no sniffing reads, are zero, and so is what follows the fill.
Bytes RandomStream(std::mt19937 *random, bool pictureLike);

// Feeds `bytes` to `loader` in pieces of `chunk` bytes and closes it; the
// picture, or null with `error` set. Takes the loader over.
PixbufPtr LoadThrough(GdkPixbufLoader *loader, const Bytes &bytes, size_t chunk, GError **error);
PixbufPtr LoadAsTrv(const Bytes &bytes, GError **error);

// A golden rendering as the loader gives it: 640 x 400, the lines of a
// 200-line picture each twice; null when it cannot be read.
PixbufPtr ShownGolden(const std::string &golden);

// Empty when both have the same size and RGB values; else where they differ.
std::string CompareRgb(GdkPixbuf *actual, GdkPixbuf *expected);

uint32_t PixelRgb(GdkPixbuf *pixbuf, int x, int y);

// The option's value, or "(none)".
std::string PixbufOption(GdkPixbuf *pixbuf, const char *key);

// The thumbnailers: ours, built with the tests, and the system's.
enum Thumbnailer { ThumbnailerTrv, ThumbnailerGdkPixbuf };

// Runs `thumbnailer` -s `size` `input` `output`; true when it exited with 0.
// `messages` gets what it wrote to its standard error.
bool RunThumbnailer(Thumbnailer thumbnailer, const std::string &input, const std::string &output, int size,
                    std::string *messages);

// What GIO makes of the first 4096 bytes (as gdk-pixbuf sniffs) without a
// name, and of a name with or without the data.
std::string GuessFromData(const Bytes &bytes, bool *uncertain);
std::string GuessFromName(const std::string &name, const Bytes &bytes);
