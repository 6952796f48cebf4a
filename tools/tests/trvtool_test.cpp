// trvtool run as its user runs it: every sample converts to its golden PNG,
// the options do what they say, and every failure is one clear line in
// words, a non-zero exit and no partial file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/reason_files.h"
#include "support/sample_pictures.h"
#include "support/test_files.h"
#include "trv/trv.h"
#include "tools/tests/tool_runs.h"

namespace {

// By default as a viewer shows it (a 200-line picture with each line twice),
// with --exact-pixels as the golden rendering itself.
TEST(TrvtoolConvert, EverySampleMatchesItsGoldenPng) {
  // The list is read from the samples folder at run time, so a new sample joins this test without
  // a change here.
  std::vector<SamplePicture> samples = ListSamplePictures(SAMPLES_FOLDER);
  // Without a lower bound an empty or wrong folder would make the loops below run over nothing and
  // the test would pass having compared no picture.
  ASSERT_GE(samples.size(), 20u);
  for (bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "--exact-pixels" : "default");
    ScratchFolder folder;
    // One run converts the whole list into one flat folder, and results are looked up by base name
    // alone. Two samples with the same base name in different subfolders would therefore collide,
    // and the tool refuses the second of such a pair, as the case TwoInputsOneOutputName shows.
    std::vector<std::string> arguments = {"convert", "-d", folder.path()};
    if (exact) arguments.push_back("--exact-pixels");
    for (const SamplePicture &sample : samples) arguments.push_back(sample.stream);
    ToolRun run = RunTrvtool(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress bar when standard error is no terminal";
    // Standard output is compared whole, not searched, so one extra line or a wrong count fails.
    // Both numbers are the sample count because nothing here may fail or be skipped.
    EXPECT_EQ(run.out, "trvtool: converted " + std::to_string(samples.size()) + " of " +
                           std::to_string(samples.size()) + " files to PNG\n");
    for (const SamplePicture &sample : samples) {
      SCOPED_TRACE(sample.label);
      PngPicture golden = ReadPng(sample.golden);
      // The goldens hold the stored lines, so the expectation for the default run has to be turned
      // into the shown form first, while the exact run compares with the golden as it is.
      ExpectSamePicture(ReadPng(folder.path() + "/" + WithExtension(BaseName(sample.stream), ".png")),
                        exact ? golden : AsShown(golden));
    }
  }
}

// --exact-pixels keeps the stored lines, and pHYs carries the aspect:
// 72 x 36 dpi (2834 x 1417 pixels per metre) for 200 lines, 72 x 72 for 400.
TEST(TrvtoolConvert, PhysicalSizeGivesTwoByOnePixelsToShortPictures) {
  struct Case {
    const char *picture;
    int32_t lines;
    uint32_t yPerMetre;
  };
  // The values are dots per inch over 0.0254 metre with the fraction dropped: 72 / 0.0254 = 2834.6
  // becomes 2834, and 36 / 0.0254 = 1417.3 becomes 1417. Rounding to the nearest would give 2835
  // across, so an encoder that rounds fails here.
  for (const Case &picture : {Case{"test_card_200", 200, 1417u}, Case{"test_card_400", 400, 2834u}}) {
    SCOPED_TRACE(picture.picture);
    ScratchFolder folder;
    ToolRun run = RunTrvtool(
        {"convert", "--exact-pixels", "-d", folder.path(), Sample(std::string(picture.picture) + ".trv")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    PngPicture converted = ReadPng(folder.path() + "/" + picture.picture + ".png");
    // A PNG without a pHYs chunk has no resolution to compare, so its presence is settled before
    // the numbers below are looked at.
    ASSERT_TRUE(converted.read && converted.hasPhysical);
    EXPECT_EQ(converted.image.height, picture.lines);
    EXPECT_EQ(converted.xPerMetre, 2834u);
    EXPECT_EQ(converted.yPerMetre, picture.yPerMetre);
  }
}

// The default has its own name, --square-pixels, for those who said it.
TEST(TrvtoolConvert, SquarePixelsDoublesTheLinesOfShortPicturesOnly) {
  // The second option has no say in the shape of the pixels. It stands in so that the same checks
  // also run on the plain default, which proves that --square-pixels and the default give the same
  // pictures.
  for (const char *option : {"--square-pixels", "--jobs=1"}) {
    SCOPED_TRACE(option);
    ScratchFolder folder;
    ToolRun run = RunTrvtool(
        {"convert", option, "-d", folder.path(), Sample("test_card_200.trv"), Sample("test_card_400.trv")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    PngPicture doubled = ReadPng(folder.path() + "/test_card_200.png");
    PngPicture golden = ReadPng(Sample("test_card_200.png"));
    // This must stop the test and not merely note a failure, because the loop below indexes 400
    // lines and would read beyond a shorter picture.
    ASSERT_EQ(doubled.image.height, 400);
    // Three bytes a pixel, so a line takes 1,920 bytes.
    size_t line = 640 * 3;
    for (int32_t y = 0; y < 400; ++y)
      ASSERT_TRUE(std::equal(&doubled.image.rgb[y * line], &doubled.image.rgb[(y + 1) * line],
                             &golden.image.rgb[(y / 2) * line]))
          << "line " << y;
    // Equal densities both ways mean square pixels. After the doubling the two-to-one aspect lies
    // in the lines themselves, and leaving it in pHYs as well would stretch the picture twice.
    EXPECT_EQ(doubled.yPerMetre, doubled.xPerMetre);
    // The 400-line picture goes through the same run, which shows that the option is applied to
    // each input by its own height and not to the run as a whole.
    ExpectSamePicture(ReadPng(folder.path() + "/test_card_400.png"), ReadPng(Sample("test_card_400.png")));
  }
}

// Reads `size` bytes from the highest down, shifting the earlier ones up. The bytes 12 0B 00 00
// (hex) give 0, 0, 0x0B and then 0x0B12, which is 2834. The cast to uint8_t matters where char is
// signed: a byte of 0x80 or more would otherwise be widened with ones and spoil the higher bits.
// `size` may be at most 4, and the caller makes sure that the bytes are there.
uint32_t LittleEndian(const std::string &bytes, size_t at, int32_t size) {
  uint32_t value = 0;
  for (int32_t i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The BMP's pixels through its own colour table, top line first.
std::vector<uint8_t> BmpRgb(const std::string &bmp) {
  // The offsets are those of the BMP headers: 10 holds where the pixels start, 14 the size of the
  // info header, 18 the width and 22 the height. A positive height means that the bottom line is
  // stored first, and this reader handles that form alone.
  uint32_t bitsAt = LittleEndian(bmp, 10, 4);
  int32_t width = static_cast<int32_t>(LittleEndian(bmp, 18, 4));
  int32_t height = static_cast<int32_t>(LittleEndian(bmp, 22, 4));
  // The colour table follows the info header directly, so with a 40-byte header it starts at 14 +
  // 40 = 54.
  size_t table = 14 + LittleEndian(bmp, 14, 4);
  // BMP lines are padded to whole groups of 32 bits. For 640 pixels that is (2560 + 31) / 32 = 80
  // groups, so 320 bytes and no padding. The rounding counts only for widths that do not fill the
  // last group.
  size_t stride = (static_cast<size_t>(width) * 4 + 31) / 32 * 4;
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t byte = static_cast<uint8_t>(bmp[bitsAt + (height - 1 - y) * stride + x / 2]);
      size_t quad = table + 4 * static_cast<size_t>(x % 2 == 0 ? byte >> 4 : byte & 0xF);
      // Table entries are four bytes in the order blue, green, red and one unused, so they are
      // picked backwards to give RGB as the PNG reader does. Colour 1 of a table at 54 has its red
      // at 54 + 4 + 2 = 60.
      rgb.insert(rgb.end(), {static_cast<uint8_t>(bmp[quad + 2]), static_cast<uint8_t>(bmp[quad + 1]),
                             static_cast<uint8_t>(bmp[quad])});
    }
  return rgb;
}

// The header fields are checked one by one at their offsets before the pixels are decoded, so that
// a failure points at the field that is wrong and not just at a garbled picture.
TEST(TrvtoolConvert, BmpIsA4BitBottomUpDibBehindAFileHeader) {
  ScratchFolder folder;
  // Both forms are written to the same name, so the second pass replaces the file of the first.
  // That is why the command carries --force, and without it the second run would be refused.
  for (bool square : {false, true}) {
    SCOPED_TRACE(square ? "default" : "--exact-pixels");
    std::vector<std::string> arguments = {"convert", "--force", "-o", folder.path() + "/card.bmp"};
    if (!square) arguments.push_back("--exact-pixels");
    arguments.push_back(Sample("test_card_200.trv"));
    ASSERT_EQ(RunTrvtool(arguments).exitCode, 0);
    std::string bmp = ReadText(folder.path() + "/card.bmp");
    // The headers and the table take 118 bytes, so a longer file is sure to hold the fields read
    // below, which end at byte 45.
    ASSERT_GT(bmp.size(), 118u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(LittleEndian(bmp, 2, 4), bmp.size());
    // The sum is 118: a 14-byte file header, a 40-byte info header and 16 colours of four bytes.
    // The table has to be there in full, since four-bit pixels can name 16 colours although the
    // pictures use 8.
    EXPECT_EQ(LittleEndian(bmp, 10, 4), 14u + 40 + 16 * 4) << "header and colour table";
    EXPECT_EQ(LittleEndian(bmp, 28, 2), 4u) << "bits per pixel";
    EXPECT_EQ(LittleEndian(bmp, 22, 4), square ? 400u : 200u);
    EXPECT_EQ(LittleEndian(bmp, 38, 4), 2834u);
    // The same aspect rule as for PNG: lines already doubled have equal densities, stored lines
    // half the density down the page.
    EXPECT_EQ(LittleEndian(bmp, 42, 4), square ? 2834u : 1417u);
    // With 320 bytes a line the file must be 118 + 128,000 = 128,118 bytes by default and 64,118
    // with --exact-pixels. Stray bytes after the pixels would show up here.
    EXPECT_EQ(bmp.size(), 118u + 320 * (square ? 400 : 200));
    std::vector<uint8_t> golden = ReadPng(Sample("test_card_200.png")).image.rgb;
    std::vector<uint8_t> pixels = BmpRgb(bmp);
    size_t line = 640 * 3;
    for (size_t y = 0; y < pixels.size() / line; ++y)
      ASSERT_TRUE(std::equal(&pixels[y * line], &pixels[(y + 1) * line], &golden[(square ? y / 2 : y) * line]))
          << "line " << y;
  }
}

TEST(TrvtoolInfo, TellsSizeAspectAndTheStreamLengthUsed) {
  ScratchFolder folder;
  std::string card = ReadText(Sample("test_card_400.trv"));
  // The same bytes under another ending: the answer must differ by the note alone, which shows
  // that the picture is recognised by its contents and not by its name.
  WriteText(folder.path() + "/card.bin", card);
  // A long tail after the stream: the length comes from the stream, not the file.
  std::string tailed = folder.path() + "/tailed.trv";
  WriteText(tailed, card);
  // truncate lengthens the file with zero bytes to 15 x 1,048,576 = 15,728,640. That stays below
  // the 16 MiB at which the tool refuses a file, so the input is still read. The tail is then
  // 15,728,640 - 4,192 = 15,724,448 bytes.
  ASSERT_EQ(truncate(tailed.c_str(), 15 << 20), 0);
  ToolRun run = RunTrvtool({"info", Sample("edge/trailing_bytes.trv"), Sample("test_card_400.trv"),
                            folder.path() + "/card.bin", tailed});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string size = "4,192";  // test_card_400.trv's bytes
  // The expected texts spell the size out with its comma. When the sample is made anew with
  // another length, this stops the test with a plain reason before the text comparisons fail one
  // after another.
  ASSERT_EQ(card.size(), 4192u);
  // The searched pieces run up to the line's end, so anything appended after the trailing count,
  // such as a note that does not belong there, makes the search fail.
  EXPECT_NE(run.out.find("trailing_bytes.trv: picture, 640 x 200, pixels twice as tall as wide (72 x 36 dpi), "
                         "stream 11 of 16 bytes, 5 trailing\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("test_card_400.trv: picture, 640 x 400, square pixels (72 x 72 dpi), stream " + size +
                         " of " + size + " bytes, 0 trailing\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("card.bin: picture, 640 x 400, square pixels (72 x 72 dpi), stream " + size + " of " + size +
                         " bytes, 0 trailing; note: the name does not end in .trv or .tr4, and viewers go by the "
                         "ending\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("tailed.trv: picture, 640 x 400, square pixels (72 x 72 dpi), stream " + size +
                         " of 15,728,640 bytes, 15,724,448 trailing\n"),
            std::string::npos)
      << run.out;
}

// True when every byte sequence of `text` is well-formed UTF-8.
bool IsUtf8(const std::string &text) {
  // mbrtowc decodes by the character type of the current locale, so this has to come before the
  // loop. The setting holds for the whole test process, not just for this function.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // A zeroed state means that no character has been begun. It is carried through the loop as
  // mbrtowc demands.
  std::mbstate_t state = {};
  for (size_t at = 0; at < text.size();) {
    wchar_t character;
    size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
    // The two values tell an impossible sequence (-1) from one that the text's end cuts short
    // (-2). A text ending in a lone 0xC3 gives the second, and it is just as little UTF-8.
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2)) return false;
    // For a NUL character mbrtowc returns 0 although it used one byte. Adding the 0 would keep the
    // loop at the same place for ever.
    at += length == 0 ? 1 : length;
  }
  return true;
}

TEST(TrvtoolInfo, JsonIsValidUtf8WithStatusWordsReasonsAndTheExactName) {
  ScratchFolder folder;
  // Byte 0xFF does not occur in UTF-8, and 0xC3 opens a two-byte character that the letter n
  // cannot finish. That makes two bad bytes, and the JSON below must show two replacement
  // characters (EF BF BD), one for each.
  std::string good = folder.path() + "/odd\xFF\xC3name.trv";  // not UTF-8
  WriteText(good, ReadText(Sample("edge/trailing_bytes.trv")));
  std::string cut = folder.Write("cut.trv", Bytes(100, 0));
  std::string plain = folder.Write("picture.bin", ReadWholeFile(Sample("edge/trailing_bytes.trv")));
  // One run takes a good file with an unshowable name, a cut one and a good one with a foreign
  // ending. The failure in the middle sets the exit code, yet the array must still go on to the
  // last file.
  ToolRun run = RunTrvtool({"info", "--json", good, cut, plain});
  EXPECT_EQ(run.exitCode, 1) << "the cut file is no complete picture";
  EXPECT_TRUE(IsUtf8(run.out)) << run.out;
  // The replacement characters lose the real bytes, so name_bytes carries the whole path in
  // hexadecimal. The scratch folder's part is known only at run time and is worked out here: a
  // slash, 0x2F, becomes 2f. The loop variable is unsigned so that the shift gives an index from 0
  // to 15 for bytes above 0x7F too.
  std::string hexFolder;
  for (unsigned char c : folder.path()) {
    static constexpr char Digits[] = "0123456789abcdef";
    hexFolder += Digits[c >> 4];
    hexFolder += Digits[c & 0xF];
  }
  EXPECT_EQ(run.out.substr(0, 2), "[\n");
  // The object is matched from its opening brace to the comma and line break after it, which pins
  // the order of the keys as well as their values. The literal hex goes on after the folder with
  // 2f for the slash, then the name with its ffc3 kept as it was.
  EXPECT_NE(run.out.find("{\"file\": \"" + folder.path() + "/odd\xEF\xBF\xBD\xEF\xBF\xBDname.trv\", \"name_bytes\": \"" +
                         hexFolder + "2f6f6464ffc36e616d652e747276\", \"status\": \"ok\", \"reason\": \"a complete "
                         "Derez(4bit) picture\", \"width\": 640, \"lines\": 200, \"line_scale\": 2, "
                         "\"x_pixels_per_metre\": 2834, \"y_pixels_per_metre\": 1417, \"file_bytes\": 16, "
                         "\"stream_bytes\": 11, \"trailing_bytes\": 5, \"name_has_picture_ending\": true, "
                         "\"note\": null},\n"),
            std::string::npos)
      << run.out;
  // A file without a complete picture still has the size keys, with null in place of a number, so
  // a reader of the JSON finds the same keys in good and bad entries.
  EXPECT_NE(run.out.find("\"status\": \"truncated\", \"reason\": \"it is cut short: its stream stops after 100 "
                         "bytes, before the picture is complete\", \"width\": null"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"status\": \"ok\", \"reason\": \"a complete Derez(4bit) picture\""), std::string::npos);
  // The last entry ends without a comma and is followed by the closing bracket. Together with the
  // opening checked above, this shows that the separators are right at both ends of the array.
  EXPECT_NE(run.out.find("\"name_has_picture_ending\": false, \"note\": \"the name does not end in .trv or .tr4, "
                         "and viewers go by the ending\"}\n]\n"),
            std::string::npos)
      << run.out;
}

TEST(TrvtoolEncode, EncodedGoldenPicturesConvertBackToThemselves) {
  ScratchFolder folder;
  for (const SamplePicture &sample : ListSamplePictures(SAMPLES_FOLDER)) {
    // Labels keep the subfolder, so the edge samples are told by their first five characters. They
    // take part in LinesOf200UndoTheDefaultsDoubling instead, as far as they have 200 lines.
    if (sample.label.compare(0, 5, "edge/") == 0) continue;
    SCOPED_TRACE(sample.label);
    std::string encoded = folder.path() + "/" + BaseName(sample.stream);
    ToolRun encode = RunTrvtool({"encode", sample.golden, encoded});
    ASSERT_EQ(encode.exitCode, 0) << encode.err;
    std::string bytes = ReadText(encoded);
    // The plain size is three bits a pixel: 640 x 200 x 3 / 8 = 48,000 bytes, and twice that for
    // 400 lines. The height is taken from the label, so a 200-line sample outside edge/ has to
    // carry _200 in its name.
    size_t plain = sample.label.find("_200") != std::string::npos ? 48000 : 96000;
    std::string size = std::to_string(bytes.size());
    // Rebuilds the tool's thousands separator: 4192 has four digits, and the comma goes in at
    // position 1 to give 4,192. One comma is enough for sizes below a million.
    if (bytes.size() >= 1000) size.insert(size.size() - 3, ",");
    // Adding 0.5 and cutting the fraction rounds to the nearest whole per cent: 4,192 of 96,000
    // bytes is 4.37, which becomes 4.87 and is printed as 4.
    EXPECT_EQ(encode.out, encoded + ": " + size + " bytes, " +
                              std::to_string(static_cast<int>(100.0 * bytes.size() / plain + 0.5)) +
                              " % of the plain encoding\n");
    // With neither -o nor -d the PNG is written beside its input under the same stem, which is
    // where the next line looks. The exact form is asked for because the golden has the stored
    // lines.
    ASSERT_EQ(RunTrvtool({"convert", "--exact-pixels", encoded}).exitCode, 0);
    ExpectSamePicture(ReadPng(WithExtension(encoded, ".png")), ReadPng(sample.golden));
  }
}

TEST(TrvtoolEncode, DitherBringsOtherColoursToThePalette) {
  ScratchFolder folder;
  // Level 128 in all three channels lies about halfway between black and white, and so is none of
  // the palette's colours.
  RgbImage grey = {640, 400, std::vector<uint8_t>(640 * 400 * 3, 128)};
  WriteRgb(folder.path() + "/grey.png", grey);
  // The refusal must also leave nothing behind: the dithered run uses the same output name without
  // --force, and a leftover grey.trv would make it fail.
  ToolRun refused = RunTrvtool({"encode", folder.path() + "/grey.png", folder.path() + "/grey.trv"});
  EXPECT_EQ(refused.exitCode, 1);
  ToolRun run = RunTrvtool({"encode", "--dither", folder.path() + "/grey.png", folder.path() + "/grey.trv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("dithered (ordered 4 x 4 Bayer)"), std::string::npos);
  ASSERT_EQ(RunTrvtool({"convert", "-o", folder.path() + "/decoded.png", folder.path() + "/grey.trv"}).exitCode, 0);
  PngPicture picture = ReadPng(folder.path() + "/decoded.png");
  ASSERT_TRUE(picture.read);
  // This counts colour bytes, not pixels. Of the 640 x 400 x 3 = 768,000 bytes exactly 384,000
  // must be 255, half of them as for a mid grey.
  size_t white = std::count(picture.image.rgb.begin(), picture.image.rgb.end(), 255);
  EXPECT_EQ(white, picture.image.rgb.size() / 2) << "a checkerboard of black and white";
}

TEST(TrvtoolEncode, TransparentPixelsTakeTheBackground) {
  ScratchFolder folder;
  // The picture is black throughout, so any other colour in the result can only come from the
  // background showing through the alpha below.
  RgbImage image = {640, 200, std::vector<uint8_t>(640 * 200 * 3, 0)};
  std::vector<uint8_t> alpha(640 * 200, 255);
  std::fill(alpha.begin(), alpha.begin() + 640 * 100, 0);                 // the top half clear
  std::fill(alpha.begin() + 640 * 100, alpha.begin() + 640 * 101, 128);  // a line half covered
  WriteRgb(folder.path() + "/clear.png", image, &alpha);
  // Both options are needed: the background says what shows through, and the half-covered line
  // mixes to about half cyan, which is off the palette and would be refused without --dither.
  ToolRun run = RunTrvtool(
      {"encode", "--background", "#00FFFF", "--dither", folder.path() + "/clear.png", folder.path() + "/x.trv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(RunTrvtool({"convert", "--exact-pixels", folder.path() + "/x.trv"}).exitCode, 0);
  PngPicture picture = ReadPng(folder.path() + "/x.png");
  ASSERT_TRUE(picture.read);
  const uint8_t cyan[] = {0, 255, 255}, black[] = {0, 0, 0};
  EXPECT_TRUE(std::equal(cyan, cyan + 3, &picture.image.rgb[0]));
  EXPECT_TRUE(std::equal(cyan, cyan + 3, &picture.image.rgb[(99 * 640 + 639) * 3]));
  EXPECT_TRUE(std::equal(black, black + 3, &picture.image.rgb[102 * 640 * 3]));
  size_t lit = std::count(&picture.image.rgb[100 * 640 * 3], &picture.image.rgb[101 * 640 * 3], 255);
  EXPECT_GT(lit, 0u) << "the half-covered line is dithered between cyan and black";
  EXPECT_LT(lit, 640u * 2);
}

// A command line (with {dir} for the scratch folder, {samples} for samples/),
// its standard input (a file of the folder, or none), what the tool must
// answer, and every file the folder holds afterwards.
struct CommandCase {
  // Says which case failed, through PrintTo and LabelOf, so it has to differ from the names of the
  // other cases.
  const char *name;
  // Passed through Expand before the run, so the placeholders may stand anywhere within an
  // argument.
  std::vector<std::string> arguments;
  // A bare file name within the scratch folder, not a path; the test puts the folder in front.
  // When it is empty the tool is run without an input file.
  std::string input;
  int exitCode;
  // Searched for after Expand has filled in the placeholders. An empty text is found in any
  // output, so a case that leaves this or `err` empty asks nothing of that stream.
  std::string out;     // a part of standard output
  std::string err;     // a part of standard error
  // Compared as it stands, without Expand, so a placeholder here would be looked for literally.
  // Left empty, the check is skipped.
  std::string absent;  // in neither stream
  // The complete listing, sorted, and not just the new files. Build it with With, which adds the
  // starting files and sorts.
  std::vector<std::string> filesAfter;
  // This and the next field have defaults, so a case that does not look into its output can stop
  // at `filesAfter`.
  std::string written = "";  // a file of the folder that must start with `writtenStart`
  std::string writtenStart = "";
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const CommandCase &c, std::ostream *stream) { *stream << c.name; }
const char *LabelOf(const CommandCase &c) { return c.name; }

// Inputs that every case starts from.
const std::vector<std::string> StartingFiles = {
    "-dash.trv", "card.trv",    "clear.png",       "cut.trv",      "damaged.png",  "deep.png",
    "empty.trv", "existing.png", "extra.png",      "fifo",         "huge.trv",     "image.png",
    "notapicture.trv", "palette4.png", "palette8.png", "small.png", "sub",         "sub/card.trv",
    "twice.png", "uneven.png"};

constexpr off_t HugeBytes = off_t{64} << 30;  // sparse: reading it would take minutes and all memory

// Makes the files and folders named in StartingFiles. The two must be changed together, since the
// cases compare the whole listing, and a file made here but not named there would fail them.
void PrepareFolder(const std::string &dir) {
  std::string card = ReadText(Sample("test_card_200.trv"));
  WriteText(dir + "/card.trv", card);
  WriteText(dir + "/-dash.trv", card);
  // The length is part of the answers: the messages about cut.trv say that the stream stops after
  // 1,000 bytes.
  WriteText(dir + "/cut.trv", card.substr(0, 1000));
  // Not a picture at all, but a text that is easy to recognise. The test compares it after every
  // case to show that an output in the way was left as it was.
  WriteText(dir + "/existing.png", "keep");
  mkdir((dir + "/sub").c_str(), 0777);
  WriteText(dir + "/sub/card.trv", card);
  // A PNG under a picture's ending. Its first byte is 0x89, which is the 137 that the expected
  // messages name.
  WriteText(dir + "/notapicture.trv", ReadText(Sample("test_card_200.png")));
  // A hundred bytes keep the PNG signature whole, so encode must take the file for a damaged PNG
  // and not for something that is no PNG.
  WriteText(dir + "/damaged.png", ReadText(Sample("test_card_200.png")).substr(0, 100));
  WriteText(dir + "/empty.trv", "");
  WriteText(dir + "/huge.trv", card);
  // Lengthens the file without writing the new part. ASSERT_EQ returns from the function it stands
  // in, which is why PrepareFolder has to return void; the calling test itself is not ended by it.
  ASSERT_EQ(truncate((dir + "/huge.trv").c_str(), HugeBytes), 0);
  mkfifo((dir + "/fifo").c_str(), 0600);  // no writer ever: whoever opens it blocking waits for ever
  RgbImage image = {640, 200, std::vector<uint8_t>(640 * 200 * 3, 0)};
  // The index is (line x 640 + column) x 3, here (3 x 640 + 5) x 3 = 5,775, and the fill covers
  // its three bytes. Messages name a pixel by column and then line, so the tool must say (5, 3)
  // and #808080.
  std::fill(&image.rgb[(3 * 640 + 5) * 3], &image.rgb[(3 * 640 + 5) * 3 + 3], 0x80);  // pixel (5, 3) grey
  WriteRgb(dir + "/image.png", image);
  std::vector<uint8_t> alpha(640 * 200, 255);
  // Alpha has one byte a pixel, hence no factor of 3. The pixel lies away from the corner, and in
  // different columns and lines, so a message with the two numbers swapped would be noticed.
  alpha[7 * 640 + 2] = 0;  // pixel (2, 7) clear
  WriteRgb(dir + "/clear.png", RgbImage{640, 200, std::vector<uint8_t>(640 * 200 * 3, 0)}, &alpha);
  // The right number of lines but half the width, so that the size check has to look at both.
  WriteRgb(dir + "/small.png", RgbImage{320, 200, std::vector<uint8_t>(320 * 200 * 3, 0)});
  RgbImage uneven = {640, 400, std::vector<uint8_t>(640 * 400 * 3, 0)};
  // Only the red byte is set on a black ground, which gives pure red, a palette colour. Encoding
  // can thus fail over the uneven pair alone and not over the colour.
  uneven.rgb[(7 * 640 + 9) * 3] = 0xFF;  // pixel (9, 7) red: lines 6 and 7 differ there
  WriteRgb(dir + "/uneven.png", uneven);
  // The same image is changed further after its first form has been written, so uneven.png must be
  // written before this line and twice.png after it.
  uneven.rgb[(6 * 640 + 9) * 3] = 0xFF;  // and now pixel (9, 6) too: each line twice
  WriteRgb(dir + "/twice.png", uneven);
  // Files that libpng's writer would not make, put together chunk by chunk.
  const std::string fourColours("\0\0\0\0\0\xFF\xFF\0\0\xFF\xFF\xFF", 12);
  // One byte a pixel, with index 0 throughout but for the one pixel set next.
  std::vector<std::string> rows(200, std::string(640, '\0'));
  rows[3][5] = '\xC8';  // pixel (5, 3): index 200
  // Bit depth 8 with colour type 3, PNG's palette type. Only four colours are given, so index 200
  // fits the byte but lies beyond the palette.
  WriteRawPng(dir + "/palette4.png", {640, 200, 8, 3, fourColours, rows});
  std::string eightColours;
  // Takes the eight colours from the library, so each entry of this palette is one the encoder
  // accepts, and the index beyond it is the one thing wrong with the file.
  for (int colour = 0; colour < 8; ++colour) {
    uint8_t rgb[3];
    trv_colour_rgb(colour, rgb);
    eightColours.append(reinterpret_cast<const char *>(rgb), 3);
  }
  // At four bits two pixels share a byte, so 640 pixels take 320 bytes.
  std::vector<std::string> nibbles(200, std::string(320, '\0'));
  // Byte 3 holds pixels 6 and 7, and the low half is the right one. Index 15 is the highest that
  // four bits can hold, while the palette ends at 7.
  nibbles[1][3] = '\x0F';  // pixel (7, 1): index 15
  WriteRawPng(dir + "/palette8.png", {640, 200, 4, 3, eightColours, nibbles});
  // Three channels of two bytes make six bytes a pixel.
  std::vector<std::string> deep(200, std::string(640 * 6, '\0'));
  // PNG stores the high byte first, so offset 6 + 1 is the low byte of pixel 1's red and the level
  // becomes 0x00FF. A reader that kept only the high bytes would see 0 and take the pixel for
  // black.
  deep[2][6 + 1] = '\xFF';  // pixel (1, 2): red 0x00FF
  WriteRawPng(dir + "/deep.png", {640, 200, 16, 2, "", deep});
  // Bit depth 8 with colour type 0 is greyscale, which needs no palette. The picture itself is
  // whole and black; the extra bytes are what the tool has to object to.
  WriteRawPng(dir + "/extra.png", {640, 200, 8, 0, "", std::vector<std::string>(200, std::string(640, '\0')),
                                   "bytes beyond the image"});
}

// Takes its argument by value and works on a copy of StartingFiles, so cases do not affect one
// another. A new folder needs an entry of its own beside the files in it, as made, made/deeper and
// made/deeper/card.png show.
std::vector<std::string> With(std::vector<std::string> extra) {
  std::vector<std::string> files = StartingFiles;
  files.insert(files.end(), extra.begin(), extra.end());
  std::sort(files.begin(), files.end());
  return files;
}

// Replaces until none is left, starting from the front each time; 5 and 9 are the lengths of the
// two placeholders. Neither replacement may contain the placeholder it stands for, or the loop
// would not end.
std::string Expand(std::string text, const std::string &dir) {
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  for (size_t at; (at = text.find("{samples}")) != std::string::npos;) text.replace(at, 9, SAMPLES_FOLDER);
  return text;
}

// Holds no state: each case makes and fills its own scratch folder in the test body, so the cases
// may run in any order or alone.
class TrvtoolCommand : public testing::TestWithParam<CommandCase> {};

// Besides what a case asks for, some rules are checked for every case: no status numbers in the
// output, and existing.png, card.trv and the fifo left as they were. A case that is meant to
// change one of these files cannot be put in the table and needs a test of its own, like
// ForceReplacesAnExistingOutput.
TEST_P(TrvtoolCommand, AnswersAsExpectedAndLeavesNoPartialFile) {
  const CommandCase &c = GetParam();
  ScratchFolder folder;
  PrepareFolder(folder.path());
  std::vector<std::string> arguments;
  for (const std::string &argument : c.arguments) arguments.push_back(Expand(argument, folder.path()));
  ToolRun run = RunTrvtool(arguments, c.input.empty() ? "" : folder.path() + "/" + c.input);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_NE(run.out.find(Expand(c.out, folder.path())), std::string::npos) << run.out;
  EXPECT_NE(run.err.find(Expand(c.err, folder.path())), std::string::npos) << run.err;
  // The guard is needed because an empty text is found at position 0 of any string, which would
  // fail each case that forbids nothing.
  if (!c.absent.empty()) {
    EXPECT_EQ((run.out + run.err).find(c.absent), std::string::npos) << run.out << run.err;
  }
  EXPECT_EQ((run.out + run.err).find("status "), std::string::npos) << "no status numbers";
  // Equality of the whole listing is what catches partial files: a temporary file left beside the
  // output would be one name too many, whatever it is called.
  EXPECT_EQ(FolderContents(folder.path()), c.filesAfter);
  if (!c.written.empty()) {
    // A comparison of the beginning alone. It tells PNG from BMP, and for PNG the height too,
    // without decoding the picture.
    EXPECT_EQ(ReadText(folder.path() + "/" + c.written).substr(0, c.writtenStart.size()), c.writtenStart);
  }
  EXPECT_EQ(ReadText(folder.path() + "/existing.png"), "keep");
  EXPECT_EQ(ReadText(folder.path() + "/card.trv"), ReadText(Sample("test_card_200.trv")));
  // lstat looks at the name without opening it. Opening the fifo to read would wait for a writer
  // that does not exist.
  struct stat fifo;
  EXPECT_TRUE(lstat((folder.path() + "/fifo").c_str(), &fifo) == 0 && S_ISFIFO(fifo.st_mode)) << "fifo replaced";
}

const std::string PngStart = "\x89PNG\r\n\x1A\n";
// The signature and IHDR up to the height: 640 x 400 and 640 x 200.
const std::string PngOf400Lines = PngStart + std::string("\0\0\0\x0DIHDR\0\0\x02\x80\0\0\x01\x90", 16);
// The length is given because the text contains NUL bytes, at which a plain literal would end. The
// 16 bytes are four fields of four: the chunk's length 13, its type IHDR, the width 0x0280 = 640
// and the height 0xC8 = 200.
const std::string PngOf200Lines = PngStart + std::string("\0\0\0\x0DIHDR\0\0\x02\x80\0\0\0\xC8", 16);

// The values follow the order of CommandCase's fields. Exit code 2 goes with a command line that
// cannot be accepted, and 1 with a file or folder that cannot be read, converted or made, even
// when other files of the run succeeded. A case whose command writes something names it in With;
// one that fails has With({}), unless an earlier input of the same run was converted.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrvtoolCommand,
    testing::Values(
        // What trvtool is, and how to use it.
        CommandCase{"Version", {"--version"}, "", 0, std::string("trvtool ") + trv_version() + "\n", "", "", With({})},
        CommandCase{"HelpOfOneCommand", {"help", "info"}, "", 0, "usage: trvtool info [--json]", "", "convert",
                    With({})},
        CommandCase{"CommandHelp", {"convert", "--help"}, "", 0, "usage: trvtool convert [-o OUT", "", "encode",
                    With({})},
        CommandCase{"HelpOfAll", {"help"}, "", 0, "trvtool encode [--lines 200|400] [--dither]", "", "", With({})},
        CommandCase{"HelpOfUnknownCommand", {"help", "show"}, "", 2, "", "trvtool: unknown command show\n", "",
                    With({})},
        CommandCase{"UsageErrorShowsOnlyItsCommand", {"info", "--bogus", "{dir}/card.trv"}, "", 2, "",
                    "trvtool info: unknown option --bogus\nusage: trvtool info [--json] [-j N] [--] FILE...\n"
                    "Try 'trvtool help info' for more.\n",
                    "convert", With({})},
        CommandCase{"UnknownCommand", {"show", "{dir}/card.trv"}, "", 2, "", "unknown command show", "", With({})},
        CommandCase{"UnknownOptionShownQuoted", {"info", "--x\x1B[2J", "{dir}/card.trv"}, "", 2, "",
                    "trvtool info: unknown option '--x'$'\\033''[2J'\n", "\x1B", With({})},
        CommandCase{"BadJobCount", {"convert", "-j", "0", "{dir}/card.trv"}, "", 2, "",
                    "-j needs a whole number from 1 to 1024, not 0", "", With({})},
        CommandCase{"JobsAttached", {"convert", "--jobs=3", "-d", "{dir}/sub", "{dir}/card.trv"}, "", 0,
                    "converted 1 of 1 file to PNG", "", "", With({"sub/card.png"})},
        CommandCase{"DoubleDashEndsOptions", {"info", "--", "-dash.trv"}, "", 1, "", "-dash.trv: cannot be read", "",
                    With({})},
        CommandCase{"FileAfterDoubleDash", {"convert", "-d", "{dir}/sub", "--", "{dir}/-dash.trv"}, "", 0,
                    "converted 1 of 1 file", "", "", With({"sub/-dash.png"})},
        // What is written: as a viewer shows it, or the exact pixels.
        CommandCase{"DefaultDoublesTheLines", {"convert", "-o", "{dir}/x.png", "{dir}/card.trv"}, "", 0,
                    "converted 1 of 1 file to PNG", "", "", With({"x.png"}), "x.png", PngOf400Lines},
        CommandCase{"ExactPixelsKeepTheLines", {"convert", "--exact-pixels", "-o", "{dir}/x.png", "{dir}/card.trv"}, "",
                    0, "converted 1 of 1 file to PNG", "", "", With({"x.png"}), "x.png", PngOf200Lines},
        CommandCase{"ExactAndSquarePixels", {"convert", "--exact-pixels", "--square-pixels", "{dir}/card.trv"}, "", 2,
                    "", "--exact-pixels and --square-pixels exclude each other", "", With({})},
        CommandCase{"SkipExistingKeepsAnExistingOutput", {"convert", "--skip-existing", "-o", "{dir}/existing.png",
                                                          "{dir}/card.trv"},
                    "", 0, "trvtool: converted 0 of 1 file to PNG, 1 skipped (their outputs exist)\n", "", "",
                    With({})},
        CommandCase{"SkipExistingStillRefusesAnInputAsOutput", {"convert", "--skip-existing", "--format", "png", "-o",
                                                                "{dir}/card.trv", "{dir}/card.trv"},
                    "", 1, "converted 0 of 1 file to PNG, 1 failed", "output {dir}/card.trv is an input file\n", "",
                    With({})},
        CommandCase{"ForceAndSkipExisting", {"convert", "--force", "--skip-existing", "{dir}/card.trv"}, "", 2, "",
                    "--force and --skip-existing exclude each other", "", With({})},
        // The output's format.
        CommandCase{"ExtensionChoosesBmp", {"convert", "-o", "{dir}/x.bmp", "{dir}/card.trv"}, "", 0,
                    "converted 1 of 1 file to BMP", "", "", With({"x.bmp"}), "x.bmp", "BM"},
        CommandCase{"ExtensionInAnyCase", {"convert", "-o", "{dir}/X.PNG", "{dir}/card.trv"}, "", 0,
                    "converted 1 of 1 file to PNG", "", "", With({"X.PNG"}), "X.PNG", PngStart},
        CommandCase{"UnknownExtension", {"convert", "-o", "{dir}/x.gif", "{dir}/card.trv"}, "", 2, "",
                    "cannot tell the format from the name {dir}/x.gif: end it in .png or .bmp, or give --format", "",
                    With({})},
        CommandCase{"FormatInAnyCase", {"convert", "--format", "BMP", "-o", "{dir}/x.out", "{dir}/card.trv"}, "", 0,
                    "to BMP", "", "", With({"x.out"}), "x.out", "BM"},
        CommandCase{"FormatAgainstTheExtension", {"convert", "--format", "png", "-o", "{dir}/x.bmp", "{dir}/card.trv"},
                    "", 2, "", "--format png does not match the output name {dir}/x.bmp", "", With({})},
        CommandCase{"UnknownFormat", {"convert", "--format", "gif", "{dir}/card.trv"}, "", 2, "", "unknown format gif",
                    "", With({})},
        CommandCase{"FolderGetsBmpByFormat", {"convert", "--format=bmp", "-d", "{dir}/sub", "{dir}/card.trv"}, "", 0,
                    "to BMP", "", "", With({"sub/card.bmp"}), "sub/card.bmp", "BM"},
        // Standard input and output.
        CommandCase{"StandardInputToAFile", {"convert", "-o", "{dir}/in.png", "-"}, "card.trv", 0,
                    "converted 1 of 1 file to PNG", "", "", With({"in.png"}), "in.png", PngStart},
        CommandCase{"StandardInputToStandardOutput", {"convert", "-o", "-", "-"}, "card.trv", 0, PngStart, "",
                    "converted", With({})},
        CommandCase{"StandardInputNeedsAnOutputName", {"convert", "-"}, "card.trv", 2, "",
                    "standard input (-) needs -o OUT, or -o - for standard output", "", With({})},
        CommandCase{"TruncatedStandardInput", {"convert", "-o", "-", "-"}, "cut.trv", 1, "",
                    "trvtool: standard input: it is cut short: its stream stops after 1,000 bytes, before the picture "
                    "is complete\n",
                    "", With({})},
        CommandCase{"InfoOfStandardInput", {"info", "-"}, "card.trv", 0,
                    "standard input: picture, 640 x 200, pixels twice as tall as wide", "", "note", With({})},
        CommandCase{"EncodeStandardInput", {"encode", "-", "{dir}/new.trv"}, "image.png", 1, "",
                    "standard input: pixel (5, 3) is #808080", "", With({})},
        CommandCase{"EncodeToStandardOutput", {"encode", "--dither", "{dir}/image.png", "-"}, "", 0, "", "",
                    "plain encoding", With({})},
        // Inputs that are no picture.
        CommandCase{"MissingFile", {"convert", "{dir}/missing.trv"}, "", 1, "",
                    "trvtool: {dir}/missing.trv: cannot be read: No such file or directory\n", "", With({})},
        CommandCase{"NotAPicture", {"convert", "{dir}/notapicture.trv"}, "", 1, "",
                    "notapicture.trv: its first byte is 137, and a Derez(4bit) picture starts with 0 to 3\n",
                    "", With({})},
        CommandCase{"TruncatedFile", {"convert", "{dir}/cut.trv"}, "", 1, "",
                    "trvtool: {dir}/cut.trv: it is cut short: its stream stops after 1,000 bytes, before the picture "
                    "is complete\n",
                    "", With({})},
        CommandCase{"EmptyInput", {"convert", "{dir}/empty.trv"}, "", 1, "",
                    "empty.trv: it is empty\n", "", With({})},
        CommandCase{"DirectoryAsInput", {"convert", "{dir}/sub"}, "", 1, "", "sub: cannot be read: is a directory\n",
                    "", With({})},
        CommandCase{"FifoAsInput", {"convert", "{dir}/fifo"}, "", 1, "", "fifo: cannot be read: not a regular file\n",
                    "", With({})},
        CommandCase{"OversizedInputRefusedUnread", {"info", "{dir}/huge.trv"}, "", 1, "",
                    "huge.trv: it is larger than 16 MiB, far more than a Derez(4bit) picture takes\n",
                    "", With({})},
        CommandCase{"OversizedInputNotConverted", {"convert", "{dir}/huge.trv"}, "", 1, "",
                    "huge.trv: it is larger than 16 MiB", "", With({})},
        CommandCase{"InfoOfMissingFile", {"info", "{dir}/missing.trv"}, "", 1, "",
                    "missing.trv: cannot be read: No such file or directory\n", "", With({})},
        CommandCase{"InfoOfAFifo", {"info", "{dir}/fifo"}, "", 1, "", "fifo: cannot be read: not a regular file", "",
                    With({})},
        CommandCase{"InfoOfAStreamThatIsNoPicture", {"info", "{dir}/notapicture.trv", "{dir}/card.trv"}, "", 1,
                    "notapicture.trv: its first byte is 137, and a Derez(4bit) picture starts with 0 to 3\n", "", "",
                    With({})},
        // Outputs that may not be written.
        CommandCase{"UnwritableOutput", {"convert", "-o", "{dir}/nowhere/card.png", "{dir}/card.trv"}, "", 1, "",
                    "cannot create a file in {dir}/nowhere: No such file or directory\n", "", With({})},
        CommandCase{"ExistingOutputWithoutForce", {"convert", "-o", "{dir}/existing.png", "{dir}/card.trv"}, "", 1, "",
                    "output {dir}/existing.png exists (use --force to replace it, or --skip-existing to keep it)\n",
                    "", With({})},
        CommandCase{"SameInputAndOutput", {"convert", "--force", "--format", "png", "-o", "{dir}/card.trv",
                                           "{dir}/card.trv"},
                    "", 1, "", "output {dir}/card.trv is an input file\n", "", With({})},
        CommandCase{"SameInputAndOutputByAnotherName", {"convert", "--force", "--format", "png", "-o",
                                                        "{dir}/sub/../card.trv", "{dir}/card.trv"},
                    "", 1, "", "is an input file\n", "", With({})},
        CommandCase{"DirectoryAsOutput", {"convert", "--force", "--format", "png", "-o", "{dir}/sub", "{dir}/card.trv"},
                    "", 1, "", "output {dir}/sub is a directory\n", "", With({})},
        CommandCase{"OutputOptionWithTwoInputs", {"convert", "-o", "{dir}/x.png", "{dir}/card.trv", "{dir}/cut.trv"},
                    "", 2, "", "-o takes one input only", "", With({})},
        CommandCase{"FolderMadeWithItsParents", {"convert", "-d", "{dir}/made/deeper/", "{dir}/card.trv"}, "", 0,
                    "converted 1 of 1 file to PNG", "", "", With({"made", "made/deeper", "made/deeper/card.png"})},
        CommandCase{"FolderBelowAFile", {"convert", "-d", "{dir}/card.trv/png", "{dir}/card.trv"}, "", 1, "",
                    "trvtool: cannot create the directory {dir}/card.trv/png: Not a directory\n", "", With({})},
        CommandCase{"OneSlashBetweenFolderAndName", {"convert", "-d", "{dir}/", "{dir}/card.trv", "{dir}/sub/card.trv"},
                    "", 1, "", "sub/card.trv: output {dir}/card.png is also the output of an earlier input\n", "",
                    With({"card.png"})},
        CommandCase{"FolderOptionNotAFolder", {"convert", "-d", "{dir}/card.trv", "{dir}/sub/card.trv"}, "", 2, "",
                    "{dir}/card.trv is not a directory", "", With({})},
        CommandCase{"GoodFilesStillWritten", {"convert", "{dir}/card.trv", "{dir}/missing.trv", "{dir}/sub/card.trv"},
                    "", 1, "converted 2 of 3 files to PNG, 1 failed", "missing.trv: cannot be read", "",
                    With({"card.png", "sub/card.png"})},
        CommandCase{"TwoInputsOneOutputName", {"convert", "-d", "{dir}", "{dir}/card.trv", "{dir}/sub/card.trv"}, "", 1,
                    "", "sub/card.trv: output {dir}/card.png is also the output of an earlier input\n", "",
                    With({"card.png"})},
        CommandCase{"OutputBelowAFile", {"convert", "-o", "{dir}/card.trv/card.png", "{dir}/card.trv"}, "", 1, "",
                    "cannot create a file in {dir}/card.trv: Not a directory\n", "", With({})},
        CommandCase{"FifoAsOutputEvenWithForce", {"convert", "--force", "--format", "png", "-o", "{dir}/fifo",
                                                  "{dir}/card.trv"},
                    "", 1, "", "output {dir}/fifo is not a regular file\n", "", With({})},
        // Encoding.
        CommandCase{"EncodeReportsInPlainWords", {"encode", "{samples}/test_card_200.png", "{dir}/new.trv"}, "", 0,
                    "{dir}/new.trv: 3,", "", "groups", With({"new.trv"})},
        CommandCase{"EncodeNonPngInput", {"encode", "{dir}/card.trv", "{dir}/new.trv"}, "", 1, "",
                    "card.trv: not a PNG file\n", "", With({})},
        CommandCase{"EncodeWronglySizedInput", {"encode", "{dir}/small.png", "{dir}/new.trv"}, "", 1, "",
                    "small.png: image is 320 x 200; only 640 x 200 or 640 x 400 can be encoded\n", "", With({})},
        CommandCase{"EncodeColourOffThePalette", {"encode", "{dir}/image.png", "{dir}/new.trv"}, "", 1, "",
                    "image.png: pixel (5, 3) is #808080, not one of the 8 digital colours", "", With({})},
        CommandCase{"EncodeTransparencyRefused", {"encode", "{dir}/clear.png", "{dir}/new.trv"}, "", 1, "",
                    "clear.png: has transparent pixels, the first at (2, 7); give --background COLOUR to say what "
                    "they become\n",
                    "", With({})},
        CommandCase{"EncodeTransparencyOntoANamedColour", {"encode", "--background", "White", "{dir}/clear.png",
                                                           "{dir}/new.trv"},
                    "", 0, "new.trv: ", "", "", With({"new.trv"})},
        CommandCase{"EncodeBackgroundNoColour", {"encode", "--background", "purple", "{dir}/clear.png", "{dir}/new.trv"},
                    "", 2, "", "--background purple is no colour", "", With({})},
        CommandCase{"EncodeExistingOutput", {"encode", "--dither", "{dir}/image.png", "{dir}/existing.png"}, "", 1, "",
                    "output {dir}/existing.png exists (use --force to replace it)\n", "", With({})},
        CommandCase{"EncodeOntoItsInput", {"encode", "--force", "--dither", "{dir}/image.png", "{dir}/image.png"}, "", 1,
                    "", "output {dir}/image.png is an input file\n", "", With({})},
        CommandCase{"EncodeUnwritableOutput", {"encode", "--dither", "{dir}/image.png", "{dir}/nowhere/new.trv"}, "", 1,
                    "", "cannot create a file in {dir}/nowhere", "", With({})},
        CommandCase{"EncodeOneArgument", {"encode", "{dir}/image.png"}, "", 2, "",
                    "give one input PNG and one output file", "", With({})},
        CommandCase{"EncodeFromAFifo", {"encode", "{dir}/fifo", "{dir}/new.trv"}, "", 1, "",
                    "fifo: cannot open: not a regular file\n", "", With({})},
        CommandCase{"EncodeCutPng", {"encode", "{dir}/damaged.png", "{dir}/new.trv"}, "", 1, "",
                    "damaged.png: damaged PNG", "", With({})},
        CommandCase{"EncodeLinesOfAnImageWithUnevenPairs", {"encode", "--lines", "200", "{dir}/uneven.png",
                                                            "{dir}/new.trv"},
                    "", 1, "",
                    "trvtool: {dir}/uneven.png: lines 6 and 7 differ, first at (9, 7); --lines 200 takes an image "
                    "with each line twice, as trvtool convert writes it\n",
                    "", With({})},
        CommandCase{"EncodeLines400OfAShortImage", {"encode", "--lines=400", "{dir}/image.png", "{dir}/new.trv"}, "", 1,
                    "", "image.png: image is 640 x 200; --lines 400 needs 640 x 400\n", "", With({})},
        CommandCase{"EncodeLinesNotAHeight", {"encode", "--lines", "300", "{dir}/image.png", "{dir}/new.trv"}, "", 2,
                    "", "--lines takes 200 or 400, not 300", "", With({})},
        CommandCase{"EncodePaletteIndexBeyondThePalette", {"encode", "{dir}/palette4.png", "{dir}/new.trv"}, "", 1,
                    "", "trvtool: {dir}/palette4.png: pixel (5, 3) has palette index 200, and the palette has 4 "
                    "colours\n", "", With({})},
        CommandCase{"EncodeIndexBeyondAnEightColourPalette", {"encode", "--dither", "{dir}/palette8.png",
                                                               "{dir}/new.trv"},
                    "", 1, "", "palette8.png: pixel (7, 1) has palette index 15, and the palette has 8 colours\n", "",
                    With({})},
        CommandCase{"EncodeSixteenBitLevelBetweenColours", {"encode", "{dir}/deep.png", "{dir}/new.trv"}, "", 1, "",
                    "trvtool: {dir}/deep.png: pixel (1, 2) has the 16-bit level 0x00FF, none of the 8 digital "
                    "colours' levels (0x0000 and 0xFFFF); use --dither\n", "", With({})},
        CommandCase{"EncodeSixteenBitsDithered", {"encode", "--dither", "{dir}/deep.png", "{dir}/new.trv"}, "", 0,
                    "new.trv: ", "", "", With({"new.trv"})},
        CommandCase{"EncodeImageDataLibpngWarnsOf", {"encode", "--dither", "{dir}/extra.png", "{dir}/new.trv"}, "", 1,
                    "", "trvtool: {dir}/extra.png: damaged PNG: ", "", With({})},
        CommandCase{"EncodeEachLineTwiceHintsAtLines200", {"encode", "{dir}/twice.png", "{dir}/new.trv"}, "", 0,
                    "new.trv: ", "trvtool: {dir}/twice.png: note: each line comes twice, as trvtool convert shows a "
                    "200-line picture; this made a 400-line one, and --lines 200 gives back the 200-line picture\n",
                    "", With({"new.trv"})},
        CommandCase{"EncodeLines200OfTheSameImageSaysNothing", {"encode", "--lines", "200", "{dir}/twice.png",
                                                                 "{dir}/new.trv"},
                    "", 0, "new.trv: ", "", "note", With({"new.trv"})},
        CommandCase{"EncodeOntoAFifo", {"encode", "--force", "--dither", "{dir}/image.png", "{dir}/fifo"}, "", 1, "",
                    "output {dir}/fifo is not a regular file\n", "", With({})}),
    NamedByLabel());

// The parameter is a file with the sentence expected for it. An empty sentence marks a file that
// is a complete picture.
class TrvtoolReasons : public testing::TestWithParam<ReasonFile> {};

// info tells what the file is; convert says why it wrote nothing.
TEST_P(TrvtoolReasons, GiveTheSentenceOfEveryFrontEnd) {
  const ReasonFile &file = GetParam();
  ScratchFolder folder;
  ToolRun info = RunTrvtool({"info", file.path});
  // The output gets a name in the scratch folder, because by default convert would write beside
  // the input, that is among the test's own data.
  ToolRun convert = RunTrvtool({"convert", "-o", folder.path() + "/out.png", file.path});
  // Good files are checked the other way round, and the return keeps them from the failure checks
  // below, which would expect exit code 1.
  if (file.sentence.empty()) {
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find(file.path + ": picture, 640 x 200"), std::string::npos) << info.out;
    EXPECT_EQ(convert.exitCode, 0) << convert.err;
    return;
  }
  EXPECT_EQ(info.exitCode, 1);
  // The sentence is info's answer and so goes to standard output without the tool's name in front.
  // For convert below it is an error, on standard error and with the prefix. Both are compared
  // whole, so the wording must be the same in each.
  EXPECT_EQ(info.out, file.path + ": " + file.sentence + "\n");
  EXPECT_EQ(convert.exitCode, 1);
  EXPECT_EQ(convert.err, "trvtool: " + file.path + ": " + file.sentence + "\n");
}

// GoogleTest turns each entry of the list into a test of its own, so one wrong sentence does not
// hide the others.
INSTANTIATE_TEST_SUITE_P(All, TrvtoolReasons, testing::ValuesIn(ListReasonFiles(REASONS_FOLDER)), NamedByLabel());

// What convert writes by default, encode --lines 200 turns back into the
// stream that the picture's own pixels make.
TEST(TrvtoolEncode, LinesOf200UndoTheDefaultsDoubling) {
  ScratchFolder folder;
  for (const SamplePicture &sample : ListSamplePictures(SAMPLES_FOLDER)) {
    // Selects by the golden's real height and not by the label, so the edge samples of 200 lines
    // are included.
    if (ReadPng(sample.golden).image.height != 200) continue;
    SCOPED_TRACE(sample.label);
    // The three names are used again for each sample, which is why the commands below carry
    // --force.
    std::string shown = folder.path() + "/shown.png", back = folder.path() + "/back.trv";
    std::string direct = folder.path() + "/direct.trv";
    ASSERT_EQ(RunTrvtool({"convert", "--force", "-o", shown, sample.stream}).exitCode, 0);
    ASSERT_EQ(ReadPng(shown).image.height, 400);
    ToolRun encode = RunTrvtool({"encode", "--force", "--lines", "200", shown, back});
    ASSERT_EQ(encode.exitCode, 0) << encode.err;
    ASSERT_EQ(RunTrvtool({"encode", "--force", sample.golden, direct}).exitCode, 0);
    // Streams are compared byte for byte, which is stricter than comparing pictures: the way over
    // the doubled PNG must lead the encoder to the same bytes as the golden itself.
    EXPECT_EQ(ReadText(back), ReadText(direct));
    if (sample.label.compare(0, 5, "edge/") != 0) {  // the others are our encoder's own streams
      EXPECT_EQ(ReadText(back), ReadText(sample.stream));
    }
  }
}

// A name as long as the folder allows (255 bytes) is written, also over an
// existing file, although a temporary name beside it must be shorter.
TEST(TrvtoolNames, TheLongestNameAFolderTakesIsWritten) {
  ScratchFolder folder;
  std::string stem;
  while (stem.size() + 3 <= 251) stem += "\xE5\x9B\xB3";  // U+56F3, three bytes
  // The loop stops at 83 characters, 249 bytes, because one more would make 252. Two x fill the
  // stem up to 251, which leaves four bytes for the ending.
  stem += std::string(251 - stem.size(), 'x');
  std::string png = folder.path() + "/" + stem + ".png", trv = folder.path() + "/" + stem + ".trv";
  ASSERT_EQ(stem.size() + 4, 255u);
  // The order matters: the first pass, with an option that changes nothing here, creates the file,
  // and the second finds it there and has to replace it.
  for (const char *force : {"--jobs=1", "--force"}) {
    SCOPED_TRACE(force);
    ToolRun run = RunTrvtool({"convert", force, "-o", png, Sample("colour_bars_200.trv")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ExpectSamePicture(ReadPng(png), AsShown(ReadPng(Sample("colour_bars_200.png"))));
  }
  ToolRun encode = RunTrvtool({"encode", "--lines", "200", png, trv});
  EXPECT_EQ(encode.exitCode, 0) << encode.err;
  EXPECT_EQ(ReadText(trv), ReadText(Sample("colour_bars_200.trv")));
  // Exactly the two outputs may remain. Temporary files have names of their own, and one left over
  // from any of the three runs would appear here.
  EXPECT_EQ(FolderContents(folder.path()), std::vector<std::string>({stem + ".png", stem + ".trv"}));
}

// Names with control characters or bytes that are not UTF-8 reach the
// terminal quoted, as ls quotes them: a shell reads them back as they were.
TEST(TrvtoolNames, UnshowableNamesAreQuotedAsLsQuotesThem) {
  ScratchFolder folder;
  // Unshowable bytes go into $'...' as octal, or as \n and \t, and the parts around them into
  // plain quotes: ESC is \033, 0xFF is \377. The bytes C2 9B are well-formed UTF-8 but stand for
  // the control character U+009B, so they are quoted as well. The last name has accents and a
  // space but nothing unshowable, and stays as it is.
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"red\x1B[31m.trv", "'red'$'\\033''[31m.trv'"},
      {"two\nlines.trv", "'two'$'\\n''lines.trv'"},
      {"\x1B\x1B.trv", "$'\\033\\033''.trv'"},
      {"odd\xFF\xC3.trv", "'odd'$'\\377\\303''.trv'"},
      {"it's\t.trv", "'it'\\''s'$'\\t''.trv'"},
      {"c1\xC2\x9B.trv", "'c1'$'\\302\\233''.trv'"},
      {"na\xC3\xAFve \xE5\x9B\xB3.trv", "na\xC3\xAFve \xE5\x9B\xB3.trv"},
  };
  std::string pictures = folder.path() + "/pictures", missing = folder.path() + "/missing";
  // Only the first folder is made. The second has to stay absent, so that convert fails there and
  // shows the same name in an error message.
  mkdir(pictures.c_str(), 0777);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shown);
    // The folder's part of the path joins the name's first quoted run, or
    // comes before it in quotes of its own.
    auto shownIn = [&](const std::string &dir) {
      // With a folder D, 'two'$'\n''lines.trv' becomes 'D/two'$'\n''lines.trv', where substr(1)
      // drops the quote that now stands before D. A name starting with $' gives
      // 'D/'$'\033\033''.trv', and an unquoted one just D/ and the name.
      if (c.shown[0] == '\'') return "'" + dir + "/" + c.shown.substr(1);
      return c.shown[0] == '$' ? "'" + dir + "/'" + c.shown : dir + "/" + c.shown;
    };
    std::string path = pictures + "/" + c.name;
    WriteText(path, ReadText(Sample("colour_bars_200.trv")));
    ToolRun info = RunTrvtool({"info", path});
    // The 11 is the length of ": picture, ", so the comparison covers the path from the start of
    // the line up to the end of that word and leaves the size alone.
    EXPECT_EQ(info.out.substr(0, shownIn(pictures).size() + 11), shownIn(pictures) + ": picture, ") << info.out;
    ToolRun convert = RunTrvtool({"convert", missing + "/" + c.name});
    EXPECT_EQ(convert.err, "trvtool: " + shownIn(missing) + ": cannot be read: No such file or directory\n");
    std::string script = folder.path() + "/echo.sh";
    // printf %s adds no line break, so the output can be compared with the path directly. The name
    // is put into a script file and not into the command, which spares a second layer of quoting.
    WriteText(script, "printf %s " + shownIn(pictures));
    // The script is run by bash by name, because the $'...' form is not understood by every sh.
    std::string echoed = Shell("bash " + ShellQuoted(script));
    // The name shown without quotes contains a space. A shell would split it into two words and
    // printf would join them without the space, so only the quoted names can be read back.
    if (c.shown != c.name) {
      EXPECT_EQ(echoed, path) << "read back by a shell";
    }
  }
}

TEST(TrvtoolConvert, ForceReplacesAnExistingOutput) {
  ScratchFolder folder;
  // The full set of files is laid out, and not just the two needed, so that the listing at the end
  // also shows that replacing one file left its neighbours in place.
  PrepareFolder(folder.path());
  ToolRun run = RunTrvtool({"convert", "--force", "-o", folder.path() + "/existing.png", folder.path() + "/card.trv"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ExpectSamePicture(ReadPng(folder.path() + "/existing.png"), AsShown(ReadPng(Sample("test_card_200.png"))));
  // The list is the same as before the run: the output kept its name, and the file it was built in
  // is gone. StartingFiles is used here without With, so it has to be kept in the order in which
  // FolderContents lists the files.
  EXPECT_EQ(FolderContents(folder.path()), StartingFiles);
}

}  // namespace
