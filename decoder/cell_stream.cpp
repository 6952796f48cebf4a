// The cell-stream interpreter: one forward pass over the picture data, read
// in place through the bounded reader, painting every cell it names.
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
//            the header becomes the mode: patterns of 6 bytes from 2 on,
//            cells 4 lines tall from 1 on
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
//   fill     one pattern for each cell no group marked, in raster order;
//            3 bytes when the last group's header was 0 (or there was no
//            group), 6 otherwise, and that also makes the picture's height
//            200 or 400 lines. Nothing follows the last one that is read.
//
// Painting. Groups paint over each other (our encoder's large groups run
// across the cells of later ones: two to three paintings a cell), so the
// group list is not painted as it is read: each entry records its group's
// id in its cells (PaintingRecord), which is also their mark, and the fill
// pass then counts each row's unmarked cells from the ids and paints every
// cell once, row by row, in whole plane bytes, from its last group's
// pattern or from its own fill pattern. The planes come out byte for byte
// as painting each entry in turn would leave them. Painting as the stream
// is read stays where holding back would cost more or cannot hold: a row
// that no group painted is painted by the fill pass directly (a picture of
// fill patterns only is nothing else); and once the groups change cell
// height (two heights address the planes differently, so a cell's last
// painter no longer decides its pixels) or outnumber the record, what is
// recorded is painted, the ids become the cell marks, and the rest of the
// stream is painted and marked as it is read.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "decoder/byte_fill.h"
#include "decoder/decode_context.h"
#include "platform/work_memory.h"

