// Plane-to-DIB conversion: where each pixel lands, the colour tables, the
// agreement with the per-pixel form, failures and refused requests.
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dib/dib_image.h"
#include "platform/fault_injection.h"
#include "support/dib_blocks.h"
#include "support/reference_conversion.h"

namespace {

// Fills up to four one-bit planes, converts them through ConvertPlanesToDib and checks the
// resulting 4-bit DIB byte by byte. Each plane adds its weight to the pixels whose bits are set,
// so a pixel's nibble is the sum of the weights and indexes the colour table. Single bits and full
// planes pin down the layout, then random planes are compared with the per-pixel reference. The
// planes outlive each conversion, so tests that loop must clear or overwrite what the previous
// turn set, and free the image.
typedef std::vector<uint8_t> Bytes;

// 640 pixels at two per byte make 320 bytes, already a multiple of four, so full-width rows have
// no padding.
enum : int32_t { FullWidth = 640, FullStride = 320 };

class PlaneConversionTest : public DibTest {
 protected:
  // The empty parentheses value-initialise each plane; tests that set only a few bits count on the
  // rest being zero.
  PlaneConversionTest() {
    for (auto &plane : planes) plane.reset(new BitPlane());
  }
  // weight is 1, 2, 4 or 8.
  BitPlane *Plane(int32_t weight) { return planes[weight == 8 ? 3 : weight / 2].get(); }
  // `weights` is a sum of plane weights used as a mask. Planes not named in it keep their
  // contents, so clearing takes a separate call with value 0.
  void FillPlanes(int32_t weights, uint8_t value) {
    for (int32_t weight : {1, 2, 4, 8})
      if (weights & weight) std::memset(Plane(weight)->bytes, value, BitPlaneBytes);
  }
  // Without `fourPlanes` the weight-8 plane is passed as null, which selects the three-plane form;
  // a null `colourTable` selects the digital palette.
  int32_t Convert(int32_t width, int32_t height, const uint8_t *colourTable = nullptr, bool fourPlanes = false) {
    return ConvertPlanesToDib(&image, colourTable, width, height, Plane(1), Plane(2), Plane(4),
                              fourPlanes ? Plane(8) : nullptr);
  }
  // Held in the order of weights 1, 2, 4, 8. Halving the weight gives indexes 0, 1 and 2, but
  // would give 4 for weight 8, hence its special case in Plane.
  std::unique_ptr<BitPlane> planes[4];
};

// 16 entries whose every byte, the unused fourth included, is non-zero.
Bytes SuppliedTable() {
  Bytes table(64);
  // Values run from 1 to 64 without repeating, so a misplaced entry or channel shows up as well as
  // a copied fourth byte.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i + 1);
  return table;
}

TEST_F(PlaneConversionTest, TopLineGoesToTheLastRowAndBottomLineToTheFirst) {
  for (int32_t height : {200, 400}) {
    SCOPED_TRACE(height);
    // The bottom line moves with the height, so the bit set for 200 lines has to be cleared before
    // the 400-line turn.
    FillPlanes(1 | 2 | 4, 0);
    Plane(1)->bytes[0] = 0x80;                                       // line 0, pixel 0
    Plane(2)->bytes[(height - 1) * PlaneLineBytes] = 0x80;           // bottom line, pixel 0
    Plane(4)->bytes[5 * PlaneLineBytes + PlaneLineBytes - 1] = 0x01;  // line 5, pixel 639
    ASSERT_EQ(Convert(FullWidth, height), -1);
    Bytes bits = BlockBytes(image.bitsHandle);
    ASSERT_EQ(bits.size(), static_cast<size_t>(FullStride * height));
    EXPECT_EQ(bits[(height - 1) * FullStride], 0x10);
    EXPECT_EQ(bits[0], 0x20);
    EXPECT_EQ(bits[(height - 1 - 5) * FullStride + 319], 0x04);
    // Clearing the three bytes just checked lets one test cover all the others.
    bits[(height - 1) * FullStride] = bits[0] = bits[(height - 1 - 5) * FullStride + 319] = 0;
    EXPECT_TRUE(AllZero(bits)) << "no other pixel is set";
    FreeDib(&image);
  }
}

TEST_F(PlaneConversionTest, FullPlaneBytesGiveTheirWeightInBothNibbles) {
  const struct {
    int32_t weights;
    uint8_t dibByte;
  } cases[] = {{1 | 2 | 4, 0x77}, {1, 0x11}, {2, 0x22}, {4, 0x44}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.weights);
    FillPlanes(1 | 2 | 4, 0);
    FillPlanes(c.weights, 0xFF);
    ASSERT_EQ(Convert(FullWidth, 200), -1);
    EXPECT_EQ(BlockBytes(image.bitsHandle), Bytes(64000, c.dibByte));
    FreeDib(&image);
  }
}

