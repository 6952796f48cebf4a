// DEFLATE in a zlib stream, for the PNG writer: a hash-chain match finder
// with one step of lazy matching, and a dynamic Huffman block (or a stored
// one where that is smaller) every BlockTokens symbols. The same input gives
// the same bytes on every platform, WebAssembly included.
#pragma once

#include <cstddef>
#include <cstdint>

// One compression's work memory, reused from call to call (about 330 KB):
// allocated once by the caller, nothing allocated inside.
struct DeflateWork {
  static constexpr int32_t HashBits = 15;
  static constexpr int32_t WindowBytes = 32768;
  static constexpr int32_t BlockTokens = 16384;  // literals and matches of one block
  static constexpr int32_t LiteralLengthSymbols = 286;
  static constexpr int32_t DistanceSymbols = 30;
  int32_t head[1 << HashBits];    // the latest position of each hash, -1 for none
  int32_t previous[WindowBytes];  // the position before it with the same hash
  uint32_t tokens[BlockTokens];   // a literal byte, or length << 16 | distance
  uint32_t literalLengthCounts[LiteralLengthSymbols];
  uint32_t distanceCounts[DistanceSymbols];
};

// The most bytes ZlibCompress writes for `size` input bytes: every block
// stored, at worst, with 5 bytes per stored part and one of alignment, behind
// the 2-byte header and before the 4-byte checksum.
constexpr size_t ZlibCompressBound(size_t size) {
  constexpr size_t StoredPartBytes = 65535;
  size_t blocks = size / DeflateWork::BlockTokens + 1;
  return 2 + size + 6 * (size / StoredPartBytes + blocks + 1) + 4;
}

// Compresses `size` bytes (below 2 GiB) of `data` into `out`, which holds at
// least ZlibCompressBound(size) bytes; returns the bytes written. `rowBytes`,
// when not 0, is the length of the input's rows, whose bytes often repeat
// those one or two rows up: those places are looked at first.
size_t ZlibCompress(DeflateWork *work, const uint8_t *data, size_t size, size_t rowBytes, uint8_t *out);

// The CRC-32 of PNG chunks and zip entries, continued from `crc` (0 to start).
uint32_t Crc32(uint32_t crc, const uint8_t *data, size_t size);