namespace {

constexpr uint8_t ModeShortCells = 0;   // 2-line cells: a 200-line picture
constexpr uint8_t ModeLongPattern = 2;  // from this mode on patterns take 6 bytes
constexpr uint8_t ModeTallFill = 2;     // what any non-zero mode becomes for the fill pass

constexpr int32_t CellIndexMask = 0x3FFF;  // the 14 bits below the two flags

constexpr int32_t MarksPerWord = 8;  // cell marks summed at a time; 160 is a multiple
constexpr uint64_t ByteSumFactor = 0x0101010101010101;  // adds each byte into the top one
constexpr int32_t ByteSumShift = 56;                    // the top byte: at most 8, so no carry is lost

constexpr int32_t IdsPerWord = 4;  // recorded ids counted at a time; 160 is a multiple
constexpr int32_t IdTopBit = 0x8000;
constexpr uint64_t IdLowBits = 0x7FFF7FFF7FFF7FFF;
constexpr uint64_t IdLaneOnes = 0x0001000100010001;
constexpr int32_t IdTopBitShift = 15;
constexpr int32_t IdTopLaneShift = 48;

constexpr int32_t ProgressStart = 0;
constexpr int32_t ProgressGroupsDone = 5;
constexpr int32_t ProgressFirstFillStep = 6;  // after fill rows 0 to 4; one step per 5 rows, up to 25
constexpr int32_t FillRowsPerStep = 5;

uint8_t HighNibbleDoubled(uint8_t value) { return static_cast<uint8_t>((value & 0xF0) | (value >> 4)); }
uint8_t LowNibbleDoubled(uint8_t value) { return static_cast<uint8_t>((value << 4) | (value & 0x0F)); }

inline bool IsLongPattern(const DecodeContext *context) { return context->mode >= ModeLongPattern; }

// The next pattern's 3 or 6 bytes (by `mode`), or null when the stream ends first.
inline const uint8_t *TakePattern(DecodeContext *context) {
  return TakeStreamBytes(&context->cursor, IsLongPattern(context) ? LongPatternBytes : ShortPatternBytes);
}

inline uint16_t CurrentGroupId(const DecodeContext *context) { return static_cast<uint16_t>(context->record.groups); }

// Marks and paints columns firstColumn..lastColumn of rows firstRow..lastRow,
// or records them for the fill pass. The bounds stop at the grid's edge, so
// whatever a damaged entry names beyond it is neither painted nor marked.
void PaintGroupCells(DecodeContext *context, int32_t firstColumn, int32_t firstRow, int32_t lastColumn,
                     int32_t lastRow) {
  lastColumn = std::min(lastColumn, GridColumns - 1);
  lastRow = std::min(lastRow, GridRows - 1);
  if (firstColumn > lastColumn || firstRow > lastRow) return;
  const int32_t count = lastColumn - firstColumn + 1;
  if (!context->record.deferred) {
    uint8_t *marks = context->cellMap.cells + firstRow * GridColumns + firstColumn;
    for (int32_t row = firstRow; row <= lastRow; ++row, marks += GridColumns) FillBytes(marks, 1, count);
    PaintCellRectangle(context, firstColumn, firstRow, lastColumn, lastRow);
    return;
  }
  // While painting is held back a cell's id is its mark: the marks are
  // made from the ids only if the holding back ends. The ids are a local,
  // because a store into them could, as far as the compiler knows, change
  // the context. Half by half, so that the ids of each next row lie one
  // grid row further on.
  const RecordedIdHalves ids = context->record.ids;
  const uint16_t id = CurrentGroupId(context);
  if (firstRow == lastRow) {  // a row run, or a rectangle of one row
    FillIds(RecordedIds(&ids, firstRow) + firstColumn, id, count);
    return;
  }
  for (int32_t half = firstRow / RecordedRowsPerHalf; half <= lastRow / RecordedRowsPerHalf; ++half) {
    const int32_t halfStart = half * RecordedRowsPerHalf;
    const int32_t first = std::max(firstRow, halfStart);
    const int32_t last = std::min(lastRow, halfStart + RecordedRowsPerHalf - 1);
    uint16_t *rowIds = ids.halves[half] + (first - halfStart) * GridColumns + firstColumn;
    if (count == 1) {  // a column run: one cell a row
      for (int32_t row = first; row <= last; ++row, rowIds += GridColumns) *rowIds = id;
    } else {
      for (int32_t row = first; row <= last; ++row, rowIds += GridColumns) FillIds(rowIds, id, count);
    }
  }
}

// The group's pattern, read from the stream under its id while painting is
// held back: the record needs no TilePattern. false: the stream ends first.
bool RecordGroupPattern(DecodeContext *context) {
  const uint8_t *bytes = TakePattern(context);
  if (bytes == nullptr) return false;
  context->record.patterns[CurrentGroupId(context)] = StreamPairLines(bytes, IsLongPattern(context));
  return true;
}

// A new group: an id of its own while the record has room and the cells keep
// the height of those recorded; otherwise what is recorded is painted, and
// the rest of the stream is painted as it is read.
void StartGroup(DecodeContext *context) {
  PaintingRecord *record = &context->record;
  if (!record->deferred) return;
  bool tall = context->mode != ModeShortCells;
  if (record->groups == 0) PlaceRecordedIds(context, tall);
  if (tall != record->tall || record->groups == RecordedGroupsMax) {
    PaintRecordedCells(context);
    return;
  }
  ++record->groups;
}

// false: the stream ended inside the list. The reader is a local, written
// back on the way out: stores into the marks and planes could, as far as the
// compiler knows, change the context, which it would read again each time.
bool ReadRegionList(DecodeContext *context) {
  StreamReader reader = context->cursor;
  bool complete = false;
  for (;;) {
    uint8_t first;
    if (!ReadStreamByte(&reader, &first)) break;
    if (first == StreamEndMark) {
      complete = true;
      break;
    }
    bool rectangle = (first & (ColumnRunFlag | RowRunFlag)) == 0;
    const uint8_t *rest = TakeStreamBytes(&reader, rectangle ? 3 : 2);
    if (rest == nullptr) break;
    int32_t index = ((first << 8) | rest[0]) & CellIndexMask;
    int32_t row = index / GridColumns;
    int32_t column = index % GridColumns;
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
    PaintGroupCells(context, column, row, lastColumn, lastRow);
  }
  context->cursor = reader;
  return complete;
}

// false: the stream ended inside the list. Reader, marks and ids are
// locals, because a store into the marks could, as far as the compiler
// knows, change the context, which it would then read again for every cell.
bool ReadSingleCells(DecodeContext *context) {
  StreamReader reader = context->cursor;
  uint8_t *marks = context->cellMap.cells;
  const bool deferred = context->record.deferred;
  const RecordedIdHalves ids = context->record.ids;
  const uint16_t id = CurrentGroupId(context);
  bool complete = false;
  for (;;) {
    uint8_t column;
    uint8_t row;
    if (!ReadStreamByte(&reader, &column)) break;
    if (column == StreamEndMark) {
      complete = true;
      break;
    }
    if (!ReadStreamByte(&reader, &row)) break;
    if (column >= GridColumns || row >= GridRows) continue;  // beyond the grid: skipped
    if (deferred) {
      RecordedIds(&ids, row)[column] = id;
    } else {
      marks[row * GridColumns + column] = 1;
      PaintCell(context, column, row);
    }
  }
  context->cursor = reader;
  return complete;
}

// false: the stream ended inside the group list.
bool ReadGroupList(DecodeContext *context) {
  for (;;) {
    uint8_t header;
    if (!ReadStreamByte(&context->cursor, &header)) return false;
    if (header == StreamEndMark) return true;
    context->mode = header;
    StartGroup(context);
    if (!(context->record.deferred ? RecordGroupPattern(context) : ReadTilePattern(context))) return false;
    if (!ReadRegionList(context) || !ReadSingleCells(context)) return false;
  }
}

// A row's marks are 0 or 1, so its unmarked cells are 160 less their sum,
// taken 8 marks at a time: the top byte of a word times 0x0101010101010101
// is the sum of the word's bytes.
size_t UnmarkedCells(const CellMap *cellMap, int32_t row) {
  const uint8_t *marks = cellMap->cells + row * GridColumns;
  size_t marked = 0;
  for (int32_t column = 0; column < GridColumns; column += MarksPerWord) {
    uint64_t word;
    std::memcpy(&word, marks + column, sizeof word);
    marked += static_cast<size_t>((word * ByteSumFactor) >> ByteSumShift);
  }
  return GridColumns - marked;
}

// The same from a row's recorded ids, 4 at a time: an id is below 0x8000,
// so adding 0x7FFF carries into its top bit just when it is not 0, and
// stays inside its 16 bits. The lanes' sums of those bits reach at most
// 40, and their total, in the top lane of the word times
// 0x0001000100010001, at most 160.
size_t UnrecordedCells(const RecordedIdHalves *ids, int32_t row) {
  static_assert(RecordedGroupsMax < IdTopBit, "an id leaves its top bit clear");
  const uint16_t *rowIds = RecordedIds(ids, row);
  uint64_t recorded = 0;
  for (int32_t column = 0; column < GridColumns; column += IdsPerWord) {
    uint64_t word;
    std::memcpy(&word, rowIds + column, sizeof word);
    recorded += ((word + IdLowBits) >> IdTopBitShift) & IdLaneOnes;
  }
  return GridColumns - static_cast<size_t>((recorded * IdLaneOnes) >> IdTopLaneShift);
}

// Row by row: the patterns of a row's unmarked cells are taken together.
// false: the stream ended before the last unmarked cell had its pattern.
bool RunFillPass(DecodeContext *context) {
  size_t patternBytes = context->mode != ModeShortCells ? LongPatternBytes : ShortPatternBytes;
  for (int32_t row = 0; row < GridRows; ++row) {
    const size_t unmarked = context->record.deferred ? UnrecordedCells(&context->record.ids, row)
                                                     : UnmarkedCells(&context->cellMap, row);
    const uint8_t *patterns = TakeStreamBytes(&context->cursor, unmarked * patternBytes);
    if (patterns == nullptr) return false;
    // A row that no group painted has nothing held back, and its plane
    // bytes are still zero: the fill pass paints it directly, without
    // reading its ids.
    if (context->record.deferred && unmarked != GridColumns)
      PaintRecordedRow(context, row, patterns);
    else
      PaintFillRow(context, row, patterns);
    NotifyProgress(context, ProgressFirstFillStep + row / FillRowsPerStep);
  }
  return true;
}

// Zeroed planes, so that cells a damaged stream never paints read colour 0.
// false (and nothing held) when one cannot be had.
bool AllocatePlanes(DecodedPlanes *decoded) {
  for (BitPlane *&plane : decoded->planes) plane = nullptr;
  for (BitPlane *&plane : decoded->planes) {
    plane = static_cast<BitPlane *>(AllocateWorkMemory(sizeof(BitPlane)));
    if (plane == nullptr) {
      FreeDecodedPlanes(decoded);
      return false;
    }
  }
  return true;
}

}  // namespace

