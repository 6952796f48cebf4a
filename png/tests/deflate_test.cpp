// The deflate stream against zlib's own inflater: every kind of input comes
// back exactly, within the bound the writer promises.
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png/deflate.h"
#include "support/case_names.h"

namespace {

// Runs made-up inputs through the compressor and holds the results against zlib. A case carries a
// function instead of bytes, so its input is built only when its test runs, and the generators
// have fixed seeds, so a failure comes back with the same bytes. One test inflates each stream
// again, one compares the compressed size with zlib's, and the last compares checksums.
struct DeflateCase {
  std::string label;
  std::vector<uint8_t> (*make)();
};

std::string LabelOf(const DeflateCase &c) { return c.label; }

std::vector<uint8_t> RandomBytes(size_t size, uint32_t alphabet) {
  std::mt19937 random(size);
  std::vector<uint8_t> bytes(size);
  // An alphabet of 256 keeps the whole byte range; 4 leaves the values 0 to 3, which take about 2
  // bits each once coded.
  for (uint8_t &byte : bytes) byte = static_cast<uint8_t>(random() % alphabet);
  return bytes;
}

// Rows that repeat with a change now and then, as a picture's scanlines do.
std::vector<uint8_t> Rows(size_t rowBytes, size_t rows) {
  std::vector<uint8_t> row = RandomBytes(rowBytes, 16), bytes;
  std::mt19937 random(7);
  for (size_t i = 0; i < rows; ++i) {
    // The change stays in `row` and carries into the rows after it, so neighbouring rows differ in
    // at most one byte while distant ones drift apart.
    row[random() % rowBytes] = static_cast<uint8_t>(random());
    bytes.insert(bytes.end(), row.begin(), row.end());
  }
  return bytes;
}

// The sizes sit around the format's limits: 300000 bytes of noise need more than one stored part
// of 65535 bytes, a row of 40000 bytes lies farther back than the 32768-byte window reaches, and
// one of 32767 just within it.
const DeflateCase Cases[] = {
    {"empty", [] { return std::vector<uint8_t>(); }},
    {"one byte", [] { return std::vector<uint8_t>{42}; }},
    {"two bytes", [] { return std::vector<uint8_t>{0, 0}; }},
    {"100000 zeros", [] { return std::vector<uint8_t>(100000, 0); }},
    {"noise, stored in parts", [] { return RandomBytes(300000, 256); }},
    {"four symbols, many blocks", [] { return RandomBytes(200000, 4); }},
    {"picture rows", [] { return Rows(321, 400); }},
    {"rows beyond the window", [] { return Rows(40000, 5); }},
    {"rows at the window's edge", [] { return Rows(32767, 3); }},
    {"text", [] {
       std::string text;
       for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the test\n";
       return std::vector<uint8_t>(text.begin(), text.end());
     }},
};

class Deflate : public testing::TestWithParam<DeflateCase> {};

TEST_P(Deflate, InflatesToTheInputWithinTheBound) {
  std::vector<uint8_t> input = GetParam().make();
  auto work = std::make_unique<DeflateWork>();
  std::vector<uint8_t> compressed(ZlibCompressBound(input.size()));
  // The second round starts with the positions the first one left in `work`, so a match taken from
  // stale entries would show up here.
  for (int round = 0; round < 2; ++round) {  // the same bytes from reused work memory
    size_t size = ZlibCompress(work.get(), input.data(), input.size(), 0, compressed.data());
    ASSERT_LE(size, compressed.size());
    // The spare byte lets a stream that inflates one byte too long finish, and then fail the
    // comparison by its size.
    std::vector<uint8_t> output(input.size() + 1);
    uLongf outputSize = output.size();
    ASSERT_EQ(uncompress(output.data(), &outputSize, compressed.data(), size), Z_OK);
    output.resize(outputSize);
    EXPECT_TRUE(output == input);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Deflate, testing::ValuesIn(Cases), NamedByLabel());

TEST(Deflate, CompressesRepeatedRows) {
  std::vector<uint8_t> input = Rows(321, 400);
  auto work = std::make_unique<DeflateWork>();
  std::vector<uint8_t> compressed(ZlibCompressBound(input.size()));
  size_t ours = ZlibCompress(work.get(), input.data(), input.size(), 0, compressed.data());
  uLongf zlibSize = compressBound(input.size());
  std::vector<uint8_t> zlibOut(zlibSize);
  ASSERT_EQ(compress2(zlibOut.data(), &zlibSize, input.data(), input.size(), 6), Z_OK);
  // Up to a tenth larger than zlib's level 6 passes: for 1000 bytes from zlib, at most 1100.
  EXPECT_LE(ours, zlibSize + zlibSize / 10) << "zlib 6: " << zlibSize;
}

TEST(Crc32, MatchesZlibWholeAndContinued) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32(0, check, sizeof check), 0xCBF43926u);
  std::vector<uint8_t> bytes = RandomBytes(10000, 256);
  // The CRC of the first 1234 bytes is the start value for the other 8766.
  uint32_t continued = Crc32(Crc32(0, bytes.data(), 1234), bytes.data() + 1234, bytes.size() - 1234);
  EXPECT_EQ(continued, crc32(0, bytes.data(), bytes.size()));
}

}  // namespace
