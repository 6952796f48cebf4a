/*
 * Compresses a buffer into one zlib stream, and computes CRC-32 checksums. The match finder walks
 * the input once, using hash chains over a sliding window, and turns it into literal and match
 * tokens whose symbols are counted as they are added. When the token array is full or the input
 * ends, the block writer builds Huffman codes from those counts and writes the block, or stores
 * the raw bytes if that is no larger. One bit writer serves all blocks, so a block may begin in
 * the middle of a byte. The caller supplies the work area and an output buffer with room for the
 * whole result.
 */
#include "png/deflate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int32_t MinMatch = 3;
constexpr int32_t MaxMatch = 258;
constexpr int32_t MaxDistance = DeflateWork::WindowBytes - 1;  // the window's oldest slot is being reused
constexpr int32_t ChainLimit = 128;     // candidates looked at per position
constexpr int32_t GoodMatch = 8;        // a match this long earns a quarter of the chain for the next
constexpr int32_t NiceMatch = 128;      // long enough: the search stops
constexpr int32_t LazyLimit = 16;       // a match this long is taken without looking one byte further
constexpr int32_t FarShortMatch = 4096; // a 3-byte match further away costs more than its literals
constexpr int32_t EndOfBlock = 256;
constexpr int32_t FirstLengthSymbol = 257;
constexpr int32_t CodeLengthSymbols = 19;
constexpr int32_t MaxCodeBits = 15;
constexpr int32_t MaxCodeLengthBits = 7;
constexpr int32_t StoredBlockBytes = 65535;
constexpr uint32_t AdlerModulus = 65521;

constexpr uint16_t LengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DistanceBase[] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                     193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t CodeLengthOrder[CodeLengthSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Symbol tables, built at compile time: a match length's code (index length -
// 3), a distance's code (index distance - 1 below 256, else (distance - 1) >> 7).
struct SymbolTables {
  uint8_t lengthCode[MaxMatch - MinMatch + 1];
  uint8_t nearDistanceCode[256];
  uint8_t farDistanceCode[256];
  uint32_t crc[256];
  constexpr SymbolTables() : lengthCode(), nearDistanceCode(), farDistanceCode(), crc() {
    // The order of codes matters: code 27 covers lengths 227 to 258, then code 28 claims 258
    // again, because the longest match has a code of its own without extra bits.
    for (int32_t code = 0; code < 29; ++code)
      for (int32_t length = LengthBase[code]; length < LengthBase[code] + (1 << LengthExtra[code]); ++length)
        if (length <= MaxMatch) lengthCode[length - MinMatch] = static_cast<uint8_t>(code);
    for (int32_t code = 0; code < 30; ++code)
      for (int32_t distance = DistanceBase[code]; distance < DistanceBase[code] + (1 << DistanceExtra[code]); ++distance) {
        if (distance <= 256) nearDistanceCode[distance - 1] = static_cast<uint8_t>(code);
        // From code 16 (distance 257) on, each code spans whole groups of 128 distances, so one
        // slot per group is enough. Distance 300 gives 299 >> 7 = 2, the slot of code 16, which
        // covers 257 to 384.
        if (distance > 256) farDistanceCode[(distance - 1) >> 7] = static_cast<uint8_t>(code);
      }
    // Entry n is what eight single-bit steps of the reflected CRC-32 make of the byte n, so Crc32
    // can take a whole byte at a time.
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int32_t k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      crc[n] = c;
    }
  }
};
constexpr SymbolTables Tables;

int32_t DistanceCode(int32_t distance) {
  return distance <= 256 ? Tables.nearDistanceCode[distance - 1] : Tables.farDistanceCode[(distance - 1) >> 7];
}

// Bits go out least significant first, as DEFLATE packs them.
struct BitWriter {
  uint8_t *next;
  // Bits not yet written out, the next one to go lowest.
  uint64_t bits;
  // Below 8 between calls of PutBits.
  int32_t count;
};

