// The loader module as GTK programs meet it: through gdk-pixbuf, with the
// private loader cache and MIME database that CTest points at.
#include <gtest/gtest.h>

#include <cstring>

#include "pixbuf_test_support.h"
#include "support/case_names.h"
#include "support/reason_files.h"
#include "support/sample_streams.h"

namespace {

// Checks the loader module through gdk-pixbuf's public calls: first its registration, then
// decoding, then refusal of broken or oversized data, and last that other formats are left alone.
// Two routes lead in: OpenFile leaves the choice of loader to gdk-pixbuf, while LoadAsTrv and
// LoadThrough feed bytes to the trv loader itself. Expected pictures come from golden files, a
// pattern formula or a second load. An error pointer must be null before each call that may set
// it, and ErrorPtr takes it over where a failure is expected.
PixbufPtr OpenFile(const std::string &path, GError **error) {
  return PixbufPtr(gdk_pixbuf_new_from_file(path.c_str(), error));
}

TEST(PixbufLoader, IsRegisteredByNameTypeEndingsAndLicence) {
  GdkPixbufFormat *found = nullptr;
  GSList *formats = gdk_pixbuf_get_formats();
  for (GSList *item = formats; item != nullptr; item = item->next) {
    GdkPixbufFormat *format = static_cast<GdkPixbufFormat *>(item->data);
    char *name = gdk_pixbuf_format_get_name(format);
    if (strcmp(name, "trv") == 0) found = format;
    // The name is a fresh copy on each pass, whereas the format belongs to gdk-pixbuf.
    g_free(name);
  }
  // Frees only the list nodes, so `found` stays valid for the queries below.
  g_slist_free(formats);
  ASSERT_NE(found, nullptr) << "the private loader cache does not list the module";
  char **types = gdk_pixbuf_format_get_mime_types(found);
  char **endings = gdk_pixbuf_format_get_extensions(found);
  EXPECT_STREQ(types[0], "image/x-derez-trv");
  // The array ends with a null, so this proves that exactly one type is registered.
  EXPECT_EQ(types[1], nullptr);
  EXPECT_STREQ(endings[0], "trv");
  EXPECT_STREQ(endings[1], "tr4");
  EXPECT_FALSE(gdk_pixbuf_format_is_writable(found));
  char *license = gdk_pixbuf_format_get_license(found);
  EXPECT_STREQ(license, "MIT") << "as loaders.cache states it";
  g_free(license);
  g_strfreev(types);
  g_strfreev(endings);
}

// Holds no state; it only gives TEST_P its parameter type.
class LoaderSamples : public testing::TestWithParam<SamplePicture> {};

// 640 x 400 for both heights: a 200-line picture with each of its lines twice.
TEST_P(LoaderSamples, OpenEqualToTheirGoldenPng) {
  const SamplePicture &sample = GetParam();
  GError *error = nullptr;
  PixbufPtr picture = OpenFile(sample.stream, &error);
  // The streamed message is evaluated only when the assertion fails, so the null `error` of a
  // successful load is never dereferenced.
  ASSERT_NE(picture, nullptr) << error->message;
  PixbufPtr golden = ShownGolden(sample.golden);
  ASSERT_NE(golden, nullptr);
  EXPECT_EQ(CompareRgb(picture.get(), golden.get()), "");
  EXPECT_FALSE(gdk_pixbuf_get_has_alpha(picture.get()));
}

INSTANTIATE_TEST_SUITE_P(All, LoaderSamples, testing::ValuesIn(ListSamplePictures(IFTRV_SAMPLES_DIR)), NamedByLabel());

// What the file holds is in the options; the pixels handed out are square.
TEST(PixbufLoader, SaysHowManyLinesTheFileHolds) {
  struct Case {
    Bytes stream;
    const char *lines;
    const char *lineScale;
  };
  // Lines times scale gives the shown height in each case: 200 x 2 or 400 x 1. Header 2 needs a
  // pattern of six bytes, the lower headers three.
  const Case cases[] = {
      {OneColourStream(0, {0x12, 0x34, 0x56}), "200", "2"},
      {OneColourStream(1, {0x12, 0x34, 0x56}), "400", "1"},
      {OneColourStream(2, {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF}), "400", "1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines);
    GError *error = nullptr;
    PixbufPtr picture = LoadAsTrv(c.stream, &error);
    ASSERT_NE(picture, nullptr) << error->message;
    EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), 640);
    EXPECT_EQ(gdk_pixbuf_get_height(picture.get()), 400);
    EXPECT_EQ(PixbufOption(picture.get(), "x-trv-lines"), c.lines);
    EXPECT_EQ(PixbufOption(picture.get(), "x-trv-line-scale"), c.lineScale);
    EXPECT_EQ(PixbufOption(picture.get(), "x-dpi"), "72");
    EXPECT_EQ(PixbufOption(picture.get(), "y-dpi"), "72");
  }
}

