/*
 * Turns a PNG into separate RGB and opacity buffers and writes such buffers back as a PNG. A
 * reader goes through OpenPngReader, then ReadPngRgb, then ClosePngReader, all sharing the handles
 * and error text in one PngReader. The libpng calls that parse or emit data sit in small functions
 * with their own setjmp, which turn libpng's error jump into false. Their callers own the buffers
 * and build the reason from the recorded message.
 */
#include "tools/png_file.h"

#include <algorithm>
#include <csetjmp>

namespace {

constexpr size_t PngSignatureBytes = 8;
constexpr size_t RgbaBytes = 4;

// libpng requires that an error handler not return, so this one ends in the jump. Messages over
// 255 characters are cut.
void RecordPngError(png_structp png, png_const_charp message) {
  auto *state = static_cast<PngErrorState *>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// The work behind each setjmp below holds no object with a destructor, so the
// jump of an error skips nothing that needs cleaning up.
bool ReadHeaderGuarded(PngReader *reader) {
  // The jump target is valid only while the function that called setjmp is still running, so each
  // guarded function sets its own.
  if (setjmp(png_jmpbuf(reader->png))) return false;
  // OpenPngReader has already consumed the signature; without this call libpng would look for it
  // again where the first chunk starts.
  png_set_sig_bytes(reader->png, PngSignatureBytes);
  png_read_info(reader->png, reader->info);
  reader->width = png_get_image_width(reader->png, reader->info);
  reader->height = png_get_image_height(reader->png, reader->info);
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  // The densities are copied even when their unit is unknown, so they mean pixels per metre only
  // if hasPhysical is true.
  reader->hasPhysical = png_get_pHYs(reader->png, reader->info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER;
  reader->xPerMetre = x;
  reader->yPerMetre = y;
  return true;
}

bool ReadRowsGuarded(PngReader *reader) {
  if (setjmp(png_jmpbuf(reader->png))) return false;
  png_read_image(reader->png, reader->rows.data());
  png_read_end(reader->png, nullptr);
  return true;
}

// Every colour type and depth to 8-bit RGBA; a transparent colour (tRNS)
// becomes alpha, an image without alpha gets it opaque.
void AskForRgba(PngReader *reader) {
  png_set_expand(reader->png);
  png_set_strip_16(reader->png);
  png_set_gray_to_rgb(reader->png);
  png_set_add_alpha(reader->png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(reader->png);
  // Makes png_get_rowbytes report the converted layout, which ReadPngRgb relies on for its size
  // check.
  png_read_update_info(reader->png, reader->info);
}

bool UpdateGuarded(PngReader *reader) {
  if (setjmp(png_jmpbuf(reader->png))) return false;
  AskForRgba(reader);
  return true;
}

png_structp CreateWriter(PngErrorState *error) {
  // WriteRgbPng passes in an uninitialised state, and FinishWrite appends the message even when
  // creation failed without reporting anything.
  error->message[0] = '\0';
  return png_create_write_struct(PNG_LIBPNG_VER_STRING, error, RecordPngError, IgnorePngWarning);
}

bool WriteRgbGuarded(png_structp png, png_infop info, FILE *file, const RgbImage *image, bool withAlpha,
                     png_bytep *rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
               withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// The pointers borrow `pixels`, which must stay in place while they are used. With 2 RGBA pixels a
// row, rowBytes is 8 and row 3 starts at byte 24.
std::vector<png_bytep> RowPointers(const uint8_t *pixels, int32_t height, size_t rowBytes) {
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(pixels + y * rowBytes);
  return rows;
}

// Also takes null handles, so a failed creation ends here too. `reason` is left alone on success.
bool FinishWrite(png_structp png, png_infop info, bool written, const PngErrorState *error, std::string *reason) {
  png_destroy_write_struct(&png, &info);
  if (!written) *reason = std::string("cannot write PNG: ") + error->message;
  return written;
}

}  // namespace

bool OpenPngReader(PngReader *reader, FILE *file, std::string *reason) {
  // Cleared before the first return, so that ClosePngReader can tell what was created however
  // early opening fails.
  reader->png = nullptr;
  reader->info = nullptr;
  reader->error.message[0] = '\0';
  uint8_t signature[PngSignatureBytes];
  if (std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    *reason = "not a PNG file";
    return false;
  }
  reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader->error, RecordPngError, IgnorePngWarning);
  if (reader->png != nullptr) reader->info = png_create_info_struct(reader->png);
  // Covers both failures, as info stays null when png could not be created.
  if (reader->info == nullptr) {
    *reason = "out of memory";
    return false;
  }
  png_init_io(reader->png, file);
  if (!ReadHeaderGuarded(reader)) {
    *reason = std::string("damaged PNG: ") + reader->error.message;
    return false;
  }
  return true;
}

bool ReadPngRgb(PngReader *reader, RgbImage *image, std::vector<uint8_t> *alpha, std::string *reason) {
  if (!UpdateGuarded(reader)) {
    *reason = std::string("damaged PNG: ") + reader->error.message;
    return false;
  }
  size_t pixels = static_cast<size_t>(reader->width) * reader->height;
  size_t rowBytes = static_cast<size_t>(reader->width) * RgbaBytes;
  // libpng writes this many bytes through each row pointer, so a longer row would overrun the
  // buffer below. A 640-pixel row must be 2560 bytes.
  if (png_get_rowbytes(reader->png, reader->info) != rowBytes) {
    *reason = "PNG layout not understood";
    return false;
  }
  std::vector<uint8_t> rgba(rowBytes * reader->height, 0);
  // These point into the local `rgba` and must not be used once this function returns.
  reader->rows = RowPointers(rgba.data(), static_cast<int32_t>(reader->height), rowBytes);
  if (!ReadRowsGuarded(reader)) {
    *reason = std::string("damaged PNG: ") + reader->error.message;
    return false;
  }
  image->width = static_cast<int32_t>(reader->width);
  image->height = static_cast<int32_t>(reader->height);
  image->rgb.resize(pixels * 3);
  if (alpha != nullptr) alpha->resize(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    std::copy(&rgba[i * RgbaBytes], &rgba[i * RgbaBytes + 3], &image->rgb[i * 3]);
    if (alpha != nullptr) (*alpha)[i] = rgba[i * RgbaBytes + 3];
  }
  return true;
}

void ClosePngReader(PngReader *reader) {
  // Nulling the handles afterwards makes a second close harmless.
  if (reader->png != nullptr) png_destroy_read_struct(&reader->png, reader->info ? &reader->info : nullptr, nullptr);
  reader->png = nullptr;
  reader->info = nullptr;
  reader->rows.clear();
}

bool WriteRgbPng(FILE *file, const RgbImage *image, const std::vector<uint8_t> *alpha, std::string *reason) {
  PngErrorState error;
  png_structp png = CreateWriter(&error);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  size_t pixelBytes = alpha != nullptr ? RgbaBytes : 3;
  std::vector<uint8_t> rgba;
  // `alpha` needs width * height entries, since its size decides how many pixels are interleaved
  // for the row pointers below.
  if (alpha != nullptr)
    for (size_t i = 0; i < alpha->size(); ++i) {
      rgba.insert(rgba.end(), &image->rgb[i * 3], &image->rgb[i * 3 + 3]);
      rgba.push_back((*alpha)[i]);
    }
  std::vector<png_bytep> rows = RowPointers(alpha != nullptr ? rgba.data() : image->rgb.data(), image->height,
                                            static_cast<size_t>(image->width) * pixelBytes);
  bool written = info != nullptr && WriteRgbGuarded(png, info, file, image, alpha != nullptr, rows.data());
  return FinishWrite(png, info, written, &error, reason);
}