// `value` must have no bits set at or above `count`, since it is ORed in without a mask. With 3
// bits waiting and 16 added, two bytes go out and 3 bits stay.
void PutBits(BitWriter *writer, uint32_t value, int32_t count) {
  writer->bits |= static_cast<uint64_t>(value) << writer->count;
  writer->count += count;
  while (writer->count >= 8) {
    *writer->next++ = static_cast<uint8_t>(writer->bits);
    writer->bits >>= 8;
    writer->count -= 8;
  }
}

void AlignToByte(BitWriter *writer) {
  if (writer->count > 0) PutBits(writer, 0, 8 - writer->count);
}

// A canonical Huffman code: each symbol's length and its bits, reversed for
// writing least significant first.
template <int32_t Symbols>
struct HuffmanCode {
  // 0 for a symbol that has no code.
  uint8_t lengths[Symbols];
  uint16_t codes[Symbols];
};

// Lengths of an optimal prefix code for the counts, none above `limit`. Every
// code has at least two symbols, so that it is complete as inflaters require.
void BuildLengths(const uint32_t *counts, int32_t symbols, int32_t limit, uint8_t *lengths) {
  std::array<int32_t, DeflateWork::LiteralLengthSymbols> order{};
  int32_t used = 0;
  for (int32_t s = 0; s < symbols; ++s)
    if (counts[s] > 0) order[used++] = s;
  // Symbols that never occur fill up the pair. A block without matches has no distance counts at
  // all, so distance symbols 0 and 1 get one bit each.
  for (int32_t s = 0; used < 2; ++s)
    if (counts[s] == 0) order[used++] = s;
  // Ties are settled by symbol number, so that equal counts give the same code whatever the sort
  // does with equal elements.
  std::sort(order.begin(), order.begin() + used, [counts](int32_t a, int32_t b) {
    return counts[a] != counts[b] ? counts[a] < counts[b] : a < b;
  });
  // Leaves in rising order of weight, and the inner nodes, which are made in
  // rising order too: two queues give the two lightest nodes each time.
  std::array<uint64_t, 2 * DeflateWork::LiteralLengthSymbols> weight{};
  // Leaves are nodes 0 to used - 1, inner nodes follow in the order they are made, and the root is
  // node 2 * used - 2.
  std::array<int32_t, 2 * DeflateWork::LiteralLengthSymbols> parent{};
  for (int32_t i = 0; i < used; ++i) weight[i] = counts[order[i]];
  int32_t leaf = 0, inner = used, made = used;
  // A leaf wins a tie against an inner node, which keeps the tree shallow. `inner >= made` means
  // that no inner node is waiting.
  auto lightest = [&]() { return (leaf < used && (inner >= made || weight[leaf] <= weight[inner])) ? leaf++ : inner++; };
  // Weights 1, 1, 2, 4 make inner nodes of 2, 4 and 8, and so the depths 3, 3, 2 and 1.
  for (; made < 2 * used - 1; ++made) {
    int32_t a = lightest(), b = lightest();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = made;
  }
  std::array<int32_t, 2 * DeflateWork::LiteralLengthSymbols> depth{};
  std::array<int32_t, MaxCodeBits + 2> lengthCounts{};
  // A parent's number is higher than its children's, so going down from just below the root finds
  // each parent's depth already set.
  for (int32_t node = 2 * used - 3; node >= 0; --node) {
    depth[node] = depth[parent[node]] + 1;
    if (node < used) ++lengthCounts[std::min(depth[node], limit + 1)];
  }
  // Codes longer than the limit: moved up to it, then leaves moved down from
  // shorter lengths until the code is complete again.
  lengthCounts[limit] += lengthCounts[limit + 1];
  lengthCounts[limit + 1] = 0;
  uint32_t total = 0;
  // The space the codes take up, in units of the longest allowed code: a code of `bits` bits uses
  // 1 << (limit - bits), and a complete set uses exactly 1 << limit.
  for (int32_t bits = 1; bits <= limit; ++bits) total += static_cast<uint32_t>(lengthCounts[bits]) << (limit - bits);
  // Each pass removes one code of the full length and splits a shorter one into two that are a bit
  // longer: the number of symbols stays, and the total falls by exactly one. With limit 3, lengths
  // 1, 2, 3, 3, 3 take 4 + 2 + 3 = 9 of 8; splitting the 2 gives 1, 3, 3, 3, 3, which takes 8.
  for (; total > (1u << limit); --total) {
    --lengthCounts[limit];
    for (int32_t bits = limit - 1; bits > 0; --bits)
      if (lengthCounts[bits] > 0) {
        --lengthCounts[bits];
        lengthCounts[bits + 1] += 2;
        break;
      }
  }
  std::memset(lengths, 0, static_cast<size_t>(symbols));
  int32_t next = 0;
  // `order` starts with the rarest symbol, so the longest lengths are dealt out first.
  for (int32_t bits = limit; bits > 0; --bits)
    for (int32_t n = 0; n < lengthCounts[bits]; ++n) lengths[order[next++]] = static_cast<uint8_t>(bits);
}