TEST(PixbufLoader, PaintsTheWholePictureWithOnePattern) {
  ScratchFolder folder;
  std::string path = folder.Write("one_pattern.trv", ElevenByteStream());
  GError *error = nullptr;
  PixbufPtr picture = OpenFile(path, &error);
  ASSERT_NE(picture, nullptr) << error->message;
  // Must hold before the pixels are read, since the loop goes down to row 399.
  ASSERT_EQ(gdk_pixbuf_get_height(picture.get()), 400);
  for (int y : {0, 1, 2, 3, 196, 198, 397, 399}) {
    for (int x : {0, 1, 2, 3, 316, 317, 638, 639}) {
      ASSERT_EQ(PixelRgb(picture.get(), x, y), DigitalRgb(ElevenByteStreamColour(x, y / 2))) << x << ", " << y;
    }
  }
}

// The loader gathers the bytes however the host hands them over.
TEST(PixbufLoader, GivesTheSamePictureForAnyPieceSize) {
  Bytes stream = ReadWholeFile(SamplePath("test_card_200.trv"));
  GError *error = nullptr;
  PixbufPtr whole = LoadAsTrv(stream, &error);
  ASSERT_NE(whole, nullptr) << error->message;
  // One byte at a time, uneven pieces, and everything at once. The braces make all three values
  // size_t, as the deduced list needs a single type.
  for (size_t chunk : {size_t{1}, size_t{7}, stream.size()}) {
    // LoadThrough takes the loader over, so each pass needs a new one and nothing is released
    // here.
    PixbufPtr pieces = LoadThrough(gdk_pixbuf_loader_new_with_type("trv", nullptr), stream, chunk, &error);
    ASSERT_NE(pieces, nullptr) << error->message;
    EXPECT_EQ(CompareRgb(pieces.get(), whole.get()), "") << "pieces of " << chunk;
  }
}

// Cut at every length, the stream is broken data: an error, never a picture.
TEST(PixbufLoader, RefusesATruncatedStreamAtEveryLength) {
  Bytes stream = ReadWholeFile(SamplePath("colour_bars_200.trv"));
  // Starts with no bytes at all and stops one short of the full length, which would be a valid
  // picture.
  for (size_t length = 0; length < stream.size(); length++) {
    GError *error = nullptr;
    PixbufPtr picture = LoadAsTrv(Bytes(stream.begin(), stream.begin() + length), &error);
    ASSERT_EQ(picture, nullptr) << "length " << length;
    ASSERT_NE(error, nullptr) << "length " << length;
    ErrorPtr owned(error);
    EXPECT_TRUE(g_error_matches(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE)) << error->message;
  }
}

TEST(PixbufLoader, NamesTheFaultOfABrokenFile) {
  Bytes truncated = ReadWholeFile(SamplePath("test_card_400.trv"));
  // The expected sentence below depends on this sample's size: half of it, rounded down, must be
  // 2,096 bytes. Encoding the sample anew to another size would change that number.
  truncated.resize(truncated.size() / 2);
  Bytes stranger = OneColourStream(0, {0x12, 0x34, 0x56});
  // The smallest value outside 0 to 3; the rest of the stream stays valid, so only the first byte
  // can be at fault.
  stranger[0] = 4;
  struct Case {
    const char *name;
    Bytes bytes;
    const char *reason;
  };
  const Case cases[] = {
      {"truncated.trv", truncated, "it is cut short: its stream stops after 2,096 bytes"},
      {"first_byte_4.trv", stranger, "its first byte is 4, and a Derez(4bit) picture starts with 0 to 3"},
  };
  ScratchFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GError *error = nullptr;
    PixbufPtr picture = OpenFile(folder.Write(c.name, c.bytes), &error);
    ASSERT_EQ(picture, nullptr);
    ASSERT_NE(error, nullptr);
    ErrorPtr owned(error);
    EXPECT_TRUE(g_error_matches(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE));
    EXPECT_NE(strstr(error->message, c.reason), nullptr) << error->message;
    // The loader module receives bytes and no path, so the name can only come from opening by
    // file. That is also why the reason is searched for within the message and not compared whole.
    EXPECT_NE(strstr(error->message, c.name), nullptr) << error->message;
  }
}