// The top bit of a plane byte is the leftmost pixel, and the left pixel of a pair takes the high
// nibble: 0x20 is pixel 2, so DIB byte 1 becomes 0x10. A height of 1 keeps the whole picture in a
// single row.
TEST_F(PlaneConversionTest, EachBitOfAPlaneByteIsItsOwnNibble) {
  const struct {
    uint8_t planeByte;
    int32_t dibIndex;
    uint8_t dibByte;
  } cases[] = {{0x80, 0, 0x10}, {0x40, 0, 0x01}, {0x20, 1, 0x10}, {0x10, 1, 0x01},
               {0x08, 2, 0x10}, {0x04, 2, 0x01}, {0x02, 3, 0x10}, {0x01, 3, 0x01}};
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.planeByte));
    Plane(1)->bytes[0] = c.planeByte;
    ASSERT_EQ(Convert(FullWidth, 1), -1);
    Bytes expected(FullStride, 0);
    expected[c.dibIndex] = c.dibByte;
    EXPECT_EQ(BlockBytes(image.bitsHandle), expected);
    FreeDib(&image);
  }
}

// 639 pixels still need 320 bytes, so byte 319 holds pixel 638 and one unused nibble. The planes
// have a set bit at that place too, and the conversion must not let it through.
TEST_F(PlaneConversionTest, Width639LeavesTheLastLowNibbleZero) {
  FillPlanes(1 | 2 | 4, 0xFF);
  ASSERT_EQ(Convert(639, 200), -1);
  ASSERT_EQ(image.rowStride, FullStride);
  Bytes bits = BlockBytes(image.bitsHandle);
  for (int32_t row = 0; row < 200; ++row) {
    EXPECT_EQ(bits[row * FullStride + 318], 0x77);
    EXPECT_EQ(bits[row * FullStride + 319], 0x70) << "row " << row;
  }
}

TEST_F(PlaneConversionTest, WeightEightWithoutATableShowsBlack) {
  FillPlanes(1 | 8, 0xFF);
  ASSERT_EQ(Convert(FullWidth, 200, nullptr, true), -1);
  // Weights 1 and 8 add up to colour 9, whose digital palette entry is black. The index stays in
  // the bits; it is not reduced to 1.
  EXPECT_EQ(BlockBytes(image.bitsHandle), Bytes(64000, 0x99));
  Bytes info = BlockBytes(image.infoHandle);
  const Bytes blue = {255, 0, 0, 0};
  EXPECT_EQ(Bytes(info.begin() + 44, info.begin() + 48), blue) << "the digital palette";
  // Entry 8 begins at 40 + 8 * 4 = 72; the 36 bytes are eight entries and the 4 spare bytes.
  EXPECT_EQ(Bytes(info.begin() + 72, info.end()), Bytes(36, 0)) << "entries 8 to 15 and the spare bytes";
}

TEST_F(PlaneConversionTest, SuppliedTableCopiesEightOrSixteenEntriesWithoutTheFourthByte) {
  const Bytes source = SuppliedTable();
  for (bool fourPlanes : {false, true}) {
    SCOPED_TRACE(fourPlanes ? "four planes" : "three planes");
    ASSERT_EQ(Convert(FullWidth, 200, source.data(), fourPlanes), -1);
    Bytes info = BlockBytes(image.infoHandle);
    ASSERT_EQ(info.size(), 108u);
    size_t copied = fourPlanes ? 16 : 8;
    for (size_t i = 0; i < 16; ++i) {
      Bytes entry(info.begin() + 40 + 4 * i, info.begin() + 44 + 4 * i);
      Bytes expected = {source[4 * i], source[4 * i + 1], source[4 * i + 2], 0};
      // With three planes the source entries from 8 on are non-zero, yet must not appear in the
      // block.
      EXPECT_EQ(entry, i < copied ? expected : Bytes(4, 0)) << "entry " << i;
    }
    EXPECT_EQ(Bytes(info.end() - 4, info.end()), Bytes(4, 0));
    FreeDib(&image);
  }
}