// Codes of one length are consecutive numbers in symbol order, which lets an inflater rebuild them
// from the lengths alone. Lengths 1, 3, 3, 3, 3 give 0, 100, 101, 110 and 111 in binary; 110 is
// then kept reversed as 011.
template <int32_t Symbols>
void AssignCodes(HuffmanCode<Symbols> *code) {
  std::array<uint16_t, MaxCodeBits + 1> count{}, next{};
  for (uint8_t length : code->lengths) ++count[length];
  // Symbols without a code must not count, or they would shift the first code of every length.
  count[0] = 0;
  for (int32_t bits = 1; bits <= MaxCodeBits; ++bits) next[bits] = static_cast<uint16_t>((next[bits - 1] + count[bits - 1]) << 1);
  for (int32_t s = 0; s < Symbols; ++s) {
    int32_t length = code->lengths[s];
    uint32_t value = length ? next[length]++ : 0, reversed = 0;
    for (int32_t bit = 0; bit < length; ++bit) reversed |= ((value >> bit) & 1) << (length - 1 - bit);
    code->codes[s] = static_cast<uint16_t>(reversed);
  }
}

template <int32_t Symbols>
void BuildCode(const uint32_t *counts, int32_t limit, HuffmanCode<Symbols> *code) {
  BuildLengths(counts, Symbols, limit, code->lengths);
  AssignCodes(code);
}

// The code lengths of both codes, run-length coded with symbols 16 (repeat the
// last length 3 to 6 times), 17 (3 to 10 zeros) and 18 (11 to 138 zeros).
struct LengthRuns {
  uint8_t symbols[DeflateWork::LiteralLengthSymbols + DeflateWork::DistanceSymbols];
  // The repeat count less the smallest one its symbol can express; 0 for a plain length.
  uint8_t extra[DeflateWork::LiteralLengthSymbols + DeflateWork::DistanceSymbols];
  int32_t count;
};

void AddRun(LengthRuns *runs, int32_t symbol, int32_t extra) {
  runs->symbols[runs->count] = static_cast<uint8_t>(symbol);
  runs->extra[runs->count++] = static_cast<uint8_t>(extra);
}

// Both codes' lengths arrive as one sequence, so a run may cross from the literal lengths into the
// distance lengths, as DEFLATE permits.
void RunLengthCode(const uint8_t *lengths, int32_t size, LengthRuns *runs) {
  runs->count = 0;
  for (int32_t i = 0; i < size;) {
    int32_t value = lengths[i], run = 1;
    while (i + run < size && lengths[i + run] == value) ++run;
    i += run;
    if (value == 0) {
      // 150 zeros become 138 (extra 127) and 12 (extra 1); of 140 zeros, the 2 left over are
      // written singly below.
      for (; run >= 11; run -= std::min(run, 138)) AddRun(runs, 18, std::min(run, 138) - 11);
      if (run >= 3) {
        AddRun(runs, 17, run - 3);
        run = 0;
      }
    } else {
      // Symbol 16 repeats what came before it, so the length itself has to go first. Nine 8s
      // become one 8, a repeat of six (extra 3) and two more single 8s.
      AddRun(runs, value, 0);
      for (--run; run >= 3; run -= std::min(run, 6)) AddRun(runs, 16, std::min(run, 6) - 3);
    }
    for (; run > 0; --run) AddRun(runs, value, 0);
  }
}

