// A reference model of cell-stream decoding for tests, written apart from the
// decoder: it reads the stream one byte at a time, keeps one colour number
// per pixel, tests every cell against the grid on its own, and builds the
// DIB the plug-in must hand out. Also random streams to feed both.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "plugin/plugin_api.h"
#include "support/test_files.h"

constexpr int ModelWidth = 640;
constexpr int ModelMaxLines = 400;
constexpr int ModelColumns = 160;
constexpr int ModelRows = 100;
constexpr int ModelDibRowBytes = 320;
constexpr int ModelInfoBytes = 108;  // header 40, sixteen palette entries, four spare bytes

struct ModelPicture {
  int32_t status = StatusOk;
  size_t bytesRead = 0;  // how much of the stream the grammar takes
  int lines = 200;
  std::vector<uint8_t> colours = std::vector<uint8_t>(ModelWidth * ModelMaxLines, 0);  // top line first
};

// Pixel colours of one pattern: [line][pixel], four of each.
struct ModelTile {
  uint8_t colour[4][4];
};

struct ModelInput {
  const Bytes *bytes;
  size_t next;
};

inline bool ModelTake(ModelInput *in, uint8_t *value) {
  if (in->next >= in->bytes->size()) return false;
  *value = (*in->bytes)[in->next++];
  return true;
}

inline bool ModelTakeTile(ModelInput *in, bool sixBytes, ModelTile *tile) {
  uint8_t raw[6];
  for (int i = 0; i < (sixBytes ? 6 : 3); ++i)
    if (!ModelTake(in, &raw[i])) return false;
  if (!sixBytes)
    for (int i = 0; i < 3; ++i) raw[3 + i] = raw[i];
  for (int line = 0; line < 4; ++line) {
    for (int pixel = 0; pixel < 4; ++pixel) {
      int colour = 0;
      for (int plane = 0; plane < 3; ++plane) {
        uint8_t byte = raw[(line / 2) * 3 + plane];
        int nibble = line % 2 == 0 ? byte >> 4 : byte & 15;
        if ((nibble >> (3 - pixel)) & 1) colour += 1 << plane;
      }
      tile->colour[line][pixel] = static_cast<uint8_t>(colour);
    }
  }
  return true;
}

struct ModelState {
  ModelPicture picture;
  bool marked[ModelRows][ModelColumns] = {};
};

inline void ModelPaint(ModelState *state, const ModelTile &tile, int column, int row, uint8_t mode, bool mark) {
  if (column >= ModelColumns || row >= ModelRows) return;
  if (mark) state->marked[row][column] = true;
  int height = mode == 0 ? 2 : 4;
  for (int line = 0; line < height; ++line)
    for (int pixel = 0; pixel < 4; ++pixel)
      state->picture.colours[(row * height + line) * ModelWidth + column * 4 + pixel] = tile.colour[line][pixel];
}

inline ModelPicture DecodeWithModel(const Bytes &stream) {
  ModelState state;
  ModelInput in{&stream, 0};
  uint8_t mode = 0;
  auto broken = [&] {
    state.picture.status = StatusBrokenData;
    state.picture.bytesRead = in.next;
    return state.picture;
  };
  for (;;) {
    uint8_t header;
    if (!ModelTake(&in, &header)) return broken();
    if (header == 0xFF) break;
    mode = header;
    ModelTile tile;
    if (!ModelTakeTile(&in, mode >= 2, &tile)) return broken();
    for (;;) {
      uint8_t first, low, last;
      if (!ModelTake(&in, &first)) return broken();
      if (first == 0xFF) break;
      if (!ModelTake(&in, &low) || !ModelTake(&in, &last)) return broken();
      int index = (first & 0x3F) * 256 + low;
      int startRow = index / ModelColumns;
      int startColumn = index % ModelColumns;
      int lastColumn = startColumn;
      int lastRow = startRow;
      if (first & 0x80) {
        lastRow = last;
      } else if (first & 0x40) {
        lastColumn = last;
      } else {
        uint8_t lastRowByte;
        if (!ModelTake(&in, &lastRowByte)) return broken();
        lastColumn = last;
        lastRow = lastRowByte;
      }
      for (int row = startRow; row <= lastRow; ++row)
        for (int column = startColumn; column <= lastColumn; ++column) ModelPaint(&state, tile, column, row, mode, true);
    }
    for (;;) {
      uint8_t column, row;
      if (!ModelTake(&in, &column)) return broken();
      if (column == 0xFF) break;
      if (!ModelTake(&in, &row)) return broken();
      ModelPaint(&state, tile, column, row, mode, true);
    }
  }
  bool tall = mode != 0;
  for (int row = 0; row < ModelRows; ++row) {
    for (int column = 0; column < ModelColumns; ++column) {
      if (state.marked[row][column]) continue;
      ModelTile tile;
      if (!ModelTakeTile(&in, tall, &tile)) return broken();
      ModelPaint(&state, tile, column, row, tall ? 2 : 0, false);
    }
  }
  state.picture.lines = tall ? 400 : 200;
  state.picture.bytesRead = in.next;
  return state.picture;
}