TEST_F(PlaneConversionTest, MatchesThePerPixelFormOnRandomPlanes) {
  // A fixed seed gives the same planes on each run, so a mismatch can be reproduced.
  std::mt19937 random(20240611);
  for (auto &plane : planes)
    for (uint8_t &byte : plane->bytes) byte = static_cast<uint8_t>(random());
  const Bytes table = SuppliedTable();
  // Widths that are not multiples of 8 end inside a plane byte, and odd widths inside a DIB byte;
  // 7 and smaller never fill one plane byte.
  const int32_t sizes[][2] = {{640, 200}, {640, 400}, {639, 409}, {1, 1},   {2, 3},
                              {7, 3},     {8, 2},     {9, 5},     {333, 17}, {17, 400}};
  for (const auto &size : sizes) {
    for (bool fourPlanes : {false, true}) {
      for (const uint8_t *colourTable : {static_cast<const uint8_t *>(nullptr), table.data()}) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << (fourPlanes ? ", 4 planes" : ", 3 planes")
                                        << (colourTable ? ", table" : ""));
        ASSERT_EQ(Convert(size[0], size[1], colourTable, fourPlanes), -1);
        // A record of its own, outside the fixture's `image`, so it is freed by hand at the end of
        // the turn.
        DibImage expected = {nullptr, nullptr, nullptr, nullptr, 0};
        ASSERT_EQ(ConvertPlanesToDibPerPixel(&expected, colourTable, size[0], size[1], Plane(1), Plane(2), Plane(4),
                                             fourPlanes ? Plane(8) : nullptr),
                  -1);
        EXPECT_EQ(BlockBytes(image.infoHandle), BlockBytes(expected.infoHandle));
        EXPECT_TRUE(BlockBytes(image.bitsHandle) == BlockBytes(expected.bitsHandle)) << "pixel bits differ";
        FreeDib(&expected);
        FreeDib(&image);
      }
    }
  }
}

TEST_F(PlaneConversionTest, FailedAllocationWritesNoEntryAndNoPixel) {
  FillPlanes(1 | 2 | 4 | 8, 0xFF);
  const Bytes table = SuppliedTable();
  for (int32_t failing : {1, 2}) {
    SCOPED_TRACE(failing == 1 ? "info block fails" : "bits block fails");
    FailAllocationNumber(failing);
    EXPECT_EQ(Convert(FullWidth, 200, table.data(), true), 0);
    // Allocations are numbered from 1, so 0 picks none and ends the fault before the blocks are
    // read.
    FailAllocationNumber(0);
    EXPECT_EQ((failing == 1 ? image.infoHandle : image.bitsHandle), nullptr);
    // One of these two reads gets the null handle; the other gets the surviving block, which must
    // hold neither header, table nor pixels although every plane is full.
    EXPECT_TRUE(AllZero(BlockBytes(image.infoHandle)));
    EXPECT_TRUE(AllZero(BlockBytes(image.bitsHandle)));
    FreeDib(&image);
  }
}

TEST_F(PlaneConversionTest, RequestsBeyondThePlanesAreRefusedBeforeAnyAllocation) {
  const struct {
    int32_t width, height;
    bool withoutPlane;
  } cases[] = {{641, 200, false}, {FullWidth, BitPlaneMaxLines + 1, false}, {0, 200, false},
               {FullWidth, 0, false}, {-1, 200, false}, {FullWidth, -1, false}, {FullWidth, 200, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.withoutPlane ? ", no weight-2 plane" : ""));
    FailAllocationNumber(1);
    // Called directly because Convert has no way to leave out the weight-2 plane. Only the
    // weight-8 plane may be null.
    EXPECT_EQ(ConvertPlanesToDib(&image, nullptr, c.width, c.height, Plane(1), c.withoutPlane ? nullptr : Plane(2),
                                 Plane(4), nullptr),
              0);
    EXPECT_TRUE(NoAllocationSinceArmed());
    EXPECT_EQ(image.infoHandle, nullptr);
    EXPECT_EQ(image.bitsHandle, nullptr);
  }
}

}  // namespace