constexpr int32_t CodeLengthExtraBits(int32_t symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0; }

// One block: the tokens since the last one and the input they stand for.
struct Block {
  const uint8_t *raw;
  size_t rawBytes;
  bool last;
};

// Splits the input into parts that a 16-bit length can hold: 70,000 bytes go out as 65,535 and
// 4,465, and only the second part can carry the last-block flag. The loop body runs once even for
// no bytes, because the stream still needs a final block.
void PutStored(BitWriter *writer, Block block) {
  size_t done = 0;
  do {
    size_t part = std::min<size_t>(block.rawBytes - done, StoredBlockBytes);
    bool last = block.last && done + part == block.rawBytes;
    PutBits(writer, last ? 1 : 0, 3);  // BTYPE 00
    AlignToByte(writer);
    PutBits(writer, static_cast<uint32_t>(part), 16);
    PutBits(writer, static_cast<uint32_t>(part) ^ 0xFFFF, 16);
    // After the alignment and two 16-bit fields no bits are waiting in the writer, so the bytes
    // can be copied straight to its output position.
    if (part > 0) std::memcpy(writer->next, block.raw + done, part);  // an empty input may have no address
    writer->next += part;
    done += part;
  } while (done < block.rawBytes);
}

void PutTokens(BitWriter *writer, const DeflateWork *work, int32_t tokenCount,
               const HuffmanCode<DeflateWork::LiteralLengthSymbols> &literals,
               const HuffmanCode<DeflateWork::DistanceSymbols> &distances) {
  for (int32_t i = 0; i < tokenCount; ++i) {
    uint32_t token = work->tokens[i];
    // The upper half holds the match length, which is at least 3, so zero there marks a literal.
    if (token >> 16 == 0) {
      PutBits(writer, literals.codes[token], literals.lengths[token]);
      continue;
    }
    int32_t length = static_cast<int32_t>(token >> 16), distance = static_cast<int32_t>(token & 0xFFFF);
    // Length 20 has code 12 (base 19), so symbol 269 is written with extra value 1 in 2 bits;
    // distance 300 has code 16 (base 257) and extra value 43 in 7 bits.
    int32_t lengthCode = Tables.lengthCode[length - MinMatch], distanceCode = DistanceCode(distance);
    int32_t symbol = FirstLengthSymbol + lengthCode;
    PutBits(writer, literals.codes[symbol], literals.lengths[symbol]);
    PutBits(writer, static_cast<uint32_t>(length - LengthBase[lengthCode]), LengthExtra[lengthCode]);
    PutBits(writer, distances.codes[distanceCode], distances.lengths[distanceCode]);
    PutBits(writer, static_cast<uint32_t>(distance - DistanceBase[distanceCode]), DistanceExtra[distanceCode]);
  }
  PutBits(writer, literals.codes[EndOfBlock], literals.lengths[EndOfBlock]);
}

