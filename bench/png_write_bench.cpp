// Where the time of writing a picture's PNG goes: libpng through zlib at the
// settings trvtool used before (level 6, default strategy, no filter, row by
// row), other zlib levels, strategies and filters, one zlib call on the whole
// image, and libdeflate at its levels on the rows as stored and as trvtool
// writes them by default (a 200-line picture's lines twice), against
// trvtool's own writer, at its level and at others, both ways. Every
// PNG is decoded again and checked against the picture before anything is
// timed. Prints one line per way: microseconds per picture and total bytes.
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tools/trvtool/picture_output.h"
#include "trv/trv.h"

namespace {

// Two 4-bit pixels share a byte, so a 640-pixel row takes 320 bytes. The filter byte that can
// precede a row is not included.
constexpr int32_t PackedRowBytes = TRV_WIDTH / 2;
// File names without folder or extension. The heading of the printed table gives their number as
// fixed text, so it has to change with this list.
constexpr const char *Samples[] = {"colour_bars_200", "test_card_200", "test_card_400",
                                   "gradients_200",   "gradients_400", "mandelbrot_400"};

// One way of writing, under the name printed for it. `write` must leave exactly its own output in
// the vector: main hands the same one to call after call and takes its size as the bytes written.
struct Way {
  std::string name;
  std::function<void(const trv_picture *, std::vector<uint8_t> *)> write;
};

// The rows, each line `repeat` times.
std::vector<uint8_t> PackedRows(const trv_picture *picture, bool filterBytes, int32_t repeat = 1) {
  std::vector<uint8_t> rows;
  for (int32_t line = 0; line < picture->lines * repeat; ++line) {
    // In PNG image data each row starts with a byte naming its filter, and 0 means none. Callers
    // that compress the rows themselves ask for it; WriteWithLibpng does not, as libpng adds its
    // own.
    if (filterBytes) rows.push_back(0);
    for (int32_t x = 0; x < TRV_WIDTH; x += 2) {
      const uint8_t *pixel = &picture->pixels[static_cast<size_t>(line / repeat) * TRV_WIDTH + static_cast<size_t>(x)];
      // The left pixel goes into the high four bits, as PNG orders them: colours 3 and 10 become
      // 0x3A. This relies on colour numbers below 16, since a larger right one would spill into
      // its neighbour.
      rows.push_back(static_cast<uint8_t>(pixel[0] << 4 | pixel[1]));
    }
  }
  return rows;
}

// libpng calls this repeatedly with successive pieces of the file, so each piece is appended;
// WriteWithLibpng empties the vector beforehand.
void AppendToVector(png_structp png, png_bytep data, png_size_t size) {
  auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// libpng as trvtool used it, with the compression settings varied.
void WriteWithLibpng(const trv_picture *picture, int level, int strategy, int filters, std::vector<uint8_t> *out) {
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, whichever later call it arose in. The output is
  // emptied so that half a file is not taken for a PNG.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out->clear();
    return;
  }
  png_set_write_fn(png, out, AppendToVector, nullptr);
  png_set_IHDR(png, info, TRV_WIDTH, static_cast<png_uint_32>(picture->lines), 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Filled in colour number order, so that the four bits stored for a pixel are directly its
  // palette index.
  png_color colours[TRV_COLOURS];
  for (int32_t colour = 0; colour < TRV_COLOURS; ++colour) {
    uint8_t rgb[3];
    trv_colour_rgb(colour, rgb);
    colours[colour] = {rgb[0], rgb[1], rgb[2]};
  }
  png_set_PLTE(png, info, colours, TRV_COLOURS);
  // The rows are written as stored, and the density carries their shape: with a line_scale of 2
  // there are half as many pixels per metre downwards, which makes each line twice as high.
  png_set_pHYs(png, info, MetreDensity, MetreDensity / static_cast<png_uint_32>(picture->line_scale),
               PNG_RESOLUTION_METER);
  // The level, strategy and filters have to be set before the first row is written, because libpng
  // starts compressing there.
  png_set_compression_level(png, level);
  png_set_compression_strategy(png, strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  png_write_info(png, info);
  std::vector<uint8_t> rows = PackedRows(picture, false);
  for (int32_t line = 0; line < picture->lines; ++line) png_write_row(png, &rows[static_cast<size_t>(line) * PackedRowBytes]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

// Only the compression of the whole image data in one call: what the
// container around it cannot go below.
void CompressWithZlib(const trv_picture *picture, int level, std::vector<uint8_t> *out) {
  std::vector<uint8_t> rows = PackedRows(picture, true);
  // `size` goes into compress2 as the room available and comes out as the length written. Starting
  // from compressBound leaves room for data that does not shrink, and the second resize cuts off
  // the unused rest.
  uLongf size = compressBound(rows.size());
  out->resize(size);
  compress2(out->data(), &size, rows.data(), rows.size(), level);
  out->resize(size);
}

// The compressor comes from the caller and is used again for each picture, so allocating it is not
// part of the measured time.
void CompressWithLibdeflate(const trv_picture *picture, libdeflate_compressor *compressor, int32_t repeat,
                            std::vector<uint8_t> *out) {
  std::vector<uint8_t> rows = PackedRows(picture, true, repeat);
  out->resize(libdeflate_zlib_compress_bound(compressor, rows.size()));
  // The call is evaluated before the resize, so it still sees the full buffer and its returned
  // length then trims it.
  out->resize(libdeflate_zlib_compress(compressor, rows.data(), rows.size(), out->data(), out->size()));
}

// The PNG's pixels as colour numbers, for the check before the timing.
bool SamePixels(const std::vector<uint8_t> &file, const trv_picture *picture) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  // Asking for RGB makes libpng look each index up in the file's palette, so a wrong palette fails
  // the check as well as a wrong pixel. It must be set before PNG_IMAGE_SIZE, which works from the
  // format.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  // The division rounds down, so the height is multiplied back below: for 200 lines, a height of
  // 401 also gives 2, but 2 * 200 is not 401 and the file is refused.
  uint32_t repeat = image.height / static_cast<png_uint_32>(picture->lines);  // 2: a 200-line picture as shown
  if (image.width != TRV_WIDTH || (repeat != 1 && repeat != static_cast<uint32_t>(picture->line_scale)) ||
      image.height != repeat * static_cast<png_uint_32>(picture->lines))
    return false;
  for (size_t i = 0; i < static_cast<size_t>(TRV_WIDTH) * image.height; ++i) {
    uint8_t expected[3];
    trv_colour_rgb(picture->pixels[i / TRV_WIDTH / repeat * TRV_WIDTH + i % TRV_WIDTH], expected);
    if (std::memcmp(expected, &rgb[i * 3], 3) != 0) return false;
  }
  return true;
}

// All or nothing: one sample that is missing or does not decode gives an empty list, which main
// takes as failure, so totals never cover only some of the samples.
std::vector<std::unique_ptr<trv_picture>> LoadSamples(const char *folder) {
  std::vector<std::unique_ptr<trv_picture>> pictures;
  for (const char *name : Samples) {
    std::ifstream in(std::string(folder) + "/" + name + ".trv", std::ios::binary);
    std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto picture = std::make_unique<trv_picture>();
    if (stream.empty() || trv_decode(stream.data(), stream.size(), picture.get()) != TRV_OK) {
      std::fprintf(stderr, "png_write_bench: %s/%s.trv does not decode\n", folder, name);
      return {};
    }
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

}  // namespace

int main(int argc, char **argv) {
  const char *folder = argc > 1 ? argv[1] : IFTRV_SAMPLES_FOLDER;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  std::vector<std::unique_ptr<trv_picture>> pictures = LoadSamples(folder);
  if (pictures.empty()) return 1;

  PictureWriter writer = {};
  if (!OpenPictureWriter(&writer)) return 1;
  std::vector<Way> ways;
  struct LibpngSetting {
    const char *name;
    int level, strategy, filters;
  };
  // The first setting must stay first, as way 0 is what the size and speed columns are measured
  // against.
  for (LibpngSetting s : {LibpngSetting{"libpng zlib 6, no filter (before)", 6, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE},
                          LibpngSetting{"libpng zlib 1, no filter", 1, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE},
                          LibpngSetting{"libpng zlib 3, no filter", 3, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE},
                          LibpngSetting{"libpng zlib 9, no filter", 9, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE},
                          LibpngSetting{"libpng zlib 6, Z_RLE", 6, Z_RLE, PNG_FILTER_NONE},
                          LibpngSetting{"libpng zlib 6, Z_FILTERED", 6, Z_FILTERED, PNG_FILTER_NONE},
                          LibpngSetting{"libpng zlib 6, sub filter", 6, Z_DEFAULT_STRATEGY, PNG_FILTER_SUB},
                          LibpngSetting{"libpng zlib 6, up filter", 6, Z_DEFAULT_STRATEGY, PNG_FILTER_UP},
                          LibpngSetting{"libpng zlib 6, adaptive filters", 6, Z_DEFAULT_STRATEGY, PNG_ALL_FILTERS}})
    ways.push_back({s.name, [s](const trv_picture *p, std::vector<uint8_t> *out) {
                      // `s` is captured by value because the way runs long after this loop and its
                      // list are gone.
                      WriteWithLibpng(p, s.level, s.strategy, s.filters, out);
                    }});
  ways.push_back({"trvtool's writer (libdeflate " + std::to_string(PngCompressionLevel) + ", whole file)",
                  [&](const trv_picture *p, std::vector<uint8_t> *out) {
                    EncodePicture(&writer, p, FormatPng, true, out);  // the stored 640 x 200, as libpng writes it
                  }});
  // The writer itself at other levels: its work with another compressor.
  std::vector<std::unique_ptr<PalettePngWork>> works;
  for (bool shown : {true, false})
    for (int level : {5, 6, 7, 8, 9}) {
      // Each work is held by its own pointer, so its address stays the same when the vector grows;
      // the lambda below keeps that address.
      works.push_back(std::make_unique<PalettePngWork>());
      PalettePngWork *work = works.back().get();
      work->compressor = libdeflate_alloc_compressor(level);
      ways.push_back({"writer at libdeflate " + std::to_string(level) + (shown ? ", as shown" : ""),
                      [work, shown](const trv_picture *p, std::vector<uint8_t> *out) {
                        // Grown to the most a PNG can take, then cut to the length the writer
                        // returns. Both steps fall within the measured time.
                        out->resize(PalettePngMostBytes);
                        out->resize(WritePalettePng(work, p, !shown, out->data()));
                      }});
    }
  // The ways up to here give complete PNG files, which SamePixels can read; those added after it
  // give bare compressed data. A new way that writes a file has to be added above this line to be
  // checked.
  size_t wholeFileWays = ways.size();
  for (int level : {1, 6, 9})
    ways.push_back({"zlib " + std::to_string(level) + ", one call, data only",
                    [level](const trv_picture *p, std::vector<uint8_t> *out) { CompressWithZlib(p, level, out); }});
  std::vector<std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)>> compressors;
  for (bool shown : {false, true})
    for (int level : {1, 4, 5, 6, 7, 8, 9, 12}) {
      compressors.emplace_back(libdeflate_alloc_compressor(level), libdeflate_free_compressor);
      libdeflate_compressor *compressor = compressors.back().get();
      ways.push_back({"libdeflate " + std::to_string(level) + (shown ? ", data only, as shown" : ", data only"),
                      [compressor, shown](const trv_picture *p, std::vector<uint8_t> *out) {
                        // For a picture whose line_scale is 1, both variants compress the same
                        // rows.
                        CompressWithLibdeflate(p, compressor, shown ? p->line_scale : 1, out);
                      }});
    }

  // Shared by all ways and rounds: a vector keeps its capacity when it shrinks, so later calls
  // seldom have to allocate.
  std::vector<uint8_t> out;
  for (size_t way = 0; way < wholeFileWays; ++way)
    for (const auto &picture : pictures) {
      ways[way].write(picture.get(), &out);
      if (!SamePixels(out, picture.get())) {
        std::fprintf(stderr, "png_write_bench: %s gives other pixels\n", ways[way].name.c_str());
        return 1;
      }
    }

  std::printf("%-46s %10s %12s %8s %8s\n", "way (6 samples)", "us/picture", "bytes", "size", "speed");
  size_t beforeBytes = 0;
  double beforeMicroseconds = 0;
  for (size_t way = 0; way < ways.size(); ++way) {
    // The fastest round is kept, since other work on the machine can only add time.
    double best = 1e30;
    size_t bytes = 0;
    for (int round = 0; round < rounds; ++round) {
      // Starts again each round, so the figure printed is the total of one pass over the samples,
      // not of all rounds.
      bytes = 0;
      auto start = std::chrono::steady_clock::now();
      for (const auto &picture : pictures) {
        ways[way].write(picture.get(), &out);
        bytes += out.size();
      }
      std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
      best = std::min(best, took.count() / pictures.size());
    }
    // Runs before the first line is printed, so way 0 shows 100.0% and 1.0x.
    if (way == 0) {
      beforeBytes = bytes;
      beforeMicroseconds = best;
    }
    // Size is relative to way 0 and better when smaller: 50,000 bytes against 80,000 is 62.5%.
    // Speed is the inverse ratio of times and better when larger: 100 us against 300 is 3.0x.
    std::printf("%-46s %10.1f %12zu %7.1f%% %7.1fx\n", ways[way].name.c_str(), best, bytes,
                100.0 * bytes / beforeBytes, beforeMicroseconds / best);
  }
  // The works need this call while their structs are still alive; the compressors of the data-only
  // ways are freed by their pointers' own deleter.
  for (const auto &work : works) ClosePalettePngWork(work.get());
  ClosePictureWriter(&writer);
  return 0;
}
