/*
 * Turns stored and generated cell streams into benchmark inputs, then runs each decoder over them
 * and compares the results. A stream goes to a scratch file, through the reference decoder to a
 * DIB, and from that DIB into a PNG, so the PNG decoders work on the same pixels as GetPicture.
 * DIB rows are stored bottom line first while PNG rows run top-down, and the helpers that cross
 * between the two flip the row number. Pictures must be made before anything decodes them, and
 * FreeBenchPictures has to run even after a failed MakeBenchPictures, because the scratch folder
 * may already exist.
 */
#include "bench/bench_pictures.h"

#include <png.h>
#include <spng.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <utility>

#include "decoder/cell_stream_format.h"
#include "dib/dib_image.h"
#include "plugin/plugin_api.h"
#include "support/cell_stream_model.h"

namespace {

constexpr int32_t DibRowBytes = PictureWidth / 2;  // two pixels per byte
constexpr int32_t DibColours = 8;                  // the digital palette's entries
constexpr int32_t ColourEntryBytes = 4;            // blue, green, red, reserved
// The colour table has 16 slots although 8 are used, so every value a 4-bit pixel can hold has an
// entry inside the block.
constexpr int32_t DibInfoBytes = DibHeaderBytes + 16 * ColourEntryBytes + DibSpareBytes;
// 8 signature bytes, 4 of chunk length, 4 of chunk type, 4 of width and 4 of height come first:
// 24.
constexpr size_t PngBitDepthAt = 24;               // in the IHDR chunk, right after the signature
constexpr size_t PngColourTypeAt = 25;
constexpr uint8_t PngPaletteColourType = 3;
constexpr uint8_t TallHeader = 2;                  // 6-byte patterns, 4-line cells
constexpr size_t CellsPerScatteredGroup = 8;       // 2000 groups of single cells
constexpr uint32_t PictureSeed = 20261220;         // the same pictures on every run

// The realistic pictures, named after their files in the source tree: the
// samples, which the encoder made from images of our own generator, and two
// busy pictures, seeded plasmas that the encoder dithered
// (bench/pictures/make-busy-pictures.sh), whose groups paint each cell
// about three times.
constexpr const char *PictureFiles[] = {
    "samples/colour_bars_200.trv", "samples/test_card_200.trv", "samples/test_card_400.trv",
    "samples/gradients_200.trv",   "samples/gradients_400.trv", "samples/mandelbrot_400.trv",
    "bench/pictures/busy_200.trv", "bench/pictures/busy_400.trv"};

// For "samples/test_card_200.trv" the name starts at 8 and the dot is at 21, so 13 characters are
// kept. Without a slash, npos + 1 wraps to 0 and the name starts at the beginning.
std::string FileStem(const std::string &path) {
  size_t start = path.rfind('/') + 1;
  return path.substr(start, path.rfind('.') - start);
}

bool ReadFile(const std::string &path, Bytes *bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // An empty file counts as unreadable, so a stream taken from the source tree has at least one
  // byte.
  return !bytes->empty();
}

bool WriteFile(const std::string &path, const Bytes &bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

// Keeps the low 8 bits of each draw. The generator comes in by pointer so that successive calls
// continue one sequence instead of repeating it.
void AppendRandomBytes(std::mt19937 *random, size_t count, Bytes *stream) {
  for (size_t i = 0; i < count; ++i) stream->push_back(static_cast<uint8_t>((*random)()));
}

// Every cell painted by a group of single cells, the cells of one group
// spread over the whole grid: the painter's worst memory access.
Bytes ScatteredStream() {
  std::mt19937 random(PictureSeed);
  std::vector<int32_t> cells(GridCells);
  std::iota(cells.begin(), cells.end(), 0);
  // A permutation of the cell numbers: each cell is painted exactly once and no fill patterns need
  // to follow the groups. The generator then goes on to supply the patterns, so an extra draw here
  // would change those too.
  std::shuffle(cells.begin(), cells.end(), random);
  Bytes stream;
  for (size_t first = 0; first < cells.size(); first += CellsPerScatteredGroup) {
    stream.push_back(TallHeader);
    AppendRandomBytes(&random, LongPatternBytes, &stream);
    stream.push_back(StreamEndMark);  // no region entries
    // Needs a cell count divisible by the group size, as 16000 / 8 = 2000 is; a shorter last group
    // would read past the end of the list. A group takes 1 + 6 + 1 + 16 + 1 = 25 bytes, the whole
    // stream 2000 * 25 + 1 = 50001.
    for (size_t i = first; i < first + CellsPerScatteredGroup; ++i) {
      stream.push_back(static_cast<uint8_t>(cells[i] % GridColumns));
      stream.push_back(static_cast<uint8_t>(cells[i] / GridColumns));
    }
    stream.push_back(StreamEndMark);
  }
  stream.push_back(StreamEndMark);
  return stream;
}

// No cell painted by a group: one empty group of header 2 sets 400 lines,
// then 16000 six-byte fill patterns, the longest stream there is.
Bytes AllFillStream() {
  std::mt19937 random(PictureSeed);
  Bytes stream = {TallHeader};
  AppendRandomBytes(&random, LongPatternBytes, &stream);
  // The marks end, in this order, the region entries, the single cells and the list of groups.
  // With the header and its pattern that makes 10 bytes before the 96000 bytes of fill patterns.
  stream.insert(stream.end(), {StreamEndMark, StreamEndMark, StreamEndMark});
  AppendRandomBytes(&random, GridCells * LongPatternBytes, &stream);
  return stream;
}

int32_t DibColourAt(const DibCopy *dib, int32_t lines, int32_t x, int32_t y) {
  // Takes y counted from the top. With 200 lines, y = 0 reads stored row 199; x = 5 reads byte 2
  // of that row and, being odd, its low half.
  uint8_t pair = dib->bits[static_cast<size_t>(lines - 1 - y) * DibRowBytes + x / 2];
  return x % 2 == 0 ? pair >> 4 : pair & 0x0F;
}

// The reference decoding as a 4-bit palette PNG of the same eight colours.
bool EncodePng(const DibCopy *dib, int32_t lines, Bytes *png, std::string *reason) {
  Bytes indices(static_cast<size_t>(PictureWidth) * lines);
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < PictureWidth; ++x)
      indices[static_cast<size_t>(y) * PictureWidth + x] = static_cast<uint8_t>(DibColourAt(dib, lines, x, y));
  Bytes colourMap;
  for (int32_t i = 0; i < DibColours; ++i) {
    const uint8_t *entry = dib->info.data() + DibHeaderBytes + ColourEntryBytes * i;  // blue, green, red, reserved
    // Table entries start with blue, and libpng's RGB colour map wants red first, so the three
    // bytes are reversed.
    colourMap.insert(colourMap.end(), {entry[2], entry[1], entry[0]});
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = PictureWidth;
  image.height = static_cast<png_uint_32>(lines);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  // The entry count also decides the bit depth: libpng picks the smallest that can index the map,
  // which for 8 entries is 4 bits. Sixteen or fewer are needed to stay there, and more than four.
  image.colormap_entries = DibColours;
  png_alloc_size_t size = 0;
  // With no output buffer, libpng only reports the size needed; the second call writes into a
  // buffer of that size. A row stride of 0 means rows without gaps, which is how the indices are
  // laid out.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, indices.data(), 0, colourMap.data())) {
    *reason = std::string("libpng cannot write the picture: ") + image.message;
    return false;
  }
  png->resize(size);
  if (!png_image_write_to_memory(&image, png->data(), &size, 0, indices.data(), 0, colourMap.data())) {
    *reason = std::string("libpng cannot write the picture: ") + image.message;
    return false;
  }
  png->resize(size);
  // The size test comes first so that the two header bytes exist before they are read.
  if (png->size() <= PngColourTypeAt || (*png)[PngBitDepthAt] != 4 || (*png)[PngColourTypeAt] != PngPaletteColourType) {
    *reason = "libpng did not write a 4-bit palette PNG";
    return false;
  }
  return true;
}

bool FinishPicture(const std::string &folder, BenchPicture *picture, std::string *reason) {
  // Set before the write, so FreeBenchPictures also unlinks a file whose writing failed part way.
  picture->filePath = folder + "/" + picture->name + ".trv";
  if (!WriteFile(picture->filePath, picture->stream)) {
    *reason = picture->filePath + ": cannot write the scratch file";
    return false;
  }
  DibCopy dib;
  if (DecodeWithReference(picture, &dib) != StatusOk) {
    *reason = picture->name + ": the reference decoder does not read the stream";
    return false;
  }
  // The line count is derived from the decoded bits, not from the picture's name, and EncodePng
  // and DecodeWithLibpng rely on it.
  picture->lines = static_cast<int32_t>(dib.bits.size() / DibRowBytes);
  picture->dibBytes = dib.info.size() + dib.bits.size();
  if (!EncodePng(&dib, picture->lines, &picture->png, reason)) {
    *reason = picture->name + ": " + *reason;
    return false;
  }
  return true;
}

// Copies only; the caller still owns both blocks and frees them. A null handle leaves its vector
// empty, so nothing from an earlier decode remains in a reused copy.
void CopyDib(HGLOBAL info, HGLOBAL bits, DibCopy *copy) {
  copy->info.clear();
  copy->bits.clear();
  if (info != nullptr) {
    const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(info));
    copy->info.assign(bytes, bytes + GlobalSize(info));
    GlobalUnlock(info);
  }
  if (bits != nullptr) {
    const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(bits));
    copy->bits.assign(bytes, bytes + GlobalSize(bits));
    GlobalUnlock(bits);
  }
}

}  // namespace