// The block as dynamic Huffman codes, or stored where that takes fewer bits.
void PutBlock(BitWriter *writer, DeflateWork *work, int32_t tokenCount, Block block) {
  // No token stands for the end of the block, so it is counted here. This gives it a code, and
  // keeps `literalCount` at 257 or more for the 5-bit field below.
  ++work->literalLengthCounts[EndOfBlock];
  HuffmanCode<DeflateWork::LiteralLengthSymbols> literals;
  HuffmanCode<DeflateWork::DistanceSymbols> distances;
  BuildCode(work->literalLengthCounts, MaxCodeBits, &literals);
  BuildCode(work->distanceCounts, MaxCodeBits, &distances);
  int32_t literalCount = DeflateWork::LiteralLengthSymbols, distanceCount = DeflateWork::DistanceSymbols;
  while (literals.lengths[literalCount - 1] == 0) --literalCount;
  while (distances.lengths[distanceCount - 1] == 0) --distanceCount;

  uint8_t lengths[DeflateWork::LiteralLengthSymbols + DeflateWork::DistanceSymbols];
  std::memcpy(lengths, literals.lengths, static_cast<size_t>(literalCount));
  std::memcpy(lengths + literalCount, distances.lengths, static_cast<size_t>(distanceCount));
  LengthRuns runs;
  RunLengthCode(lengths, literalCount + distanceCount, &runs);
  uint32_t runCounts[CodeLengthSymbols] = {};
  for (int32_t i = 0; i < runs.count; ++i) ++runCounts[runs.symbols[i]];
  HuffmanCode<CodeLengthSymbols> lengthCode;
  BuildCode(runCounts, MaxCodeLengthBits, &lengthCode);
  // The header field holds this count less 4, so at least four lengths are written even when they
  // are zero.
  int32_t orderCount = CodeLengthSymbols;
  while (orderCount > 4 && lengthCode.lengths[CodeLengthOrder[orderCount - 1]] == 0) --orderCount;

  // The exact size of the dynamic form: block header, code lengths, then every symbol with its
  // extra bits. It must be kept in step with what is written below.
  uint64_t dynamicBits = 3 + 5 + 5 + 4 + 3 * static_cast<uint64_t>(orderCount);
  for (int32_t i = 0; i < runs.count; ++i)
    dynamicBits += lengthCode.lengths[runs.symbols[i]] + CodeLengthExtraBits(runs.symbols[i]);
  for (int32_t s = 0; s < DeflateWork::LiteralLengthSymbols; ++s)
    dynamicBits += static_cast<uint64_t>(work->literalLengthCounts[s]) *
                   (literals.lengths[s] + (s > FirstLengthSymbol - 1 ? LengthExtra[s - FirstLengthSymbol] : 0));
  for (int32_t s = 0; s < DeflateWork::DistanceSymbols; ++s)
    dynamicBits += static_cast<uint64_t>(work->distanceCounts[s]) * (distances.lengths[s] + DistanceExtra[s]);
  uint64_t storedParts = block.rawBytes / StoredBlockBytes + 1;
  // An upper bound: each part is charged 3 header bits, the worst padding of 7 and 32 bits of
  // length fields.
  uint64_t storedBits = storedParts * (3 + 7 + 32) + 8 * static_cast<uint64_t>(block.rawBytes);

  if (storedBits <= dynamicBits) {
    PutStored(writer, block);
  } else {
    PutBits(writer, (block.last ? 1 : 0) | 2 << 1, 3);  // BTYPE 10
    PutBits(writer, static_cast<uint32_t>(literalCount - FirstLengthSymbol), 5);
    PutBits(writer, static_cast<uint32_t>(distanceCount - 1), 5);
    PutBits(writer, static_cast<uint32_t>(orderCount - 4), 4);
    for (int32_t i = 0; i < orderCount; ++i) PutBits(writer, lengthCode.lengths[CodeLengthOrder[i]], 3);
    for (int32_t i = 0; i < runs.count; ++i) {
      PutBits(writer, lengthCode.codes[runs.symbols[i]], lengthCode.lengths[runs.symbols[i]]);
      PutBits(writer, runs.extra[i], CodeLengthExtraBits(runs.symbols[i]));
    }
    PutTokens(writer, work, tokenCount, literals, distances);
  }
  // The counts belong to one block; the next must start from zero, whichever form was written.
  std::memset(work->literalLengthCounts, 0, sizeof work->literalLengthCounts);
  std::memset(work->distanceCounts, 0, sizeof work->distanceCounts);
}

// The match finder's and the block writer's shared state over one input.
struct Compression {
  DeflateWork *work;
  const uint8_t *data;
  int32_t size;
  int32_t rowBytes;
  BitWriter writer;
  int32_t tokenCount;
  int32_t blockStart;  // input position of the block's first token
  int32_t emitted;     // input position after the last token
};

// Reads three bytes, so the caller must make sure that they exist.
uint32_t HashAt(const uint8_t *at) {
  uint32_t value = at[0] | at[1] << 8 | at[2] << 16;
  return (value * 2654435761u) >> (32 - DeflateWork::HashBits);
}

