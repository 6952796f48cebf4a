/*
 * Reads a PNG into 8-bit RGB with optional opacity, and writes such an image back, through libpng.
 * Reading goes through OpenPngReader, ReadPngRgb and ClosePngReader in that order, sharing one
 * PngReader; writing is the single call WriteRgbPng. A libpng error leaves its text in a
 * PngErrorState and jumps back to the setjmp of the Guarded function at work, which returns false
 * so that its caller can give the reason.
 */
#include "tools/png_file.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>

namespace {

constexpr size_t PngSignatureBytes = 8;
constexpr size_t RgbaBytes = 4;
// An 8-bit level v widens to v * 257, so the multiples of 257 are exactly the 16-bit samples that
// 8 bits can hold.
constexpr uint32_t SixteenBitsPerLevel = 257;  // 0xFFFF / 0xFF

// libpng does not allow an error handler to return. The text is copied before the jump, which
// lands in the latest setjmp on this png; that function must still be running, so each guarded
// function sets its own.
void RecordPngError(png_structp png, png_const_charp message) {
  auto *state = static_cast<PngErrorState *>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

// libpng names the chunk a warning is about ("tEXt: ..."); an ancillary
// chunk's name starts in lower case, and such a chunk never holds pixels.
bool AboutAncillaryChunk(const char *message) {
  // A message shorter than four characters stops the loop at its terminator, so message[4] is read
  // only when it exists.
  for (int i = 0; i < 4; ++i)
    if (!std::isalpha(static_cast<unsigned char>(message[i]))) return false;
  return std::islower(static_cast<unsigned char>(message[0])) && message[4] == ':';
}

// Keeps the first warning that may concern pixels; ReadPngRgb later turns it into a failure.
void RecordPngWarning(png_structp png, png_const_charp message) {
  auto *state = static_cast<PngErrorState *>(png_get_error_ptr(png));
  if (state->warning[0] == '\0' && !AboutAncillaryChunk(message))
    std::snprintf(state->warning, sizeof state->warning, "%s", message);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// The work behind each setjmp below holds no object with a destructor, so the
// jump of an error skips nothing that needs cleaning up.
bool ReadHeaderGuarded(PngReader *reader) {
  if (setjmp(png_jmpbuf(reader->png))) return false;
  // OpenPngReader has already consumed these bytes; without this call libpng would look for the
  // signature after them.
  png_set_sig_bytes(reader->png, PngSignatureBytes);
  png_read_info(reader->png, reader->info);
  reader->width = png_get_image_width(reader->png, reader->info);
  reader->height = png_get_image_height(reader->png, reader->info);
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  // A pHYs chunk without a unit gives only the pixel's aspect. The two numbers are stored
  // regardless, so they are densities per metre only when hasPhysical is true.
  reader->hasPhysical = png_get_pHYs(reader->png, reader->info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER;
  reader->xPerMetre = x;
  reader->yPerMetre = y;
  return true;
}

bool ReadRowsGuarded(PngReader *reader) {
  if (setjmp(png_jmpbuf(reader->png))) return false;
  png_read_image(reader->png, reader->rows.data());
  // Reads on to the end of the PNG, so an error in the chunks after the pixels fails the read too.
  png_read_end(reader->png, nullptr);
  return true;
}

// How the rows come out of libpng: a palette image as one index a byte (its
// colours are looked up here, so that an index beyond the palette is seen),
// every other as RGBA of the image's own depth, 8 or 16 bits a sample, so
// that no 16-bit level is cut without a word.
struct RowLayout {
  bool indexed;
  bool sixteenBits;
  size_t pixelBytes;
};

// The colour type and depth are asked first, because the update at the end makes info describe the
// converted rows. Every transformation has to be requested before that update.
RowLayout AskForRows(PngReader *reader) {
  png_structp png = reader->png;
  RowLayout layout = {png_get_color_type(png, reader->info) == PNG_COLOR_TYPE_PALETTE,
                      png_get_bit_depth(png, reader->info) == 16, 0};
  if (layout.indexed) {
    // Spreads indices of 1, 2 or 4 bits to a byte each.
    png_set_packing(png);
  } else {
    // Brings low-depth grey up to 8 bits and turns a tRNS colour into alpha; the alpha added below
    // is for images that still have none.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, layout.sixteenBits ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, reader->info);
  layout.pixelBytes = layout.indexed ? 1 : layout.sixteenBits ? 2 * RgbaBytes : RgbaBytes;
  return layout;
}

bool UpdateGuarded(PngReader *reader, RowLayout *layout) {
  if (setjmp(png_jmpbuf(reader->png))) return false;
  *layout = AskForRows(reader);
  return true;
}

// PNG stores the high byte first, whatever the machine's own order.
uint16_t BigEndian16(const uint8_t *bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

// A 16-bit sample to the nearest 8-bit level.
uint8_t NearestLevel(uint16_t sample) { return static_cast<uint8_t>((sample + SixteenBitsPerLevel / 2) / SixteenBitsPerLevel); }

// One pixel of 16-bit RGBA to 8 bits; alpha stays below 255 unless the
// pixel is fully opaque, and above 0 unless it is fully clear.
void NarrowPixel(const uint8_t *wide, PixelPosition at, PngPrecision *precision, uint8_t *rgb, uint8_t *opacity) {
  for (int channel = 0; channel < 3; ++channel) {
    uint16_t sample = BigEndian16(wide + 2 * channel);
    rgb[channel] = NearestLevel(sample);
    // Only the first inexact sample is kept, and alpha is not considered. For example, 1000
    // becomes (1000 + 128) / 257 = 4, which stands for 1028, so the pixel is recorded.
    if (precision->exact && sample % SixteenBitsPerLevel != 0) {
      precision->exact = false;
      precision->firstInexact = at;
      precision->inexactSample = sample;
    }
  }
  uint16_t alpha = BigEndian16(wide + 6);
  // Rounding alone could reach either end: alpha 100 gives 0 and is raised to 1, 65500 gives 255
  // and is lowered to 254.
  uint8_t level = NearestLevel(alpha);
  *opacity = alpha == 0xFFFF ? 255 : alpha == 0 ? 0 : std::min<uint8_t>(std::max<uint8_t>(level, 1), 254);
}

// libpng keeps the pointer to error, so it must outlive the png structure.
png_structp CreateWriter(PngErrorState *error) {
  error->message[0] = '\0';
  error->warning[0] = '\0';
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

// The pointers lead into the caller's buffer, which must neither move nor go away while they are
// used. When reading, libpng writes through them, so that buffer must be truly writable.
std::vector<png_bytep> RowPointers(const uint8_t *pixels, int32_t height, size_t rowBytes) {
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(pixels + y * rowBytes);
  return rows;
}

// The message lives in the caller's PngErrorState and so outlasts the structures destroyed here,
// either of which may be null.
bool FinishWrite(png_structp png, png_infop info, bool written, const PngErrorState *error, std::string *reason) {
  png_destroy_write_struct(&png, &info);
  if (!written) *reason = std::string("cannot write PNG: ") + error->message;
  return written;
}

}  // namespace

// Expects the file to be positioned at the signature. The pointers are cleared first, so
// ClosePngReader can follow any outcome, and it is what releases a reader that failed halfway.
// libpng holds the address of reader->error, so the reader must stay where it is until closed.
bool OpenPngReader(PngReader *reader, FILE *file, std::string *reason) {
  reader->png = nullptr;
  reader->info = nullptr;
  reader->error.message[0] = '\0';
  reader->error.warning[0] = '\0';
  uint8_t signature[PngSignatureBytes];
  if (std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    *reason = "not a PNG file";
    return false;
  }
  reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader->error, RecordPngError, RecordPngWarning);
  if (reader->png != nullptr) reader->info = png_create_info_struct(reader->png);
  // info is still null if either creation failed, so one test covers both.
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

// Follows a successful OpenPngReader. alpha may be null; on false the image may be partly filled.
bool ReadPngRgb(PngReader *reader, RgbImage *image, std::vector<uint8_t> *alpha, std::string *reason) {
  RowLayout layout;
  if (!UpdateGuarded(reader, &layout)) {
    *reason = std::string("damaged PNG: ") + reader->error.message;
    return false;
  }
  size_t pixels = static_cast<size_t>(reader->width) * reader->height;
  size_t rowBytes = static_cast<size_t>(reader->width) * layout.pixelBytes;
  // libpng writes its own row length through each pointer, so a longer one than the buffer is
  // sized for would overrun it.
  if (png_get_rowbytes(reader->png, reader->info) != rowBytes) {
    *reason = "PNG layout not understood";
    return false;
  }
  std::vector<uint8_t> read(rowBytes * reader->height, 0);
  reader->rows = RowPointers(read.data(), static_cast<int32_t>(reader->height), rowBytes);
  if (!ReadRowsGuarded(reader)) {
    *reason = std::string("damaged PNG: ") + reader->error.message;
    return false;
  }
  // Palette and entry alphas stay the property of libpng and last until the reader is closed.
  png_colorp palette = nullptr;
  int paletteSize = 0, transparentEntries = 0;
  png_bytep entryAlpha = nullptr;
  if (layout.indexed) {
    png_get_PLTE(reader->png, reader->info, &palette, &paletteSize);
    png_get_tRNS(reader->png, reader->info, &entryAlpha, &transparentEntries, nullptr);
  }
  image->width = static_cast<int32_t>(reader->width);
  image->height = static_cast<int32_t>(reader->height);
  image->rgb.resize(pixels * 3);
  if (alpha != nullptr) alpha->resize(pixels);
  reader->precision = {true, {0, 0}, 0};
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t *source = &read[i * layout.pixelBytes];
    uint8_t *rgb = &image->rgb[i * 3];
    // With a width of 640, i = 1283 is x = 3, y = 2.
    PixelPosition at = {static_cast<int32_t>(i % reader->width), static_cast<int32_t>(i / reader->width)};
    uint8_t opacity = 255;
    if (layout.indexed) {
      // Must come before the lookup: a palette of 16 admits indices 0 to 15 only.
      if (*source >= paletteSize) {
        *reason = "pixel (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ") has palette index " + std::to_string(*source) + ", and the palette has " +
                  std::to_string(paletteSize) + (paletteSize == 1 ? " colour" : " colours");
        return false;
      }
      rgb[0] = palette[*source].red;
      rgb[1] = palette[*source].green;
      rgb[2] = palette[*source].blue;
      // tRNS may cover just the first entries of the palette; the others are opaque.
      opacity = *source < transparentEntries ? entryAlpha[*source] : 255;
    } else if (layout.sixteenBits) {
      NarrowPixel(source, at, &reader->precision, rgb, &opacity);
    } else {
      std::copy(source, source + 3, rgb);
      opacity = source[3];
    }
    if (alpha != nullptr) (*alpha)[i] = opacity;
  }
  if (reader->error.warning[0] != '\0') {  // after the palette's check, which names the pixel
    *reason = std::string("damaged PNG: ") + reader->error.warning;
    return false;
  }
  return true;
}

// Leaves the file open for the caller. A second call does no harm, as png is null by then.
void ClosePngReader(PngReader *reader) {
  if (reader->png != nullptr) png_destroy_read_struct(&reader->png, reader->info ? &reader->info : nullptr, nullptr);
  reader->png = nullptr;
  reader->info = nullptr;
  reader->rows.clear();
}

// alpha, when given, holds one byte per pixel in the order of the image. The buffers are built
// here, outside the guarded function, so an error's jump does not skip their destructors.
bool WriteRgbPng(FILE *file, const RgbImage *image, const std::vector<uint8_t> *alpha, std::string *reason) {
  PngErrorState error;
  png_structp png = CreateWriter(&error);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  size_t pixelBytes = alpha != nullptr ? RgbaBytes : 3;
  std::vector<uint8_t> rgba;
  if (alpha != nullptr)
    for (size_t i = 0; i < alpha->size(); ++i) {
      rgba.insert(rgba.end(), &image->rgb[i * 3], &image->rgb[i * 3 + 3]);
      rgba.push_back((*alpha)[i]);
    }
  std::vector<png_bytep> rows = RowPointers(alpha != nullptr ? rgba.data() : image->rgb.data(), image->height,
                                            static_cast<size_t>(image->width) * pixelBytes);
  // A failed creation leaves info null, which skips the writing and goes straight to the clean-up.
  bool written = info != nullptr && WriteRgbGuarded(png, info, file, image, alpha != nullptr, rows.data());
  return FinishWrite(png, info, written, &error, reason);
}