bool MakeBenchPictures(const std::string &sourceFolder, BenchPictures *pictures, std::string *reason) {
  // A writable array, since mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/iftrv-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    *reason = "cannot make a scratch folder in /tmp";
    return false;
  }
  // Recorded before anything else can fail, so that FreeBenchPictures can remove the folder after
  // any later error.
  pictures->scratchFolder = folder;
  for (const char *file : PictureFiles) {
    BenchPicture picture;
    picture.name = FileStem(file);
    std::string path = sourceFolder + "/" + file;
    if (!ReadFile(path, &picture.stream)) {
      *reason = path + ": cannot read the picture";
      return false;
    }
    pictures->pictures.push_back(picture);
  }
  pictures->pictures.push_back({"scattered", ScatteredStream(), "", {}, 0, 0});
  pictures->pictures.push_back({"all_fill", AllFillStream(), "", {}, 0, 0});
  for (BenchPicture &picture : pictures->pictures)
    if (!FinishPicture(pictures->scratchFolder, &picture, reason)) return false;
  return true;
}

void FreeBenchPictures(BenchPictures *pictures) {
  // Files go first because rmdir removes only an empty folder. An empty path marks a picture that
  // FinishPicture never reached. Clearing both fields afterwards makes a second call harmless.
  for (const BenchPicture &picture : pictures->pictures)
    if (!picture.filePath.empty()) unlink(picture.filePath.c_str());
  if (!pictures->scratchFolder.empty()) rmdir(pictures->scratchFolder.c_str());
  pictures->pictures.clear();
  pictures->scratchFolder.clear();
}

