// The library face as its users see it: libtrv.so.1 through trv.h, checked
// against the pictures that the plug-in (libiftrv.so) gives for the same
// streams.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "plugin/plugin_api.h"
#include "support/case_names.h"
#include "support/sample_pictures.h"
#include "support/sample_streams.h"
#include "support/test_files.h"
#include "trv/trv.h"

namespace {

// At 640 pixels a row takes 320 bytes, so no padding follows it and DIB row n starts at byte n *
// 320.
constexpr size_t DibRowBytes = TRV_WIDTH / 2;  // 4 bits a pixel, rows already a multiple of 4 bytes

struct StreamCase {
  std::string label;
  Bytes stream;
};

// Called from test bodies and also while googletest registers the parameterized suite, so the
// sample files are then read outside any test.
std::vector<StreamCase> SampleAndEdgeStreams() {
  std::vector<StreamCase> cases;
  for (const SamplePicture &sample : ListSamplePictures(SAMPLES_FOLDER))
    cases.push_back({sample.label, ReadWholeFile(sample.stream)});
  cases.push_back({"eleven_bytes", ElevenByteStream()});
  cases.push_back({"mixed_forms", MixedFormsStream()});
  cases.push_back({"compact_tall", CompactTallStream()});
  cases.push_back({"compact_short", CompactShortStream()});
  return cases;
}

// The plug-in's picture of a memory image as colour numbers, rows top-down;
// empty when GetPicture refuses it.
Bytes PluginPixels(const Bytes &stream, int32_t *lines) {
  HGLOBAL info = nullptr;
  HGLOBAL bits = nullptr;
  if (GetPicture(reinterpret_cast<const char *>(stream.data()), 0, SourceMemory, &info, &bits, nullptr, 0) != StatusOk)
    return {};
  // The height must be read before the unlock, because the pointer is good only while the block is
  // locked.
  const auto *header = static_cast<const BITMAPINFOHEADER *>(GlobalLock(info));
  *lines = header->biHeight;
  GlobalUnlock(info);
  const auto *dib = static_cast<const uint8_t *>(GlobalLock(bits));
  Bytes pixels(static_cast<size_t>(TRV_WIDTH) * *lines);
  for (int32_t line = 0; line < *lines; ++line) {
    const uint8_t *row = dib + (*lines - 1 - line) * DibRowBytes;
    // Each byte holds two pixels, the left one in the high nibble: pixel 0 is row[0] >> 4, pixel 1
    // is row[0] & 0x0F.
    for (int32_t x = 0; x < TRV_WIDTH; ++x)
      pixels[line * TRV_WIDTH + x] = (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2]) & 0x0F;
  }
  GlobalUnlock(bits);
  // After StatusOk both blocks belong to the caller. The pixels have been copied out by now, so
  // nothing returned points into them.
  GlobalFree(info);
  GlobalFree(bits);
  return pixels;
}

// A decode of exactly `size` bytes in a heap block of that size, so that
// AddressSanitizer sees any read past the end.
trv_status DecodeExact(const Bytes &stream, size_t size, trv_picture *picture) {
  // An empty vector's data() may be null, which trv_decode answers with TRV_BAD_ARGUMENT. A block
  // of at least one byte keeps the pointer non-null, so that an empty input is judged by its size.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(size, 1)]);
  // `size` must not exceed stream.size(), or the copy itself would read past the vector.
  std::copy(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size), copy.get());
  return trv_decode(copy.get(), size, picture);
}

// Only the rows the picture has: 128,000 bytes for 200 lines, 256,000 for 400, the same length
// that PluginPixels returns.
Bytes StoredPixels(const trv_picture &picture) {
  return Bytes(picture.pixels, picture.pixels + static_cast<size_t>(TRV_WIDTH) * picture.lines);
}

// For 200 lines this checks the last 128,000 bytes of the record; for 400 lines the range is empty
// and the answer is true.
bool RowsBeyondAreZero(const trv_picture &picture) {
  const uint8_t *end = picture.pixels + sizeof picture.pixels;
  return std::all_of(picture.pixels + static_cast<size_t>(TRV_WIDTH) * picture.lines, end,
                     [](uint8_t pixel) { return pixel == 0; });
}

struct TrailingCase {
  StreamCase stream;
  size_t trailingBytes;
};

// The count keeps apart the cases made from one stream, e.g. "eleven_bytes trailing 0" and
// "eleven_bytes trailing 5".
std::string LabelOf(const TrailingCase &c) { return c.stream.label + " trailing " + std::to_string(c.trailingBytes); }

class FaceDecode : public testing::TestWithParam<TrailingCase> {};

