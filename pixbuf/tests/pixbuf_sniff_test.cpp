// How far GIO's content sniffing, which picks gdk-pixbuf's loader, reaches
// into our pictures. The format has no signature, so our MIME package claims
// file names only; a picture whose first bytes happen to match another
// format's magic is sniffed as that format when no name is consulted first.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "pixbuf_test_support.h"

namespace {

const char OurType[] = "image/x-derez-trv";
const char UnknownType[] = "application/octet-stream";

// Types that valid streams were seen to sniff as (shared-mime-info 2.2).
const std::set<std::string> &KnownLookalikes() {
  static const std::set<std::string> types = {
      "application/x-executable", "application/x-font-tex-tfm", "image/x-tga", "text/x-microdvd", "text/x-mpl2",
      "image/vnd.microsoft.icon", "image/x-win-bitmap", "image/wmf", "font/ttf", "video/mpeg",
  };
  return types;
}

TEST(Sniffing, MatchesOurNamesInAnyCaseAndNoOthers) {
  const char *ours[] = {"picture.trv", "PICTURE.TRV", "Picture.Tr4", "p.tr4", "/some/folder/SCREEN01.TR4"};
  const char *others[] = {"picture.trv.png", "picture.trvx", "trv", "picture.tr"};
  for (const char *name : ours) EXPECT_EQ(GuessFromName(name, {}), OurType) << name;
  for (const char *name : others) EXPECT_NE(GuessFromName(name, {}), OurType) << name;
}

TEST(Sniffing, NoSampleLooksLikeAnotherFormat) {
  for (const SamplePicture &sample : ListSamplePictures(IFTRV_SAMPLES_DIR)) {
    Bytes stream = ReadWholeFile(sample.stream);
    bool uncertain = false;
    EXPECT_EQ(GuessFromData(stream, &uncertain), UnknownType) << sample.stream;
    EXPECT_TRUE(uncertain) << sample.stream;
    EXPECT_EQ(GuessFromName(sample.stream, stream), OurType) << sample.stream;
  }
}

// Random valid streams: with the name, always ours; by content alone, never
// ours (no magic of ours to steal other files), mostly unknown, and where
// not, one of the known look-alikes.
TEST(Sniffing, RandomStreamsSniffAsUnknownOrAKnownLookalike) {
  constexpr int StreamsPerKind = 4000;
  for (bool pictureLike : {false, true}) {
    std::mt19937 random(pictureLike ? 2 : 1);
    std::map<std::string, int> counts;
    for (int i = 0; i < StreamsPerKind; i++) {
      Bytes stream = RandomStream(&random, pictureLike);
      bool uncertain = false;
      std::string guess = GuessFromData(stream, &uncertain);
      ASSERT_EQ(GuessFromName("random.trv", stream), OurType);
      if (guess == UnknownType && uncertain) continue;
      counts[guess]++;
      Bytes start(stream.begin(), stream.begin() + 8);
      EXPECT_EQ(KnownLookalikes().count(guess), 1u) << guess << " for a stream starting " << testing::PrintToString(start);
    }
    std::string report;
    for (const auto &count : counts) report += " " + count.first + " " + std::to_string(count.second);
    RecordProperty(pictureLike ? "picture_like" : "uniform", report);
    std::printf("%s pattern bytes, %d streams sniffed as other formats:%s\n", pictureLike ? "picture-like" : "uniform",
                StreamsPerKind, report.c_str());
  }
}

// Valid pictures whose first bytes match another format's magic, and what
// each way of opening a file makes of them.
struct Lookalike {
  const char *name;
  Bytes stream;
  const char *sniffedAs;
};

// A 16 x 16 grey TGA that is also a valid picture: header 0, pattern
// 00 03 00 (TGA colour-map type 0, image type 3), four rectangles whose bytes
// are TGA's origin, width 16, height 16 and 8 bits per pixel and which paint
// two cells; the fill pass then gives TGA its pixels.
Bytes TgaLookalike() {
  Bytes stream = {0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                  0x10, 0x00, 0x10, 0x00, 0x08, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
  std::mt19937 random(3);
  for (int i = 0; i < (16000 - 1) * 3; i++) stream.push_back(static_cast<uint8_t>(random()));
  return stream;
}

std::vector<Lookalike> Lookalikes() {
  return {
      {"executable", OneColourStream(1, {0x11, 0x22, 0x33}), "application/x-executable"},
      {"tex_font", OneColourStream(2, {0x4E, 0x00, 0x12, 0x00, 0x00, 0x00}), "application/x-font-tex-tfm"},
      {"tga_header", OneColourStream(0, {0x00, 0x03, 0x00}), "image/x-tga"},
      {"tga_picture", TgaLookalike(), "image/x-tga"},
      {"icon", OneColourStream(0, {0x00, 0x01, 0x00}), "image/vnd.microsoft.icon"},
      {"cursor", OneColourStream(0, {0x00, 0x02, 0x00}), "image/x-win-bitmap"},
      {"metafile", OneColourStream(1, {0x00, 0x09, 0x00}), "image/wmf"},
      {"truetype", OneColourStream(0, {0x01, 0x00, 0x00}), "font/ttf"},
      {"mpeg", OneColourStream(0, {0x00, 0x01, 0xB3}), "video/mpeg"},
      {"subtitles", OneColourStream(0, {0x7D, 0x7B, 0x00}), "text/x-microdvd"},
  };
}

TEST(Sniffing, LookalikesAreSniffedAsTheOtherFormatByContent) {
  for (const Lookalike &l : Lookalikes()) {
    SCOPED_TRACE(l.name);
    bool uncertain = true;
    EXPECT_EQ(GuessFromData(l.stream, &uncertain), l.sniffedAs);
    EXPECT_FALSE(uncertain);
    EXPECT_EQ(GuessFromName(std::string(l.name) + ".trv", l.stream), OurType);
    GError *error = nullptr;
    PixbufPtr picture = LoadAsTrv(l.stream, &error);
    ASSERT_NE(picture, nullptr) << error->message;
    EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), 640);
  }
}