// Puts the position at the head of its hash chain. The slot it takes in `previous` is that of the
// position one window earlier, which thereby drops out of reach. The last two positions of the
// input have no three bytes to hash and are left out.
void Insert(Compression *c, int32_t position) {
  if (position + MinMatch > c->size) return;
  int32_t *head = &c->work->head[HashAt(c->data + position)];
  c->work->previous[position & (DeflateWork::WindowBytes - 1)] = *head;
  *head = position;
}

// The raw range runs from the block's start to `emitted`, not to where the search stands, since a
// position still waiting in FindMatches belongs to the next block.
void FlushBlock(Compression *c, bool last) {
  PutBlock(&c->writer, c->work, c->tokenCount,
           {c->data + c->blockStart, static_cast<size_t>(c->emitted - c->blockStart), last});
  c->tokenCount = 0;
  c->blockStart = c->emitted;
}

void EmitLiteral(Compression *c, int32_t position) {
  uint8_t byte = c->data[position];
  c->work->tokens[c->tokenCount++] = byte;
  ++c->work->literalLengthCounts[byte];
  // Must be set before the flush, which takes it as the block's end.
  c->emitted = position + 1;
  // Flushing as soon as the array is full leaves room for the next token.
  if (c->tokenCount == DeflateWork::BlockTokens) FlushBlock(c, false);
}

void EmitMatch(Compression *c, int32_t position, int32_t length, int32_t distance) {
  c->work->tokens[c->tokenCount++] = static_cast<uint32_t>(length) << 16 | static_cast<uint32_t>(distance);
  ++c->work->literalLengthCounts[FirstLengthSymbol + Tables.lengthCode[length - MinMatch]];
  ++c->work->distanceCounts[DistanceCode(distance)];
  c->emitted = position + length;
  if (c->tokenCount == DeflateWork::BlockTokens) FlushBlock(c, false);
}

// The longest match at `position` longer than `atLeast` (0 when none), its
// distance in *distance. The position's own hash is already inserted.
int32_t LongestMatch(const Compression *c, int32_t position, int32_t atLeast, int32_t *distance) {
  const uint8_t *here = c->data + position;
  // Starting from at least 2 means that whatever is found has the three bytes a match needs.
  int32_t longest = std::max(atLeast, MinMatch - 1);
  int32_t most = std::min(MaxMatch, c->size - position);
  // This also catches the last two positions of the input, whose `previous` slots Insert did not
  // write.
  if (most <= longest) return 0;
  int32_t chain = atLeast >= GoodMatch ? ChainLimit / 4 : ChainLimit;
  int32_t found = 0;
  auto consider = [&](int32_t candidate) {
    const uint8_t *there = c->data + candidate;
    // The byte just past the best length so far is compared first: a candidate that differs there
    // cannot be longer. `longest` stays below `most` here, so the read is inside the input.
    if (there[longest] != here[longest] || there[0] != here[0]) return false;
    int32_t length = 0;
    while (length < most && there[length] == here[length]) ++length;
    if (length <= longest) return false;
    longest = found = length;
    *distance = position - candidate;
    // True ends the search: the match is long enough, or nothing longer can fit.
    return length >= NiceMatch || length == most;
  };
  // The same place one and two rows back is tried before the chain, and does not use up its limit.
  // Two rows must fit into the window; a `rowBytes` of 0 turns this off.
  for (int32_t rows = 1; rows <= 2 && c->rowBytes > 0; ++rows) {
    int32_t candidate = position - rows * c->rowBytes;
    if (candidate >= 0 && consider(candidate)) return found;
  }
  // The head of the chain is the position itself, so the walk starts from its predecessor.
  for (int32_t candidate = c->work->previous[position & (DeflateWork::WindowBytes - 1)];
       candidate >= 0 && position - candidate <= MaxDistance && chain-- > 0;) {
    if (consider(candidate)) break;
    int32_t older = c->work->previous[candidate & (DeflateWork::WindowBytes - 1)];
    // Each step has to lead further back, which guarantees that the walk ends.
    if (older >= candidate) break;
    candidate = older;
  }
  if (found == MinMatch && *distance > FarShortMatch) return 0;
  return found;
}