TEST_P(FaceDecode, GivesThePluginsPixelsAndTheStreamsOwnLength) {
  const TrailingCase &param = GetParam();
  Bytes input = Join({param.stream.stream, Bytes(param.trailingBytes, 0x5A)});
  auto picture = std::make_unique<trv_picture>();
  ASSERT_EQ(DecodeExact(input, input.size(), picture.get()), TRV_OK);

  int32_t lines = 0;
  Bytes expected = PluginPixels(input, &lines);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(picture->width, TRV_WIDTH);
  EXPECT_EQ(picture->lines, lines);
  EXPECT_EQ(picture->line_scale, lines == 200 ? 2 : 1);
  EXPECT_EQ(picture->reserved, 0);
  EXPECT_TRUE(StoredPixels(*picture) == expected);
  EXPECT_TRUE(RowsBeyondAreZero(*picture));

  // The stream's own length: all of it is needed, and trailing bytes are not counted.
  size_t streamBytes = static_cast<size_t>(picture->stream_bytes);
  // True when the stream itself has at least one byte. It stands before the subtraction below,
  // which is unsigned and would wrap.
  ASSERT_GE(input.size(), param.trailingBytes + 1);
  // An upper bound only, since a case's stream may itself hold bytes after the picture's end. The
  // next two decodes fix the exact length: one byte less is cut, the length itself suffices.
  EXPECT_LE(streamBytes, input.size() - param.trailingBytes);
  auto shorter = std::make_unique<trv_picture>();
  EXPECT_EQ(DecodeExact(input, streamBytes - 1, shorter.get()), TRV_TRUNCATED);
  EXPECT_EQ(DecodeExact(input, streamBytes, shorter.get()), TRV_OK);
  EXPECT_EQ(shorter->stream_bytes, streamBytes);
}

std::vector<TrailingCase> TrailingCases() {
  std::vector<TrailingCase> cases;
  for (const StreamCase &stream : SampleAndEdgeStreams())
    for (size_t trailing : {0, 1, 5}) cases.push_back({stream, trailing});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Streams, FaceDecode, testing::ValuesIn(TrailingCases()), NamedByLabel());

TEST(FaceDecodeErrors, EveryPrefixOfASampleIsTruncated) {
  Bytes stream = ReadWholeFile(std::string(SAMPLES_FOLDER) + "/test_card_200.trv");
  auto whole = std::make_unique<trv_picture>();
  ASSERT_EQ(DecodeExact(stream, stream.size(), whole.get()), TRV_OK);
  // If the file held trailing bytes, its longest prefixes would still be complete pictures and the
  // loop below would wrongly expect them to be cut.
  ASSERT_EQ(whole->stream_bytes, stream.size());
  auto picture = std::make_unique<trv_picture>();
  // Starts at 1 because an empty input is TRV_NOT_A_PICTURE, not truncated.
  for (size_t size = 1; size < stream.size(); ++size) {
    ASSERT_EQ(DecodeExact(stream, size, picture.get()), TRV_TRUNCATED) << size << " bytes";
    // The record starts zeroed and no prefix succeeds, so a value other than 0 means that a decode
    // stored the height before it knew the stream was complete.
    ASSERT_EQ(picture->lines, 0) << "a failed decode leaves no picture size";
  }
}

TEST(FaceDecodeErrors, InputThatIsNoPicture) {
  // Bytes 4 and 255 are the two ends of the refused range, as 0 to 3 start a picture.
  const struct {
    const char *label;
    Bytes stream;
  } cases[] = {{"empty", {}}, {"first byte 4", {0x04, 0xFF}}, {"first byte FF", {0xFF, 0x00, 0x00, 0x00}}};
  auto picture = std::make_unique<trv_picture>();
  for (const auto &c : cases) EXPECT_EQ(DecodeExact(c.stream, c.stream.size(), picture.get()), TRV_NOT_A_PICTURE) << c.label;
}

TEST(FaceDecodeErrors, NullArguments) {
  Bytes stream = ElevenByteStream();
  auto picture = std::make_unique<trv_picture>();
  EXPECT_EQ(trv_decode(nullptr, 11, picture.get()), TRV_BAD_ARGUMENT);
  EXPECT_EQ(trv_decode(stream.data(), stream.size(), nullptr), TRV_BAD_ARGUMENT);
  size_t written = 0;
  EXPECT_EQ(trv_encode(nullptr, 200, nullptr, 0, &written), TRV_BAD_ARGUMENT);
  // The record is still all zeros, a valid picture of colour 0, so the null `written` is the only
  // thing to refuse.
  EXPECT_EQ(trv_encode(picture->pixels, 200, nullptr, 0, nullptr), TRV_BAD_ARGUMENT);
}

