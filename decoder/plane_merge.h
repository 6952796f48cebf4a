// One 80-byte line of the bit planes regrouped into 4-bit pixels by bit
// merges, for both outputs of the planes: the plug-in's DIB conversion and
// the library face's spread, so it lives with the planes. Plain code
// that gcc (12) turns into SSE2, x86-64's baseline: about 4 instructions
// per plane byte against 10 for three table lookups. Without SSE2 (i686)
// the same merges run on general registers, and in WebAssembly, with or
// without its SIMD, our emscripten makes slow code of them: slower than the
// tables there, which stay for those targets. (clang 14 makes vector code of
// the merges but not of the interleave: about as fast as the tables.)
#pragma once

#include <cstdint>
#include <cstring>

#include "decoder/bit_plane.h"

#if defined(__SSE2__)
constexpr bool PlaneMergeIsVectorized = true;
#else
constexpr bool PlaneMergeIsVectorized = false;
#endif

enum : int32_t {
  MergedLineBytes = PlaneLineBytes * 4,  // 640 pixels at 4 bits each
};

// One plane line of each weight; weight8 is null for a three-plane picture.
// Passed by reference; a loop that stores into its output byte by byte
// works on a copy, which those stores cannot be taken to change, so that
// the pointers are not read again after every store.
struct PlaneLines {
  const uint8_t *weight1;
  const uint8_t *weight2;
  const uint8_t *weight4;
  const uint8_t *weight8;
};

constexpr uint64_t EveryOtherBit = 0x5555555555555555;
constexpr uint64_t EveryOtherBitPair = 0x3333333333333333;
constexpr uint64_t EveryLowNibble = 0x0F0F0F0F0F0F0F0F;

// Trades x's bits under mask << shift for y's bits under mask. Afterwards
// each field of 2 * shift bits holds, in x, y's lower half over x's lower
// half and, in y, y's upper half over x's upper half. No bit leaves its
// byte, so a word is 8 plane bytes side by side, in either byte order.
inline void MergeBits(uint64_t &x, uint64_t &y, int shift, uint64_t mask) {
  uint64_t moved = ((x >> shift) ^ y) & mask;
  y ^= moved;
  x ^= moved << shift;
}

inline uint64_t LoadPlaneWord(const uint8_t *bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The DIB bytes of one whole line (merged[4i + m] holds pixels 8i + 2m, in
// the high nibble, and 8i + 2m + 1, bit k of each nibble from the plane of
// weight 2^k). Each word of 8 plane bytes goes through three rounds of
// merges: pairs of planes into 2-bit fields (the heavier plane above), those
// into nibbles (one pixel's colour number each), and nibbles into pixel
// pairs; byte i of d, b, c and a then holds pixels 8i to 8i + 7, two by two.
// A second loop interleaves those four byte rows into the DIB's order
// (punpcklbw and punpckhbw). Both loops are written out as they are because
// gcc makes vector code of them so: with an inner loop over the four rows,
// it vectorizes that instead.
template <bool WithWeight8>
inline void MergePlaneLine(const PlaneLines &lines, uint8_t *merged) {
  uint8_t pairs[4][PlaneLineBytes];  // pixels 0-1, 2-3, 4-5 and 6-7 of every plane byte
  for (int32_t i = 0; i < PlaneLineBytes; i += sizeof(uint64_t)) {
    uint64_t a = LoadPlaneWord(lines.weight1 + i);
    uint64_t b = LoadPlaneWord(lines.weight2 + i);
    uint64_t c = LoadPlaneWord(lines.weight4 + i);
    uint64_t d = WithWeight8 ? LoadPlaneWord(lines.weight8 + i) : 0;
    MergeBits(a, b, 1, EveryOtherBit);
    MergeBits(c, d, 1, EveryOtherBit);
    MergeBits(a, c, 2, EveryOtherBitPair);  // a: pixels 3 and 7, c: 1 and 5
    MergeBits(b, d, 2, EveryOtherBitPair);  // b: pixels 2 and 6, d: 0 and 4
    MergeBits(c, d, 4, EveryLowNibble);
    MergeBits(a, b, 4, EveryLowNibble);
    std::memcpy(pairs[0] + i, &d, sizeof d);
    std::memcpy(pairs[1] + i, &b, sizeof b);
    std::memcpy(pairs[2] + i, &c, sizeof c);
    std::memcpy(pairs[3] + i, &a, sizeof a);
  }
  for (int32_t i = 0; i < PlaneLineBytes; ++i) {
    merged[4 * i] = pairs[0][i];
    merged[4 * i + 1] = pairs[1][i];
    merged[4 * i + 2] = pairs[2][i];
    merged[4 * i + 3] = pairs[3][i];
  }
}