// Greedy matching with one byte of look-ahead: a match is taken only when
// the match one byte further on is no longer.
void FindMatches(Compression *c) {
  int32_t pending = -1;  // a position whose literal or match waits for the next one's
  int32_t pendingLength = 0, pendingDistance = 0;
  for (int32_t position = 0; position < c->size;) {
    Insert(c, position);
    int32_t distance = 0;
    // The pending length is the one to beat; a result of 0 means that the pending match stands.
    int32_t length = pendingLength < LazyLimit ? LongestMatch(c, position, pendingLength, &distance) : 0;
    // With a match of 5 pending at 10 and nothing longer at 11, the match covers 10 to 14.
    // Position 11 is already inserted, so 12 to 14 are added to the chains for later matches and
    // the search goes on at 15.
    if (pendingLength >= MinMatch && length <= pendingLength) {
      EmitMatch(c, pending, pendingLength, pendingDistance);
      int32_t end = pending + pendingLength;
      for (++position; position < end; ++position) Insert(c, position);
      pending = -1;
      pendingLength = 0;
      continue;
    }
    // Something longer starts here, or nothing was pending as a match: the earlier position goes
    // out as a single byte, and this one waits in its turn.
    if (pending >= 0) EmitLiteral(c, pending);
    pending = position++;
    pendingLength = length;
    pendingDistance = distance;
  }
  // A last byte that no match covered is still waiting for a successor.
  if (pending >= 0 && pendingLength >= MinMatch) {
    EmitMatch(c, pending, pendingLength, pendingDistance);
  } else if (pending >= 0) {
    EmitLiteral(c, pending);
  }
}

uint32_t Adler32(const uint8_t *data, size_t size) {
  uint32_t a = 1, b = 0;
  while (size > 0) {
    size_t part = std::min<size_t>(size, 5552);  // the most bytes before b can overflow
    // `a` takes in the byte first, then `b` adds the new `a`; the remainders can wait until the
    // end of the part.
    for (size_t i = 0; i < part; ++i) b += a += data[i];
    a %= AdlerModulus;
    b %= AdlerModulus;
    data += part;
    size -= part;
  }
  return b << 16 | a;
}

// zlib stores its checksum most significant byte first, unlike the bit fields of the blocks.
void PutBigEndian(uint8_t *out, uint32_t value) {
  for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

// Returns the number of bytes written, header and checksum included. The size must fit a signed
// 32-bit integer, because positions are kept as such. The work area needs no preparation:
// `previous` is not cleared, since a slot is read only after this run has written it.
size_t ZlibCompress(DeflateWork *work, const uint8_t *data, size_t size, size_t rowBytes, uint8_t *out) {
  // -1 ends a chain; 0 would be a real position.
  std::fill(std::begin(work->head), std::end(work->head), -1);
  std::memset(work->literalLengthCounts, 0, sizeof work->literalLengthCounts);
  std::memset(work->distanceCounts, 0, sizeof work->distanceCounts);
  out[0] = 0x78;  // deflate, 32 KB window
  out[1] = 0x9C;  // "default compression" (only informative); 0x789C is a multiple of 31
  Compression c = {work, data, static_cast<int32_t>(size), static_cast<int32_t>(rowBytes), {out + 2, 0, 0}, 0, 0, 0};
  FindMatches(&c);
  // Runs even when no tokens are left, as only this block carries the last-block flag. Empty input
  // becomes a stored block of length zero.
  FlushBlock(&c, true);
  // The checksum is written past the bit writer, so its waiting bits have to go out first.
  AlignToByte(&c.writer);
  PutBigEndian(c.writer.next, Adler32(data, size));
  return static_cast<size_t>(c.writer.next + 4 - out);
}

// Inverting on the way in and out lets calls be chained: start with 0 and pass each result on with
// the next piece, and the final value is that of all pieces joined.
uint32_t Crc32(uint32_t crc, const uint8_t *data, size_t size) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = Tables.crc[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