class LoaderReasons : public testing::TestWithParam<ReasonFile> {};

// The loader itself, whatever another loader might make of the file.
TEST_P(LoaderReasons, GiveTheSentenceOfEveryFrontEnd) {
  GError *error = nullptr;
  PixbufPtr picture = LoadAsTrv(ReadWholeFile(GetParam().path), &error);
  // Owning a null pointer is fine: the deleter is not run for it when the load succeeds.
  ErrorPtr owned(error);
  // An empty sentence marks a file that must load, and each such file is expected to hold 200
  // lines.
  if (GetParam().sentence.empty()) {
    ASSERT_NE(picture, nullptr) << error->message;
    EXPECT_EQ(PixbufOption(picture.get(), "x-trv-lines"), "200");
    return;
  }
  ASSERT_NE(error, nullptr);
  // Compared whole, because loading from bytes puts no file name around the sentence.
  EXPECT_STREQ(error->message, GetParam().sentence.c_str());
}

INSTANTIATE_TEST_SUITE_P(All, LoaderReasons, testing::ValuesIn(ListReasonFiles(IFTRV_REASONS_DIR)), NamedByLabel());

TEST(PixbufLoader, RefusesAFileLargerThanAnyPicture) {
  Bytes stream = OneColourStream(0, {0x12, 0x34, 0x56});
  // The shift binds tighter than the bitwise or: 16,777,216 | 1 is 16,777,217, one byte more than
  // 16 MiB.
  stream.resize(16u << 20 | 1, 0);
  GError *error = nullptr;
  PixbufPtr picture = LoadAsTrv(stream, &error);
  // The bytes gathered before the refusal may already contain the whole valid stream, so
  // StopTrvLoad has to heed the `refused` flag and not decode them.
  ASSERT_EQ(picture, nullptr);
  ASSERT_NE(error, nullptr);
  ErrorPtr owned(error);
  EXPECT_NE(strstr(error->message, "larger than"), nullptr) << error->message;
}

// Other formats keep their own loaders, even under our file name endings.
TEST(PixbufLoader, LeavesPngAndBmpToTheirOwnLoaders) {
  PixbufPtr image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 5, 3));
  gdk_pixbuf_fill(image.get(), 0x336699FF);
  ScratchFolder folder;
  for (const char *type : {"png", "bmp"}) {
    // For PNG this gives image.png and png_named.trv; the second carries our ending over foreign
    // content.
    for (const std::string &name : {std::string("image.") + type, std::string(type) + "_named.trv"}) {
      SCOPED_TRACE(name);
      std::string path = folder.path() + "/" + name;
      GError *error = nullptr;
      ASSERT_TRUE(gdk_pixbuf_save(image.get(), path.c_str(), type, &error, nullptr)) << error->message;
      // The returned format belongs to gdk-pixbuf and is not freed; the name taken from it is a
      // copy and is.
      GdkPixbufFormat *format = gdk_pixbuf_get_file_info(path.c_str(), nullptr, nullptr);
      ASSERT_NE(format, nullptr);
      char *formatName = gdk_pixbuf_format_get_name(format);
      EXPECT_STREQ(formatName, type);
      g_free(formatName);
      PixbufPtr loaded = OpenFile(path, &error);
      ASSERT_NE(loaded, nullptr) << error->message;
      // Both formats keep RGB values without loss, so an exact match can be asked for.
      EXPECT_EQ(CompareRgb(loaded.get(), image.get()), "");
    }
  }
}

}  // namespace