inline void PutLittleEndian(Bytes *bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The info block: header, the eight digital colours, zeros behind them.
inline Bytes ModelDibInfo(int lines) {
  Bytes info(ModelInfoBytes, 0);
  PutLittleEndian(&info, 0, 40, 4);
  PutLittleEndian(&info, 4, ModelWidth, 4);
  PutLittleEndian(&info, 8, static_cast<uint32_t>(lines), 4);
  PutLittleEndian(&info, 12, 1, 2);
  PutLittleEndian(&info, 14, 4, 2);
  PutLittleEndian(&info, 24, 2834, 4);
  PutLittleEndian(&info, 28, lines == 200 ? 1417 : 2834, 4);
  for (int entry = 0; entry < 8; ++entry) {
    info[40 + entry * 4 + 0] = (entry & 1) ? 255 : 0;  // blue
    info[40 + entry * 4 + 1] = (entry & 4) ? 255 : 0;  // green
    info[40 + entry * 4 + 2] = (entry & 2) ? 255 : 0;  // red
  }
  return info;
}

// The pixel rows, bottom line first, two pixels a byte, the left one high.
inline Bytes ModelDibBits(const ModelPicture &picture) {
  Bytes bits(static_cast<size_t>(ModelDibRowBytes) * picture.lines, 0);
  for (int y = 0; y < picture.lines; ++y) {
    for (int x = 0; x < ModelWidth; ++x) {
      uint8_t colour = picture.colours[y * ModelWidth + x];
      uint8_t &byte = bits[(picture.lines - 1 - y) * ModelDibRowBytes + x / 2];
      byte = static_cast<uint8_t>(x % 2 == 0 ? byte | (colour << 4) : byte | colour);
    }
  }
  return bits;
}

// Which headers the groups of a random stream get.
enum class RandomHeaders { Zero, One, Two, Three, AnyLong, NoGroups, Mixed };

struct RandomStreamKind {
  RandomHeaders headers;
  bool outOfGrid;            // entries may name cells beyond the grid
  bool pictureLike = false;  // pattern bytes as real pictures have them, not uniform
  int mostGroups = 6;        // thousands make later groups paint over earlier ones many times
};

inline int RandomBetween(std::mt19937 *random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(*random);
}

// A pattern byte (two lines of four pixels of one plane): uniform, or drawn
// from the solid colours and dithers that the encoder makes of real pictures.
inline uint8_t RandomPatternByte(std::mt19937 *random, bool pictureLike) {
  static constexpr uint8_t Typical[] = {0x00, 0xFF, 0x00, 0xFF, 0x55, 0xAA, 0x0F, 0xF0, 0x11, 0x88, 0x33, 0xCC};
  if (pictureLike) return Typical[RandomBetween(random, 0, sizeof Typical - 1)];
  return static_cast<uint8_t>(RandomBetween(random, 0, 255));
}

inline uint8_t RandomHeader(std::mt19937 *random, RandomHeaders headers) {
  switch (headers) {
    case RandomHeaders::Zero: return 0;
    case RandomHeaders::One: return 1;
    case RandomHeaders::Two: return 2;
    case RandomHeaders::Three: return 3;
    case RandomHeaders::AnyLong: return static_cast<uint8_t>(RandomBetween(random, 2, 254));
    default: break;
  }
  static constexpr uint8_t choices[] = {0, 1, 2, 3, 0x7F, 0xFE};
  return choices[RandomBetween(random, 0, 5)];
}

// A last bound for a run that starts at `start`: mostly within `limit`, now
// and then below the start, and beyond the grid when allowed.
inline int RandomLast(std::mt19937 *random, int start, int limit, bool outOfGrid) {
  switch (RandomBetween(random, 0, 9)) {
    case 0: return start > 0 ? RandomBetween(random, 0, start - 1) : start;
    case 1: return outOfGrid ? RandomBetween(random, limit, 255) : limit - 1;
    case 2: return limit - 1;
    default: return std::min(limit - 1, start + RandomBetween(random, 0, RandomBetween(random, 0, 40)));
  }
}

inline void AppendRandomRegion(std::mt19937 *random, bool outOfGrid, Bytes *stream) {
  int form = RandomBetween(random, 0, 2);  // column run, row run, rectangle
  int index = outOfGrid && RandomBetween(random, 0, 5) == 0 ? RandomBetween(random, 16000, 16383)
                                                            : RandomBetween(random, 0, 15999);
  int flags = form == 0 ? (RandomBetween(random, 0, 1) ? 0xC0 : 0x80) : form == 1 ? 0x40 : 0;
  uint8_t first = static_cast<uint8_t>(flags | (index >> 8));
  if (first == 0xFF) first = 0xBF;  // the same column run, without looking like the end mark
  stream->push_back(first);
  stream->push_back(static_cast<uint8_t>(index));
  int row = index / ModelColumns;
  int column = index % ModelColumns;
  if (form != 0) stream->push_back(static_cast<uint8_t>(RandomLast(random, column, ModelColumns, outOfGrid)));
  if (form != 1) stream->push_back(static_cast<uint8_t>(RandomLast(random, std::min(row, 99), ModelRows, outOfGrid)));
}

constexpr int ModelLongestFill = ModelColumns * ModelRows * 6;  // every cell a 6-byte fill pattern

// The groups of a random stream and its end mark, no fill pass.
inline Bytes RandomCellGroups(std::mt19937 *random, RandomStreamKind kind) {
  Bytes stream;
  int groups = kind.headers == RandomHeaders::NoGroups ? 0 : RandomBetween(random, 1, kind.mostGroups);
  for (int group = 0; group < groups; ++group) {
    uint8_t header = RandomHeader(random, kind.headers);
    stream.push_back(header);
    for (int i = 0; i < (header >= 2 ? 6 : 3); ++i) stream.push_back(RandomPatternByte(random, kind.pictureLike));
    for (int regions = RandomBetween(random, 0, 6); regions > 0; --regions) AppendRandomRegion(random, kind.outOfGrid, &stream);
    stream.push_back(0xFF);
    for (int cells = RandomBetween(random, 0, 6); cells > 0; --cells) {
      bool outside = kind.outOfGrid && RandomBetween(random, 0, 2) == 0;
      stream.push_back(static_cast<uint8_t>(RandomBetween(random, 0, outside ? 254 : 159)));
      stream.push_back(static_cast<uint8_t>(RandomBetween(random, 0, outside ? 255 : 99)));
    }
    stream.push_back(0xFF);
  }
  stream.push_back(0xFF);
  return stream;
}

// A whole stream: groups, end mark, then more random bytes than any fill pass
// takes; cut it to DecodeWithModel's bytesRead for an exact stream.
inline Bytes RandomCellStream(std::mt19937 *random, RandomStreamKind kind) {
  Bytes stream = RandomCellGroups(random, kind);
  for (int i = 0; i < ModelLongestFill; ++i)
    stream.push_back(kind.pictureLike ? RandomPatternByte(random, true) : static_cast<uint8_t>((*random)()));
  return stream;
}

// The random stream cut to exactly what its grammar reads.
inline Bytes ExactRandomCellStream(std::mt19937 *random, RandomStreamKind kind) {
  Bytes stream = RandomCellStream(random, kind);
  stream.resize(DecodeWithModel(stream).bytesRead);
  return stream;
}