// The pointer is borrowed from the picture and is good only while its stream and path stay
// unchanged.
const char *PictureSource(const BenchPicture *picture, uint32_t sourceKind) {
  return sourceKind == SourceMemory ? reinterpret_cast<const char *>(picture->stream.data())
                                    : picture->filePath.c_str();
}

int32_t DecodeWithGetPicture(const BenchPicture *picture, uint32_t sourceKind, DibCopy *copy) {
  HGLOBAL info = nullptr;
  HGLOBAL bits = nullptr;
  int32_t status = GetPicture(PictureSource(picture, sourceKind), 0, sourceKind, &info, &bits, nullptr, 0);
  // The timed runs pass null, which keeps the cost of copying the blocks out of the measurement.
  if (copy != nullptr) {
    copy->status = status;
    CopyDib(info, bits, copy);
  }
  GlobalFree(info);
  GlobalFree(bits);
  return status;
}

int32_t DecodeWithReference(const BenchPicture *picture, DibCopy *copy) {
  ModelPicture decoded = DecodeWithModel(picture->stream);
  bool decodedWhole = decoded.status == StatusOk;
  // Built before the null test, so a timed run without a copy still pays for producing the pixels.
  Bytes bits = decodedWhole ? ModelDibBits(decoded) : Bytes();
  if (copy != nullptr) {
    copy->status = decoded.status;
    copy->info = decodedWhole ? ModelDibInfo(decoded.lines) : Bytes();
    copy->bits = std::move(bits);
  }
  return decoded.status;
}