// gdk_pixbuf_new_from_file sniffs the content first and asks the name only
// when that is uncertain: a look-alike fails, or opens as another picture.
TEST(Sniffing, OpeningALookalikeByFileGivesNotOurPicture) {
  ScratchFolder folder;
  for (const Lookalike &l : Lookalikes()) {
    SCOPED_TRACE(l.name);
    GError *error = nullptr;
    PixbufPtr picture(gdk_pixbuf_new_from_file(folder.Write(std::string(l.name) + ".trv", l.stream).c_str(), &error));
    ErrorPtr owned(error);
    if (strcmp(l.name, "tga_picture") == 0) {
      ASSERT_NE(picture, nullptr) << error->message;
      EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), 16);
    } else {
      EXPECT_EQ(picture, nullptr);
      EXPECT_NE(error, nullptr);
    }
  }
}

// A program that asks for the loader by the file's type (as GIO names it
// from the file name), and our thumbnailer, get the right picture.
TEST(Sniffing, LookalikesOpenByTypeAndThumbnailWithOurTool) {
  ScratchFolder folder;
  for (const Lookalike &l : Lookalikes()) {
    SCOPED_TRACE(l.name);
    std::string path = folder.Write(std::string(l.name) + ".trv", l.stream);
    GError *error = nullptr;
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_mime_type(GuessFromName(path, l.stream).c_str(), &error);
    ASSERT_NE(loader, nullptr) << error->message;
    PixbufPtr picture = LoadThrough(loader, l.stream, 4096, &error);
    ASSERT_NE(picture, nullptr) << error->message;
    EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), 640);
    std::string messages;
    ASSERT_TRUE(RunThumbnailer(ThumbnailerTrv, path, path + ".png", 128, &messages)) << messages;
    PixbufPtr thumbnail(gdk_pixbuf_new_from_file((path + ".png").c_str(), &error));
    ASSERT_NE(thumbnail, nullptr) << error->message;
    EXPECT_EQ(gdk_pixbuf_get_width(thumbnail.get()), 128);
    EXPECT_EQ(gdk_pixbuf_get_height(thumbnail.get()), 80);
  }
}

// Debian 12's gdk-pixbuf-thumbnailer opens the file as gdk_pixbuf_new_from_file
// does, so its thumbnail of a look-alike is not our picture.
TEST(Sniffing, GdkPixbufThumbnailerMissesLookalikes) {
  ScratchFolder folder;
  for (const Lookalike &l : Lookalikes()) {
    SCOPED_TRACE(l.name);
    std::string path = folder.Write(std::string(l.name) + ".trv", l.stream);
    std::string messages;
    bool made = RunThumbnailer(ThumbnailerGdkPixbuf, path, path + ".png", 128, &messages);
    PixbufPtr thumbnail(made ? gdk_pixbuf_new_from_file((path + ".png").c_str(), nullptr) : nullptr);
    if (thumbnail == nullptr) continue;
    PixbufPtr picture = LoadAsTrv(l.stream, nullptr);
    ASSERT_NE(picture, nullptr);
    PixbufPtr expected(gdk_pixbuf_scale_simple(picture.get(), 128, gdk_pixbuf_get_height(picture.get()) / 5,
                                               GDK_INTERP_BILINEAR));
    EXPECT_NE(CompareRgb(thumbnail.get(), expected.get()), "");
  }
}

}  // namespace
