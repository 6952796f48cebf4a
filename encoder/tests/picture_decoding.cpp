/*
 * Gives tests two views of a cell stream: the picture trv_decode makes of it, and a tally of its
 * entries found by walking the bytes without the decoder. In the walk, ReadGroups takes each
 * group's header and pattern bytes, then has its region list and single-cell list read. One reader
 * carries the position through them all, and one map collects the cells they paint, so that the
 * cells left over give the size of the closing fill pass. The first problem found ends the walk.
 */
#include "encoder/tests/picture_decoding.h"

#include <memory>

namespace {

constexpr int32_t Columns = 160;  // the grid, as the format defines it
constexpr int32_t Rows = 100;
constexpr uint8_t EndMark = 0xFF;

// Reads bytes of the stream, noting when it runs out.
struct ShapeReader {
  const std::vector<uint8_t> *stream;
  size_t next;
  bool ended;
};

// Past the end this answers EndMark without moving on. An entry cut short thus gets 255 as a
// coordinate, outside both 160 columns and 100 rows, and is refused; `ended` tells a list cut
// between entries from a closed one.
uint8_t Take(ShapeReader *reader) {
  if (reader->next >= reader->stream->size()) {
    reader->ended = true;
    return EndMark;
  }
  return (*reader->stream)[reader->next++];
}

std::string ReadRegionList(ShapeReader *reader, uint8_t *marked, StreamShape *shape) {
  for (;;) {
    uint8_t first = Take(reader);
    if (first == EndMark) return reader->ended ? "stream ends in a region list" : std::string();
    // The low 14 bits number the cell row by row: 0x01 0x45 gives 325, row 2, column 5. No valid
    // entry starts with 0xFF, as its index would be at least 16,128.
    int32_t index = (first << 8 | Take(reader)) & 0x3FFF;
    int32_t row = index / Columns, column = index % Columns;
    int32_t lastColumn = column, lastRow = row;
    if (first & 0x80) {
      lastRow = Take(reader);
      ++shape->columnRuns;
    } else if (first & 0x40) {
      lastColumn = Take(reader);
      ++shape->rowRuns;
    } else {
      lastColumn = Take(reader);
      lastRow = Take(reader);
      ++shape->rectangles;
    }
    if (index >= Columns * Rows || lastColumn >= Columns || lastRow >= Rows) return "region beyond the grid";
    if (lastColumn < column || lastRow < row) return "region that paints nothing";
    for (int32_t r = row; r <= lastRow; ++r)
      for (int32_t c = column; c <= lastColumn; ++c) marked[r * Columns + c] = 1;
  }
}

std::string ReadSingleCells(ShapeReader *reader, uint8_t *marked, StreamShape *shape) {
  for (;;) {
    uint8_t column = Take(reader);
    if (column == EndMark) return reader->ended ? "stream ends in a single-cell list" : std::string();
    uint8_t row = Take(reader);
    if (column >= Columns || row >= Rows) return "single cell beyond the grid";
    marked[row * Columns + column] = 1;
    ++shape->singleCells;
  }
}

std::string ReadGroups(ShapeReader *reader, uint8_t *marked, StreamShape *shape, uint8_t *lastHeader) {
  for (;;) {
    uint8_t header = Take(reader);
    if (header == EndMark) return reader->ended ? "stream ends in the group list" : std::string();
    if (shape->groups == 0) shape->firstHeader = header;
    if ((header == 0) != (shape->firstHeader == 0)) return "group headers mix 0 and non-zero";
    *lastHeader = header;
    ++shape->groups;
    // A cut inside these bytes surfaces in ReadRegionList, whose first Take finds the end.
    for (int32_t i = 0; i < (header >= 2 ? 6 : 3); ++i) Take(reader);
    std::string problem = ReadRegionList(reader, marked, shape);
    if (problem.empty()) problem = ReadSingleCells(reader, marked, shape);
    if (!problem.empty()) return problem;
  }
}

}  // namespace

DecodedPicture DecodeStream(const std::vector<uint8_t> &stream) {
  DecodedPicture decoded = {};
  auto picture = std::make_unique<trv_picture>();
  decoded.status = trv_decode(stream.data(), stream.size(), picture.get());
  if (decoded.status != TRV_OK) return decoded;
  decoded.height = picture->lines;
  decoded.pixels.assign(picture->pixels, picture->pixels + static_cast<size_t>(TRV_WIDTH) * picture->lines);
  return decoded;
}

StreamShape ReadStreamShape(const std::vector<uint8_t> &stream) {
  StreamShape shape = {};
  std::vector<uint8_t> marked(Columns * Rows, 0);
  ShapeReader reader = {&stream, 0, false};
  uint8_t lastHeader = 0;
  shape.problem = ReadGroups(&reader, marked.data(), &shape, &lastHeader);
  if (!shape.problem.empty()) return shape;
  // Header 1 takes 6 bytes per pattern here, though only 3 in its group.
  int32_t patternBytes = lastHeader == 0 ? 3 : 6;
  for (uint8_t cell : marked)
    if (!cell) ++shape.fillPatterns;
  // Computed, not read: 10 unmarked cells after a last header of 2 add 60 bytes.
  shape.bytesRead = reader.next + static_cast<size_t>(shape.fillPatterns * patternBytes);
  if (shape.bytesRead > stream.size()) shape.problem = "stream ends in the fill pass";
  return shape;
}
