// Every sample written as PNG both ways and read back by libpng: 4-bit
// palette, the right size and pHYs, and the picture's own colours.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png/palette_png.h"
#include "support/case_names.h"
#include "support/sample_pictures.h"
#include "support/test_files.h"
#include "tools/png_file.h"

namespace {

// Each sample is decoded once and then written twice with the same work memory, with lines
// repeated for viewing and with exact pixels. Each file is read back from memory and compared
// pixel by pixel with the decoded picture. Written keeps the file, the image and the reader
// together, because the reader's density fields are still examined after it is closed.
struct Written {
  std::vector<uint8_t> file;
  RgbImage image;
  PngReader reader;
};

void ReadBack(Written *written) {
  // The stream reads the vector's own buffer, so the file must not be resized before fclose.
  FILE *memory = fmemopen(written->file.data(), written->file.size(), "rb");
  ASSERT_NE(memory, nullptr);
  std::string reason;
  bool read = OpenPngReader(&written->reader, memory, &reason) && ReadPngRgb(&written->reader, &written->image, nullptr, &reason);
  ClosePngReader(&written->reader);
  std::fclose(memory);
  // Asserted last, so that the reader and the stream are closed after a failed read too.
  ASSERT_TRUE(read) << reason;
}

class PalettePng : public testing::TestWithParam<SamplePicture> {};

TEST_P(PalettePng, ReadsBackAsThePictureEitherWay) {
  Bytes stream = ReadWholeFile(GetParam().stream);
  auto picture = std::make_unique<trv_picture>();
  ASSERT_EQ(trv_decode(stream.data(), stream.size(), picture.get()), TRV_OK);
  auto work = std::make_unique<PalettePngWork>();
  ASSERT_TRUE(OpenPalettePngWork(work.get()));
  for (bool exactPixels : {false, true}) {
    SCOPED_TRACE(exactPixels ? "exact pixels" : "as a viewer shows it");
    int32_t repeat = exactPixels ? 1 : picture->line_scale;
    Written written;
    written.file.resize(PalettePngMostBytes);
    // The write finishes before the outer resize cuts the vector to the returned size.
    written.file.resize(WritePalettePng(work.get(), picture.get(), exactPixels, written.file.data()));
    // Byte 24 follows 8 of signature, 8 of chunk length and type, and 4 each of width and height.
    EXPECT_EQ(written.file[24], 4) << "bit depth";
    EXPECT_EQ(written.file[25], 3) << "colour type: palette";
    ReadBack(&written);
    ASSERT_EQ(written.image.width, TRV_WIDTH);
    ASSERT_EQ(written.image.height, picture->lines * repeat);
    EXPECT_TRUE(written.reader.hasPhysical);
    EXPECT_EQ(written.reader.xPerMetre, 2834u);
    // At line scale 2, exact pixels give 2834 * 1 / 2 = 1417.
    EXPECT_EQ(written.reader.yPerMetre, repeat == picture->line_scale ? 2834u : 1417u);
    for (int32_t y = 0; y < written.image.height; ++y)
      for (int32_t x = 0; x < TRV_WIDTH; ++x) {
        uint8_t rgb[3];
        trv_colour_rgb(picture->pixels[(y / repeat) * TRV_WIDTH + x], rgb);
        const uint8_t *got = &written.image.rgb[3 * (static_cast<size_t>(y) * TRV_WIDTH + x)];
        ASSERT_TRUE(got[0] == rgb[0] && got[1] == rgb[1] && got[2] == rgb[2]) << "pixel (" << x << ", " << y << ")";
      }
  }
  ClosePalettePngWork(work.get());
}

INSTANTIATE_TEST_SUITE_P(Samples, PalettePng, testing::ValuesIn(ListSamplePictures(SAMPLES_FOLDER)), NamedByLabel());

}  // namespace
