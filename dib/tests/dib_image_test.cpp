// The DIB image block: sizes for every depth, the info block byte for byte,
// the palettes, allocation failures and the requests that are refused.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "dib/dib_image.h"
#include "platform/fault_injection.h"
#include "support/dib_blocks.h"

namespace {

// Checks the DIB block functions by reading the allocated blocks back as raw bytes and comparing
// them with tables and headers built by hand. A request that succeeds returns -1 and leaves both
// blocks locked with their pointers set; one that fails or is refused returns 0. The failure tests
// arm an allocation fault first, then make the request, then look at which handles and fields were
// still written.
typedef std::vector<uint8_t> Bytes;

// Low byte first, and bits above 15 are dropped by the casts: 640 (0x0280) becomes 80 02.
void Put16(Bytes *bytes, uint32_t value) {
  bytes->push_back(static_cast<uint8_t>(value));
  bytes->push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(Bytes *bytes, uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}

// The 40 header bytes the host must find, little-endian, laid out by hand.
Bytes ExpectedHeader(int32_t width, int32_t height, int32_t depth) {
  Bytes bytes;
  Put32(&bytes, 40);
  Put32(&bytes, static_cast<uint32_t>(width));
  Put32(&bytes, static_cast<uint32_t>(height));
  Put16(&bytes, 1);
  Put16(&bytes, static_cast<uint32_t>(depth));
  Put32(&bytes, 0);     // BI_RGB
  Put32(&bytes, 0);     // no image size
  Put32(&bytes, 2834);  // 72 dots per inch, truncated
  Put32(&bytes, 2834);
  Put32(&bytes, 0);
  Put32(&bytes, 0);
  return bytes;
}

// Entries are blue, green, red and an unused zero, and the entry number's bits 0, 1 and 2 light
// blue, red and green: entry 3 is 255, 0, 255, magenta. The resize pads with black entries, so
// `bytes` must be at least 32 or colours would be cut off.
Bytes DigitalTable(size_t bytes) {
  Bytes table = {0,   0, 0,   0, 255, 0,   0,   0, 0,   0,   255, 0, 255, 0,   255, 0,
                 0, 255, 0,   0, 255, 255, 0,   0, 0,   255, 255, 0, 255, 255, 255, 0};
  table.resize(bytes, 0);
  return table;
}

// The largest entry must not pass 255 or the cast wraps: 16 entries take step 17 (15 * 17 = 255),
// 256 entries take step 1.
Bytes GreyTable(int32_t entries, int32_t step) {
  Bytes table;
  for (int32_t i = 0; i < entries; ++i) {
    uint8_t grey = static_cast<uint8_t>(i * step);
    table.insert(table.end(), {grey, grey, grey, 0});
  }
  return table;
}

// No bounds check: the range must lie inside `bytes`, which is why callers assert the block size
// first.
Bytes Slice(const Bytes &bytes, size_t from, size_t count) {
  return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

// A row is width * depth bits rounded up to whole 32-bit words: 641 pixels at 4 bits are 2564
// bits, 81 words, 324 bytes. At the top end, 0x7FFFFFFF pixels at 8 bits would round up to
// 0x80000000, one more than an int32_t holds, so the answer is 0.
TEST(DibRowStride, RoundsEachDepthsRowUpToFourBytes) {
  struct Case {
    int32_t width, depth, stride;
  };
  const Case cases[] = {
      {1, 1, 4},      {32, 1, 4},      {33, 1, 8},  {640, 1, 80},   {7, 4, 4},  {9, 4, 8},
      {640, 4, 320},  {641, 4, 324},   {5, 8, 8},   {3, 16, 8},     {3, 24, 12}, {640, 24, 1920},
      {3, 32, 12},    {0, 4, 0},       {640, 0, 0}, {640, 2, 0},    {640, 33, 0}, {640, -1, 0},
      {-1, 8, 0},     {-640, 4, 0},    // negative widths have no row
      {0x7FFFFFFF, 4, 0x40000000},     // the largest width still has a stride
      {0x7FFFFFFF, 8, 0},              // a stride beyond 32 bits is none
      {0x40000000, 32, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(DibRowStride(c.width, c.depth), c.stride) << c.width << " x " << c.depth;
}

// Indexed depths take 4 bytes for each of 2^depth entries, and 16 and 32 bits take three 4-byte
// masks. Depth 24 gives 0 just as an unsupported depth does, so a 0 here does not by itself mean
// that the depth is refused.
TEST(DibColorTableBytes, IndexedDepthsHoldAllEntriesAndMaskDepthsTwelveBytes) {
  const int32_t cases[][2] = {{1, 8},  {4, 64}, {8, 1024}, {16, 12}, {24, 0},  {32, 12},
                              {0, 0},  {2, 0},  {3, 0},    {33, 0},  {-1, 0},  {64, 0}};
  for (const auto &c : cases) EXPECT_EQ(DibColorTableBytes(c[0]), c[1]) << "depth " << c[0];
}

TEST_F(DibTest, DigitalPictureOf640x200IsLaidOutByteForByte) {
  ASSERT_EQ(CreateDib(&image, 640, 200, 4, PaletteDigital), -1);
  EXPECT_EQ(image.rowStride, 320);
  ASSERT_NE(image.header, nullptr);
  ASSERT_NE(image.bits, nullptr);
  Bytes info = BlockBytes(image.infoHandle);
  // 40 header bytes, 16 entries of 4 bytes and 4 spare bytes. The slices below rely on this size.
  ASSERT_EQ(info.size(), 108u);
  EXPECT_EQ(Slice(info, 0, 40), ExpectedHeader(640, 200, 4));
  EXPECT_EQ(Slice(info, 40, 64), DigitalTable(64)) << "entries 8 to 15 stay zero";
  EXPECT_EQ(Slice(info, 104, 4), Bytes(4, 0)) << "spare bytes";
  Bytes bits = BlockBytes(image.bitsHandle);
  EXPECT_EQ(bits.size(), 64000u);
  EXPECT_TRUE(AllZero(bits));
}

TEST_F(DibTest, FourHundredLinesGiveTwiceTheBits) {
  ASSERT_EQ(CreateDib(&image, 640, 400, 4, PaletteDigital), -1);
  EXPECT_EQ(GlobalSize(image.bitsHandle), 128000u);
  // The info block depends on the depth alone, so doubling the height leaves its size as it was.
  EXPECT_EQ(GlobalSize(image.infoHandle), 108u);
  EXPECT_EQ(image.header->biHeight, 400);
}

TEST_F(DibTest, EachPaletteFillsOnlyWhatItsDepthHolds) {
  struct Case {
    int32_t depth, paletteKind;
    Bytes table;
  };
  const Case cases[] = {
      {1, PaletteGrey, {0, 0, 0, 0, 255, 255, 255, 0}},
      {4, PaletteGrey, GreyTable(16, 17)},
      {8, PaletteGrey, GreyTable(256, 1)},
      {16, PaletteGrey, Bytes(12, 0)},
      {24, PaletteGrey, Bytes()},
      {32, PaletteGrey, Bytes(12, 0)},
      {4, PaletteNone, Bytes(64, 0)},
      {8, PaletteDigital, DigitalTable(1024)},
      {4, 3, Bytes(64, 0)},  // an unknown kind writes nothing
      {1, PaletteNone, Bytes(8, 0)},
  };
  // Three pixels do not fill a 4-byte row at depths 1, 4, 8, 16 or 24, so the bits size also
  // covers row padding: at 24 bits, 9 bytes become 12, and two rows take 24.
  const int32_t width = 3, height = 2;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", palette " << c.paletteKind);
    ASSERT_EQ(CreateDib(&image, width, height, c.depth, c.paletteKind), -1);
    Bytes info = BlockBytes(image.infoHandle);
    // 44 is the 40-byte header plus the 4 spare bytes that follow the table, even when the table
    // is empty.
    ASSERT_EQ(info.size(), 44 + c.table.size());
    EXPECT_EQ(Slice(info, 0, 40), ExpectedHeader(width, height, c.depth));
    EXPECT_EQ(Slice(info, 40, c.table.size()), c.table);
    EXPECT_EQ(Slice(info, 40 + c.table.size(), 4), Bytes(4, 0));
    EXPECT_EQ(GlobalSize(image.bitsHandle), static_cast<size_t>(DibRowStride(width, c.depth) * height));
    // The next turn puts new handles into the same record, so these blocks have to go first.
    FreeDib(&image);
  }
}

TEST_F(DibTest, FailedInfoAllocationStillTriesTheBitsAndKeepsThem) {
  // The info block is allocation 1 and the bits block allocation 2; swapping them in CreateDib
  // would break both failure tests.
  FailAllocationNumber(1);
  EXPECT_EQ(CreateDib(&image, 640, 200, 4, PaletteDigital), 0);
  EXPECT_EQ(image.infoHandle, nullptr);
  ASSERT_NE(image.bitsHandle, nullptr) << "the caller frees it";
  EXPECT_EQ(image.header, nullptr);
  EXPECT_EQ(image.bits, nullptr);
  // The stride is stored even though the call fails, unlike in a refused request, which leaves the
  // field alone.
  EXPECT_EQ(image.rowStride, 320);
  Bytes bits = BlockBytes(image.bitsHandle);
  EXPECT_EQ(bits.size(), 64000u);
  EXPECT_TRUE(AllZero(bits));
  EXPECT_FALSE(GlobalUnlock(image.bitsHandle)) << "left unlocked";
}

TEST_F(DibTest, FailedBitsAllocationKeepsTheUnwrittenInfoBlock) {
  FailAllocationNumber(2);
  EXPECT_EQ(CreateDib(&image, 640, 200, 4, PaletteDigital), 0);
  ASSERT_NE(image.infoHandle, nullptr) << "the caller frees it";
  EXPECT_EQ(image.bitsHandle, nullptr);
  EXPECT_EQ(image.header, nullptr);
  EXPECT_EQ(image.bits, nullptr);
  EXPECT_EQ(image.rowStride, 320);
  Bytes info = BlockBytes(image.infoHandle);
  EXPECT_EQ(info.size(), 108u);
  EXPECT_TRUE(AllZero(info)) << "no header is written";
  EXPECT_FALSE(GlobalUnlock(image.infoHandle)) << "left unlocked";
}

TEST_F(DibTest, UnlockKeepsTheHandlesAndLockFindsTheSameBlocks) {
  ASSERT_EQ(CreateDib(&image, 640, 200, 4, PaletteDigital), -1);
  HGLOBAL info = image.infoHandle, bits = image.bitsHandle;
  // A marker byte in the bits, looked for again after LockDib to show that the contents survived.
  image.bits[0] = 0x12;
  UnlockDib(&image);
  EXPECT_EQ(image.header, nullptr);
  EXPECT_EQ(image.bits, nullptr);
  EXPECT_EQ(image.infoHandle, info);
  EXPECT_EQ(image.bitsHandle, bits);
  // GlobalUnlock returns false when the lock count reaches 0. Taking one lock first makes the
  // check exact: a lock left over by UnlockDib would keep the count at 1 and return true.
  for (HGLOBAL block : {info, bits}) {
    ASSERT_NE(GlobalLock(block), nullptr);
    EXPECT_FALSE(GlobalUnlock(block)) << "no lock of ours is left";
  }
  // Two locks per block expose a stray unlock: if the second UnlockDib took one, the count would
  // be 1 and the first GlobalUnlock below would reach 0 and return false. Untouched, it goes from
  // 2 to 1 and returns true.
  for (HGLOBAL block : {info, bits}) {
    GlobalLock(block);
    GlobalLock(block);
  }
  UnlockDib(&image);
  for (HGLOBAL block : {info, bits}) {
    EXPECT_TRUE(GlobalUnlock(block)) << "a second unlock takes no lock it does not hold";
    // Drops the test's remaining lock, so LockDib starts from unlocked blocks.
    GlobalUnlock(block);
  }

  LockDib(&image);
  ASSERT_NE(image.header, nullptr);
  EXPECT_EQ(image.header->biWidth, 640);
  EXPECT_EQ(image.bits[0], 0x12);
}

TEST(UnlockDib, EmptyRecordStaysEmpty) {
  DibImage image = {nullptr, nullptr, nullptr, nullptr, 7};
  UnlockDib(&image);
  EXPECT_EQ(image.infoHandle, nullptr);
  EXPECT_EQ(image.bitsHandle, nullptr);
  EXPECT_EQ(image.header, nullptr);
  EXPECT_EQ(image.bits, nullptr);
}

// A digital palette is refused at every listed depth that is not 4 or 8, and a grey one at depths
// without a supported row format. In the last case the stride of 0x10000 is valid by itself; only
// its product with the height, 2^32 bytes, goes out of range.
TEST_F(DibTest, RequestsTheSystemNeverMakesAreRefusedBeforeAnyAllocation) {
  struct Case {
    int32_t width, height, depth, paletteKind;
  };
  const Case cases[] = {
      {0, 200, 4, PaletteDigital},  {640, 0, 4, PaletteDigital},  {-640, 200, 4, PaletteNone},
      {640, -200, 4, PaletteNone},  {640, 200, 0, PaletteNone},   {640, 200, 33, PaletteNone},
      {640, 200, 0, PaletteGrey},   {640, 200, 2, PaletteGrey},   {640, 200, 3, PaletteGrey},
      {640, 200, 5, PaletteGrey},   {640, 200, 6, PaletteGrey},   {640, 200, 7, PaletteGrey},
      {640, 200, 1, PaletteDigital}, {640, 200, 16, PaletteDigital}, {640, 200, 24, PaletteDigital},
      {640, 200, 32, PaletteDigital},
      {0x10000, 0x10000, 8, PaletteNone},  // a bits block beyond 32 bits
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.depth << ", palette "
                                    << c.paletteKind);
    // A sentinel: a refused request must leave the stride as it found it.
    image.rowStride = 12345;
    // A request that got as far as allocating would also return 0 because of this fault, so the
    // return value alone proves nothing; NoAllocationSinceArmed tells a refusal from a failure.
    FailAllocationNumber(1);
    EXPECT_EQ(CreateDib(&image, c.width, c.height, c.depth, c.paletteKind), 0);
    EXPECT_TRUE(NoAllocationSinceArmed());
    EXPECT_EQ(image.infoHandle, nullptr);
    EXPECT_EQ(image.bitsHandle, nullptr);
    EXPECT_EQ(image.header, nullptr);
    EXPECT_EQ(image.rowStride, 12345) << "nothing is written";
  }
}

}  // namespace
