// The reading of a cell stream's group list, for each of the decoder's
// passes over it: the grammar once, and what a pass does with each group,
// region and cell in a visitor of its own.
//
// The stream has no header, length or checksum; multi-byte values are
// big-endian. FF ends a list only where a group header, the first byte of a
// region entry or the column of a single cell is expected; anywhere else it
// is data.
//
//   stream   group* FF  fill*
//   group    +--------+---------+---------+----+--------+----+
//            | header | pattern | region* | FF | cell*  | FF |
//            | 00..FE | 3 or 6  |         |    |        |    |
//            +--------+---------+---------+----+--------+----+
//            patterns of 6 bytes from header 2 on, cells 4 lines tall
//            from header 1 on
//   region   byte 0                       byte 1    byte 2     byte 3
//            +---+---+-----------------+ +-------+ +--------+ +--------+
//            | C | R | index bits 13-8 | | 7..0  | | last   | | last   |
//            +---+---+-----------------+ +-------+ |        | | row    |
//            index = row * 160 + column            +--------+ +--------+
//            C=1      column run: byte 2 is the last row        (3 bytes)
//            C=0 R=1  row run:    byte 2 is the last column     (3 bytes)
//            C=0 R=0  rectangle:  last column, then last row    (4 bytes)
//            bounds inclusive; a last bound below its start paints nothing
//   cell     +--------+-----+
//            | column | row |   column FF ends the list
//            +--------+-----+
//   pattern  byte k (plane k = 0, 1, 2): line 0 in bits 7-4, line 1 in 3-0
//            bytes 3 + k, 6-byte form only: line 2 in bits 7-4, line 3 in 3-0
//            (the 3-byte form repeats lines 0 and 1 as lines 2 and 3)
//   fill     one pattern for each cell no group painted, in raster order;
//            3 bytes when the last group's header was 0 (or there was no
//            group), 6 otherwise, and that also makes the picture's height
//            200 or 400 lines. Nothing follows the last one that is read.
#pragma once

#include <algorithm>
#include <cstdint>

#include "decoder/cell_stream_format.h"
#include "decoder/decode_context.h"
#include "decoder/stream_reader.h"

enum : int32_t {
  CellIndexMask = 0x3FFF,  // the 14 bits below a region entry's two flags
};

enum GroupListEnd {
  GroupListRead,     // up to and with its end mark
  GroupListCut,      // the stream ended inside it
  GroupListStopped,  // the visitor asked to stop
};

// The region list of a group (see ReadGroupBody).
template <typename Visitor>
inline GroupListEnd ReadRegions(StreamReader *reader, Visitor *visitor) {
  for (;;) {
    uint8_t first;
    if (!ReadStreamByte(reader, &first)) return GroupListCut;
    if (first == StreamEndMark) return GroupListRead;
    const bool rectangle = (first & (ColumnRunFlag | RowRunFlag)) == 0;
    const uint8_t *rest = TakeStreamBytes(reader, rectangle ? 3 : 2);
    if (rest == nullptr) return GroupListCut;
    const int32_t index = ((first << 8) | rest[0]) & CellIndexMask;
    const int32_t row = index / GridColumns;
    const int32_t column = index % GridColumns;
    int32_t lastColumn = column;
    int32_t lastRow = row;
    if (first & ColumnRunFlag) {
      lastRow = rest[1];
    } else if (first & RowRunFlag) {
      lastColumn = rest[1];
    } else {
      lastColumn = rest[1];
      lastRow = rest[2];
    }
    lastColumn = std::min<int32_t>(lastColumn, GridColumns - 1);
    lastRow = std::min<int32_t>(lastRow, GridRows - 1);
    if (column > lastColumn || row > lastRow) continue;
    if (!visitor->Cells(column, row, lastColumn, lastRow)) return GroupListStopped;
  }
}

// The single-cell list of a group (see ReadGroupBody).
template <typename Visitor>
inline GroupListEnd ReadSingleCells(StreamReader *reader, Visitor *visitor) {
  for (;;) {
    uint8_t column;
    uint8_t row;
    if (!ReadStreamByte(reader, &column)) return GroupListCut;
    if (column == StreamEndMark) return GroupListRead;
    if (!ReadStreamByte(reader, &row)) return GroupListCut;
    if (column < GridColumns && row < GridRows) visitor->Cell(column, row);
  }
}

// Reads the rest of one group, whose header is read: its pattern, then each
// region and single cell, handed to the visitor clipped to the grid (a part
// beyond the grid is neither painted nor marked; an entry with nothing left
// is not handed on). The visitor has
//   bool Group(uint8_t header, const uint8_t *pattern);  false: stop before the group's entries
//   bool Cells(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow);  false: stop
//   void Cell(int32_t column, int32_t row);
// The reader is a local, written back on the way out: as far as the
// compiler knows, the visitor's stores could change the caller's record,
// which it would read again after each of them.
template <typename Visitor>
GroupListEnd ReadGroupBody(StreamReader *cursor, uint8_t header, Visitor *visitor) {
  StreamReader reader = *cursor;
  const uint8_t *pattern = TakeStreamBytes(&reader, IsLongPatternHeader(header) ? LongPatternBytes : ShortPatternBytes);
  GroupListEnd end = GroupListCut;
  if (pattern != nullptr) end = visitor->Group(header, pattern) ? ReadRegions(&reader, visitor) : GroupListStopped;
  if (end == GroupListRead) end = ReadSingleCells(&reader, visitor);
  *cursor = reader;
  return end;
}

// Reads groups up to and with the group list's end mark, or, with
// `groups` not negative, that many groups (of a list known to hold them).
template <typename Visitor>
GroupListEnd ReadGroups(StreamReader *cursor, Visitor *visitor, int64_t groups = -1) {
  for (int64_t read = 0; read != groups; ++read) {
    uint8_t header;
    if (!ReadStreamByte(cursor, &header)) return GroupListCut;
    if (header == StreamEndMark) return GroupListRead;
    GroupListEnd end = ReadGroupBody(cursor, header, visitor);
    if (end != GroupListRead) return end;
  }
  return GroupListRead;
}
