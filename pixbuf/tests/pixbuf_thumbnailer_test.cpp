// Thumbnails as file managers make them: with our own trv-thumbnailer (what
// the installed thumbnailer entry runs) and with gdk-pixbuf-thumbnailer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "pixbuf_test_support.h"

namespace {

std::string GoldenPath(const std::string &sample) {
  std::string path = SamplePath(sample);
  return path.replace(path.size() - 4, 4, ".png");
}

// The golden picture as the loader gives it, scaled as the thumbnailers
// scale (bilinear).
PixbufPtr ScaledGolden(const std::string &sample, int width, int height) {
  PixbufPtr golden = ShownGolden(GoldenPath(sample));
  if (golden == nullptr) return nullptr;
  return PixbufPtr(gdk_pixbuf_scale_simple(golden.get(), width, height, GDK_INTERP_BILINEAR));
}

struct ThumbnailCase {
  const char *sample;
  int size;
  int width;
  int height;
};

void ExpectThumbnail(Thumbnailer thumbnailer, const ThumbnailCase &c, const ScratchFolder &folder) {
  SCOPED_TRACE(std::string(c.sample) + " at " + std::to_string(c.size));
  std::string name = std::filesystem::path(c.sample).filename().string();
  std::string output = folder.path() + "/" + name + std::to_string(c.size) + ".png";
  std::string messages;
  ASSERT_TRUE(RunThumbnailer(thumbnailer, SamplePath(c.sample), output, c.size, &messages)) << messages;
  GError *error = nullptr;
  PixbufPtr thumbnail(gdk_pixbuf_new_from_file(output.c_str(), &error));
  ASSERT_NE(thumbnail, nullptr) << error->message;
  PixbufPtr expected = ScaledGolden(c.sample, c.width, c.height);
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(CompareRgb(thumbnail.get(), expected.get()), "");
}

// Square pixels: a 200-line picture is shown 640 x 400, like a 400-line one;
// never enlarged beyond its own width.
TEST(TrvThumbnailer, ShowsThePicturesAtTheirTrueAspect) {
  const ThumbnailCase cases[] = {
      {"colour_bars_200.trv", 128, 128, 80},
      {"test_card_200.trv", 256, 256, 160},
      {"test_card_400.trv", 128, 128, 80},
      {"edge/header_1.tr4", 64, 64, 40},
      {"mandelbrot_400.trv", 1024, 640, 400},
      {"gradients_200.trv", 1024, 640, 400},
  };
  ScratchFolder folder;
  for (const ThumbnailCase &c : cases) ExpectThumbnail(ThumbnailerTrv, c, folder);
}

TEST(TrvThumbnailer, RecordsTheOriginalSize) {
  ScratchFolder folder;
  std::string output = folder.path() + "/thumbnail.png";
  std::string messages;
  ASSERT_TRUE(RunThumbnailer(ThumbnailerTrv, SamplePath("test_card_200.trv"), output, 128, &messages));
  PixbufPtr thumbnail(gdk_pixbuf_new_from_file(output.c_str(), nullptr));
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_EQ(PixbufOption(thumbnail.get(), "tEXt::Thumb::Image::Width"), "640");
  EXPECT_EQ(PixbufOption(thumbnail.get(), "tEXt::Thumb::Image::Height"), "200");
}

// One line naming the file and the reason, a failing exit, no thumbnail;
// at once for what is not a regular file (opening a FIFO must not wait).
TEST(TrvThumbnailer, RefusesABrokenFileWithItsReason) {
  Bytes truncated = ReadWholeFile(SamplePath("test_card_200.trv"));
  truncated.resize(100);
  Bytes stranger = OneColourStream(0, {0x12, 0x34, 0x56});
  stranger[0] = 0x20;
  Bytes larger = OneColourStream(0, {0x12, 0x34, 0x56});
  larger.resize((16u << 20) + 1, 0);  // one byte beyond the largest file read
  struct Case {
    const char *name;
    Bytes bytes;
    const char *reason;
  };
  const Case cases[] = {
      {"truncated.trv", truncated, "it is cut short: its stream stops after 100 bytes"},
      {"stranger.trv", stranger, "its first byte is 32, and a Derez(4bit) picture starts with 0 to 3"},
      {"empty.trv", {}, "it is empty"},
      {"larger.trv", larger, "it is larger than 16 MiB, far more than a Derez(4bit) picture takes"},
      {"fifo.trv", {}, "not a regular file"},
      {"folder.trv", {}, "not a regular file"},
  };
  ScratchFolder folder;
  ASSERT_EQ(mkfifo((folder.path() + "/fifo.trv").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((folder.path() + "/folder.trv").c_str(), 0700), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string input = folder.path() + "/" + c.name;
    if (!std::filesystem::exists(input)) folder.Write(c.name, c.bytes);
    std::string output = input + ".png";
    std::string messages;
    EXPECT_FALSE(RunThumbnailer(ThumbnailerTrv, input, output, 128, &messages));
    EXPECT_EQ(messages.rfind("trv-thumbnailer: " + input + ": ", 0), 0u) << messages;
    EXPECT_NE(messages.find(c.reason), std::string::npos) << messages;
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  std::string messages;
  EXPECT_FALSE(RunThumbnailer(ThumbnailerTrv, folder.path() + "/missing.trv", folder.path() + "/m.png", 128,
                              &messages));
  EXPECT_NE(messages.find("missing.trv: No such file"), std::string::npos) << messages;
  EXPECT_FALSE(RunThumbnailer(ThumbnailerTrv, "/dev/zero", folder.path() + "/zero.png", 128, &messages));
  EXPECT_NE(messages.find("/dev/zero: not a regular file"), std::string::npos) << messages;
}

// gdk-pixbuf-thumbnailer keeps the proportions of what the loader gives: a
// 200-line picture at 1.6 : 1 like a 400-line one, not as a 3.2 : 1 strip.
TEST(GdkPixbufThumbnailer, MakesAThumbnailAtTheTrueAspect) {
  const ThumbnailCase cases[] = {{"colour_bars_200.trv", 128, 128, 80}, {"test_card_400.trv", 128, 128, 80}};
  ScratchFolder folder;
  for (const ThumbnailCase &c : cases) ExpectThumbnail(ThumbnailerGdkPixbuf, c, folder);
}

}  // namespace