bool ReadTilePattern(DecodeContext *context) {
  const bool longPattern = IsLongPattern(context);
  const uint8_t *bytes = TakePattern(context);
  if (bytes == nullptr) return false;
  for (int32_t plane = 0; plane < PlaneCount; ++plane) {
    uint8_t lower = bytes[plane];
    uint8_t upper = longPattern ? bytes[PlaneCount + plane] : lower;
    uint8_t *lines = context->pattern.lines + plane * PatternLinesPerPlane;
    lines[0] = HighNibbleDoubled(lower);
    lines[1] = LowNibbleDoubled(lower);
    lines[2] = HighNibbleDoubled(upper);
    lines[3] = LowNibbleDoubled(upper);
  }
  return true;
}

DecodeResult InterpretCellStream(DecodeContext *context) {
  NotifyProgress(context, ProgressStart);
  if (!ReadGroupList(context)) return DecodeTruncated;
  NotifyProgress(context, ProgressGroupsDone);
  if (context->mode != ModeShortCells) context->mode = ModeTallFill;
  if (!RunFillPass(context)) return DecodeTruncated;
  return DecodeDone;
}

void NotifyProgress(const DecodeContext *context, int32_t progress) {
  if (context->progress.report != nullptr) context->progress.report(context->progress.data, progress);
}

DecodeResult DecodeCellStream(StreamReader stream, ProgressHook progress, DecodedPlanes *decoded) {
  decoded->lines = 0;
  decoded->bytesRead = 0;
  if (!AllocatePlanes(decoded)) return DecodeOutOfMemory;
  DecodeContext context;
  context.progress = progress;
  context.cursor = stream;
  std::copy(std::begin(decoded->planes), std::end(decoded->planes), context.planes);
  context.mode = ModeShortCells;
  std::memset(&context.cellMap, 0, sizeof context.cellMap);
  context.record.deferred = true;
  context.record.groups = 0;
  PlaceRecordedIds(&context, false);
  context.record.patterns[0] = PairLines{{0, 0}};
  DecodeResult result = InterpretCellStream(&context);
  decoded->bytesRead = static_cast<size_t>(context.cursor.next - stream.next);
  if (result == DecodeDone) decoded->lines = context.mode == ModeShortCells ? ShortPictureLines : TallPictureLines;
  return result;
}

void FreeDecodedPlanes(DecodedPlanes *decoded) {
  for (BitPlane *&plane : decoded->planes) {
    FreeWorkMemory(plane);
    plane = nullptr;
  }
}