// Every pixel comes back from an encoding, and the size query agrees with
// what is written.
void ExpectRoundTrip(const uint8_t *pixels, int32_t lines, const std::string &label) {
  size_t needed = 0;
  // A failed ASSERT leaves only this helper; the calling test goes on with its next picture, hence
  // the label in each message.
  ASSERT_EQ(trv_encode(pixels, lines, nullptr, 0, &needed), TRV_OK) << label;
  // Three spare bytes are offered to the encoder as capacity, so it must stop at its own length
  // and not at the buffer's end.
  Bytes stream(needed + 3, 0xEE);
  size_t written = 0;
  ASSERT_EQ(trv_encode(pixels, lines, stream.data(), stream.size(), &written), TRV_OK) << label;
  EXPECT_EQ(written, needed) << label;
  EXPECT_EQ(stream[needed], 0xEE) << label << ": written beyond the stream";

  auto decoded = std::make_unique<trv_picture>();
  ASSERT_EQ(DecodeExact(stream, written, decoded.get()), TRV_OK) << label;
  EXPECT_EQ(decoded->lines, lines) << label;
  // Equality shows that the encoder leaves no bytes at the end that the decoder would count as
  // trailing.
  EXPECT_EQ(decoded->stream_bytes, written) << label;
  EXPECT_EQ(std::memcmp(decoded->pixels, pixels, static_cast<size_t>(TRV_WIDTH) * lines), 0) << label;
}

TEST(FaceEncode, RoundTripsEverySamplePicture) {
  auto picture = std::make_unique<trv_picture>();
  for (const StreamCase &c : SampleAndEdgeStreams()) {
    ASSERT_EQ(DecodeExact(c.stream, c.stream.size(), picture.get()), TRV_OK) << c.label;
    // Only the pixels have to come back; the new stream is not compared with the one they were
    // decoded from.
    ExpectRoundTrip(picture->pixels, picture->lines, c.label);
  }
}

TEST(FaceEncode, RoundTripsNoise) {
  // The standard fixes mt19937's sequence for a seed, so every run and platform draws the same
  // noise.
  std::mt19937 random(7);
  Bytes pixels(static_cast<size_t>(TRV_WIDTH) * TRV_MAX_LINES);
  for (uint8_t &pixel : pixels) pixel = static_cast<uint8_t>(random() % TRV_COLOURS);
  ExpectRoundTrip(pixels.data(), 200, "noise_200");
  ExpectRoundTrip(pixels.data(), 400, "noise_400");
}

TEST(FaceEncode, RefusesWhatItCannotEncode) {
  Bytes pixels(static_cast<size_t>(TRV_WIDTH) * TRV_MAX_LINES, 3);
  // Any value but 0 would do: it shows that the refused call below sets `written` itself.
  size_t written = 99;
  EXPECT_EQ(trv_encode(pixels.data(), 300, nullptr, 0, &written), TRV_BAD_ARGUMENT);
  EXPECT_EQ(written, 0u);
  // One pixel in row 57, offset 36,483, lies well inside the 200 lines and is one above the
  // highest colour, so checking only the first pixels would miss it.
  pixels[640 * 57 + 3] = 8;
  EXPECT_EQ(trv_encode(pixels.data(), 200, nullptr, 0, &written), TRV_BAD_ARGUMENT);

  pixels[640 * 57 + 3] = 7;
  size_t needed = 0;
  ASSERT_EQ(trv_encode(pixels.data(), 200, nullptr, 0, &needed), TRV_OK);
  // One byte too few, filled with a marker so that even a partial write shows.
  Bytes small(needed - 1, 0xEE);
  EXPECT_EQ(trv_encode(pixels.data(), 200, small.data(), small.size(), &written), TRV_BAD_ARGUMENT);
  EXPECT_EQ(written, needed) << "the size needed is still reported";
  EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t byte) { return byte == 0xEE; }));
}

std::string Reason(trv_status status, const Bytes &bytes) {
  char text[TRV_REASON_CAPACITY];
  size_t length = trv_reason(status, bytes.data(), bytes.size(), text, sizeof text);
  // trv_reason returns the whole sentence's length even when it cuts the text, so a length below
  // the capacity proves that nothing was cut.
  EXPECT_LT(length, sizeof text);
  EXPECT_EQ(std::strlen(text), length);
  return text;
}