namespace {

// The PNG in memory as libpng's input, every read checked against its end.
struct PngInput {
  const uint8_t *next;
  const uint8_t *end;
};

void ReadPngInput(png_structp png, png_bytep data, size_t size) {
  auto *input = static_cast<PngInput *>(png_get_io_ptr(png));
  // png_error does not return; it jumps back to the setjmp in ReadPackedRows, so the copy below
  // never runs past the end of the PNG.
  if (static_cast<size_t>(input->end - input->next) < size) png_error(png, "the PNG ends early");
  std::memcpy(data, input->next, size);
  input->next += size;
}

// Kept apart from DecodeWithLibpng so that no object with a destructor lives
// in the frame that png_error's longjmp unwinds.
bool ReadPackedRows(const Bytes *file, png_bytep *rows, png_uint_32 lines) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  PngInput input = {file->data(), file->data() + file->size()};
  // Later libpng errors land here, so this must precede the calls that read. The pointers and the
  // input are set before it and png and info are not reassigned in between, so their values still
  // hold after a jump.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &input, ReadPngInput);
  png_read_info(png, info);
  // The row buffers are sized for exactly this form. Any other width, height or depth could make
  // libpng write a different number of bytes than they hold, so nothing is read unless all of it
  // matches.
  bool packedPalette = png_get_image_width(png, info) == PictureWidth && png_get_image_height(png, info) == lines &&
                       png_get_bit_depth(png, info) == 4 && png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
                       png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
  if (packedPalette) png_read_image(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return packedPalette;
}

}  // namespace

bool DecodeWithLibpng(const BenchPicture *picture, Bytes *packed) {
  // Resized before the row pointers are taken, because growing may move the storage. Repeated
  // calls with the same vector keep its size and allocate nothing here.
  packed->resize(static_cast<size_t>(picture->lines) * DibRowBytes);
  // One pointer per line on the stack, so picture->lines must not exceed TallPictureLines.
  png_bytep rows[TallPictureLines];
  for (int32_t y = 0; y < picture->lines; ++y) rows[y] = packed->data() + static_cast<size_t>(y) * DibRowBytes;
  return ReadPackedRows(&picture->png, rows, static_cast<png_uint_32>(picture->lines));
}

bool DecodeWithLibspng(const BenchPicture *picture, Bytes *packed) {
  spng_ctx *context = spng_ctx_new(0);
  if (context == nullptr) return false;
  size_t bytes = 0;
  // libspng returns 0 for success. The output size is asked for before decoding, and the context
  // is freed on both outcomes.
  bool done = spng_set_png_buffer(context, picture->png.data(), picture->png.size()) == 0 &&
              spng_decoded_image_size(context, SPNG_FMT_PNG, &bytes) == 0;
  if (done) {
    packed->resize(bytes);
    done = spng_decode_image(context, packed->data(), packed->size(), SPNG_FMT_PNG, 0) == 0;
  }
  spng_ctx_free(context);
  return done;
}

bool SamePackedRows(const DibCopy *dib, const Bytes *packed) {
  int32_t lines = static_cast<int32_t>(dib->bits.size() / DibRowBytes);
  // Equal sizes keep every row range below inside both buffers. For 200 lines, packed row 0 is
  // then compared with stored row 199.
  if (packed->size() != dib->bits.size()) return false;
  for (int32_t y = 0; y < lines; ++y)
    if (!std::equal(packed->begin() + y * DibRowBytes, packed->begin() + (y + 1) * DibRowBytes,
                    dib->bits.begin() + (lines - 1 - y) * DibRowBytes))
      return false;
  return true;
}

Bytes DibRgb(const DibCopy *dib) {
  int32_t lines = static_cast<int32_t>(dib->bits.size() / DibRowBytes);
  Bytes rgb;
  // An info block of another size gives an empty result instead of a read beyond its colour table;
  // compared with a picture that has pixels, that counts as a difference.
  if (dib->info.size() != DibInfoBytes) return rgb;
  for (int32_t y = 0; y < lines; ++y) {
    for (int32_t x = 0; x < PictureWidth; ++x) {
      const uint8_t *entry = dib->info.data() + DibHeaderBytes + ColourEntryBytes * DibColourAt(dib, lines, x, y);
      rgb.insert(rgb.end(), {entry[2], entry[1], entry[0]});
    }
  }
  return rgb;
}

