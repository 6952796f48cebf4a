// The pictures the benchmark decodes, each as a cell stream in memory and in
// a file, and as the 4-bit palette PNG that libpng and libspng read in its
// place; and the decoders that read them, ours, the tests' reference model,
// libpng and libspng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

struct BenchPicture {
  std::string name;
  Bytes stream;          // the cell stream, exactly what the decoder reads
  std::string filePath;  // the same bytes in a scratch file
  Bytes png;             // the decoded picture as a 4-bit palette PNG
  int32_t lines;         // 200 or 400
  size_t dibBytes;       // info block and bits block together
};

struct BenchPictures {
  std::string scratchFolder;  // holds the stream files; removed by FreeBenchPictures
  std::vector<BenchPicture> pictures;
};

// Loads the realistic pictures from the source tree at `sourceFolder`, builds
// the scattered and the all-fill picture, writes every stream to a scratch
// file and encodes its reference decoding as PNG. false with a one-line
// reason on failure.
bool MakeBenchPictures(const std::string &sourceFolder, BenchPictures *pictures, std::string *reason);
void FreeBenchPictures(BenchPictures *pictures);

// A DIB as a host receives it, copied out of its blocks.
struct DibCopy {
  int32_t status;
  Bytes info;
  Bytes bits;
};

// What GetPicture's first argument is for `sourceKind`: the stream's address
// for SourceMemory, the file's name for SourceFile.
const char *PictureSource(const BenchPicture *picture, uint32_t sourceKind);

// One GetPicture from the memory image (SourceMemory) or from the file
// (SourceFile); the blocks are copied into `copy` when it is not null, then
// freed. The status comes back.
int32_t DecodeWithGetPicture(const BenchPicture *picture, uint32_t sourceKind, DibCopy *copy);

// The same with the tests' reference model (tests/support/cell_stream_model.h):
// the stream read a byte at a time, a colour number per pixel, then the DIB
// built from those, pixel by pixel. Its blocks are built even when `copy` is
// null, so that its time holds the same work as GetPicture's.
int32_t DecodeWithReference(const BenchPicture *picture, DibCopy *copy);

// libpng's low-level API reading the PNG without transforms into packed rows
// the caller keeps: 4-bit palette indices, two pixels a byte, rows top-down,
// the same form as libspng's below; `packed` is resized to it.
bool DecodeWithLibpng(const BenchPicture *picture, Bytes *packed);

// libspng reading the same PNG in its own form (SPNG_FMT_PNG): packed 4-bit
// palette indices, two pixels a byte, rows top-down; `packed` is resized to it.
bool DecodeWithLibspng(const BenchPicture *picture, Bytes *packed);
// True when `packed` (libpng's or libspng's rows) holds the DIB's rows, top
// line first.
bool SamePackedRows(const DibCopy *dib, const Bytes *packed);

// The picture as RGB triples, top line first.
Bytes DibRgb(const DibCopy *dib);