TEST(FaceTexts, ReasonsSayWhatTheBytesHold) {
  Bytes stream = ReadWholeFile(std::string(SAMPLES_FOLDER) + "/test_card_200.trv");
  auto picture = std::make_unique<trv_picture>();
  // The sentences also cover the singular "1 byte" and the comma in "1,234". The sample must be
  // longer than 1,234 bytes for the last case to be a real prefix.
  const struct {
    const char *label;
    Bytes bytes;
    const char *reason;
  } cases[] = {
      {"empty", {}, "it is empty"},
      {"png", {0x89, 'P', 'N', 'G'}, "its first byte is 137, and a Derez(4bit) picture starts with 0 to 3"},
      {"first byte 4", {0x04, 0x00}, "its first byte is 4, and a Derez(4bit) picture starts with 0 to 3"},
      {"one byte", {0x00}, "it is cut short: its stream stops after 1 byte, before the picture is complete"},
      {"cut", Bytes(stream.begin(), stream.begin() + 1234),
       "it is cut short: its stream stops after 1,234 bytes, before the picture is complete"},
  };
  for (const auto &c : cases) {
    trv_status status = DecodeExact(c.bytes, c.bytes.size(), picture.get());
    EXPECT_EQ(Reason(status, c.bytes), c.reason) << c.label;
  }
  EXPECT_EQ(Reason(TRV_OUT_OF_MEMORY, stream), "out of memory");
  char unknown[TRV_REASON_CAPACITY];
  for (int outside : {-1, 5, INT_MAX, INT_MIN}) {
    trv_reason(outside, stream.data(), stream.size(), unknown, sizeof unknown);
    EXPECT_STREQ(unknown, "unknown status") << outside;
  }

  // Too large is told from the size alone, without reading the bytes.
  const char *tooLarge = "it is larger than 16 MiB, far more than a Derez(4bit) picture takes";
  // The first size over the limit, 16,777,217, and the largest possible. The status passed says
  // truncated, yet the size must decide.
  for (size_t size : {size_t{TRV_MAX_INPUT_BYTES} + 1, SIZE_MAX}) {
    char text[TRV_REASON_CAPACITY];
    EXPECT_EQ(trv_reason(TRV_TRUNCATED, nullptr, size, text, sizeof text), std::strlen(tooLarge));
    EXPECT_STREQ(text, tooLarge);
  }
  // Exactly 16 MiB is still within the limit, so the status decides the words again.
  EXPECT_EQ(Reason(TRV_TRUNCATED, Bytes(TRV_MAX_INPUT_BYTES, 0)),
            "it is cut short: its stream stops after 16,777,216 bytes, before the picture is complete");
  char small[8] = "xxxxxxx";
  // Capacity 6 leaves room for five characters and the 0, giving "it is", while the returned
  // length stays 11.
  EXPECT_EQ(trv_reason(TRV_NOT_A_PICTURE, nullptr, 0, small, 6), std::strlen("it is empty"));
  EXPECT_STREQ(small, "it is");
}

TEST(FaceTexts, VersionStatusTextsAndColours) {
  EXPECT_STREQ(trv_version(), TRV_EXPECTED_VERSION);
  for (int status = TRV_OK; status <= TRV_BAD_ARGUMENT; ++status)
    EXPECT_GT(std::strlen(trv_status_text(static_cast<trv_status>(status))), 1u);
  EXPECT_STREQ(trv_status_text(TRV_TRUNCATED), "the stream ends before the picture is complete");
  // 7 is the largest value this enum can hold in C++, as its enumerators need three bits; values
  // further out go in as plain int below.
  EXPECT_STREQ(trv_status_text(static_cast<trv_status>(7)), "unknown status");
  EXPECT_EQ(trv_max_input_bytes(), size_t{16} << 20) << "callers without the header see the same limit";
  EXPECT_EQ(trv_max_input_bytes(), TRV_MAX_INPUT_BYTES);
  // 256 narrowed to a byte would be 0, TRV_OK, so it catches a lookup that drops the high bits.
  for (int outside : {-1, 5, 8, 255, 256, INT_MAX, INT_MIN})
    EXPECT_STREQ(trv_status_text(outside), "unknown status") << outside;

  // Each row is red, green, blue. Colour 6 is red 2 plus green 4, hence 255, 255, 0.
  const uint8_t expected[TRV_COLOURS][3] = {{0, 0, 0},   {0, 0, 255},   {255, 0, 0},   {255, 0, 255},
                                            {0, 255, 0}, {0, 255, 255}, {255, 255, 0}, {255, 255, 255}};
  for (int32_t colour = 0; colour < TRV_COLOURS; ++colour) {
    // 1 occurs in no expected colour, so a component left unwritten fails the comparison.
    uint8_t rgb[3] = {1, 1, 1};
    trv_colour_rgb(colour, rgb);
    EXPECT_EQ(Bytes(rgb, rgb + 3), Bytes(expected[colour], expected[colour] + 3)) << colour;
  }
  uint8_t rgb[3] = {1, 1, 1};
  trv_colour_rgb(8, rgb);
  EXPECT_EQ(Bytes(rgb, rgb + 3), Bytes({0, 0, 0}));
}

}  // namespace
