// The cell-stream interpreter: the group list read for each cell's last
// painter (recorded as it is read, or found backwards when that would cost
// more than the stream is long), then the fill pass, which reads the fill
// patterns row by row and paints every cell once. The stream's layout is
// drawn in decoder/group_list.h, the design in decoder/cell_painter.cpp.
#include <cstring>

#include "decoder/byte_fill.h"
#include "decoder/decode_context.h"
#include "decoder/group_list.h"
#include "platform/work_memory.h"

namespace {

constexpr int32_t RecordedGroupsMax = 2048;  // group patterns the recording holds
// Cell numbers the recording stores at most: real pictures paint each cell
// 1 to 3 times.
constexpr int32_t RecordedCellsMax = 8 * GridCells;

constexpr int32_t ProgressStart = 0;
constexpr int32_t ProgressGroupsDone = 5;
constexpr int32_t ProgressFirstFillStep = 6;  // after fill rows 0 to 4; one step per 5 rows, up to 25
constexpr int32_t FillRowsPerStep = 5;

constexpr int32_t NumbersPerWord = 4;  // painter numbers counted at a time; 160 is a multiple
constexpr uint64_t NumberLowBits = 0x7FFF7FFF7FFF7FFF;
constexpr uint64_t NumberLaneOnes = 0x0001000100010001;
constexpr int32_t NumberTopBitShift = 15;
constexpr int32_t NumberTopLaneShift = 48;

// The group list as read the first time: each group's number and pattern,
// and each cell's number, the last group's that painted it (0 for none).
struct RecordedPainters {
  uint16_t numbers[GridCells];
  PairLines patterns[1 + RecordedGroupsMax];  // by number; numbers start at 1
};

// Records as the groups are read: each entry stores its group's number in
// its cells, over whatever an earlier group stored, so that every cell ends
// with its last painter's. It stops (and the list is then read backwards)
// at a change of cell height, which makes the grid one of 2-line units, at
// more groups than its table holds, and past RecordedCellsMax stores, so
// that no stream costs more here than that.
struct Recorder {
  uint16_t *numbers;
  PairLines *patterns;
  int32_t groups;
  int32_t cellsLeft;
  uint8_t header;

  bool Group(uint8_t groupHeader, const uint8_t *pattern) {
    if (groups > 0 && IsTallHeader(groupHeader) != IsTallHeader(header)) return false;
    if (groups == RecordedGroupsMax) return false;
    header = groupHeader;
    patterns[++groups] = StreamPairLines(pattern, IsLongPatternHeader(groupHeader));
    return true;
  }

  bool Cells(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow) {
    const int32_t count = lastColumn - firstColumn + 1;
    cellsLeft -= count * (lastRow - firstRow + 1);
    if (cellsLeft < 0) return false;
    const uint16_t number = static_cast<uint16_t>(groups);
    uint16_t *rowNumbers = numbers + firstRow * GridColumns + firstColumn;
    if (count == 1) {  // a column run: one cell a row
      for (int32_t row = firstRow; row <= lastRow; ++row, rowNumbers += GridColumns) *rowNumbers = number;
    } else {
      for (int32_t row = firstRow; row <= lastRow; ++row, rowNumbers += GridColumns)
        FillNumbers(rowNumbers, number, count);
    }
    return true;
  }

  void Cell(int32_t column, int32_t row) { numbers[row * GridColumns + column] = static_cast<uint16_t>(groups); }
};

// The cells of a row that no group painted, 4 numbers at a time (SWAR): a
// number is below 0x8000, so adding 0x7FFF carries into its top bit just
// when it is not 0, and stays inside its 16 bits. The lanes' sums of those
// bits reach at most 40, and their total, in the top lane of the word times
// 0x0001000100010001, at most 160.
uint8_t FillCellsOf(const uint16_t *rowNumbers) {
  static_assert(RecordedGroupsMax < 0x8000, "a number leaves its top bit clear");
  uint64_t painted = 0;
  for (int32_t column = 0; column < GridColumns; column += NumbersPerWord) {
    uint64_t word;
    std::memcpy(&word, rowNumbers + column, sizeof word);
    painted += ((word + NumberLowBits) >> NumberTopBitShift) & NumberLaneOnes;
  }
  return static_cast<uint8_t>(GridColumns - ((painted * NumberLaneOnes) >> NumberTopLaneShift));
}

// The group list read once, recorded; GroupListStopped: it must be read
// backwards.
GroupListEnd RecordGroupList(DecodeContext *context, RecordedPainters *recorded, CellPainters *painters) {
  Recorder recorder = {recorded->numbers, recorded->patterns, 0, RecordedCellsMax, ShortCellsHeader};
  GroupListEnd end = ReadGroups(&context->cursor, &recorder);
  if (end != GroupListRead) return end;
  context->lastHeader = recorder.header;
  painters->numbers = recorded->numbers;
  painters->patterns = recorded->patterns;
  painters->unitRows = false;
  for (int32_t row = 0; row < GridRows; ++row)
    painters->fillCells[row] = FillCellsOf(recorded->numbers + row * GridColumns);
  return end;
}

void NotifyProgress(const DecodeContext *context, int32_t progress) {
  if (context->progress.report != nullptr) context->progress.report(context->progress.data, progress);
}

// Row by row: the fill patterns of a row's cells are taken together, then
// the row is painted, a row of fill patterns alone without its numbers.
// false: the stream ended before the last cell had its pattern.
bool RunFillPass(DecodeContext *context, const CellPainters *painters) {
  const PaintTarget *picture = &context->picture;
  const int32_t fillBytes = picture->tall ? LongPatternBytes : ShortPatternBytes;
  // A grid of units paints a 400-line picture's rows of cells as two rows
  // of units, each from its half of the fill patterns.
  const int32_t gridRowsPerRow = painters->unitRows && picture->tall ? 2 : 1;
  const PaintTarget gridRows = {{picture->planes[0], picture->planes[1], picture->planes[2]},
                                picture->tall && !painters->unitRows};
  for (int32_t row = 0; row < GridRows; ++row) {
    const size_t fillCells = painters->fillCells[row];
    const uint8_t *fill = TakeStreamBytes(&context->cursor, fillCells * fillBytes);
    if (fill == nullptr) return false;
    if (fillCells == GridColumns) {
      PaintFillRow(picture, row, fill);
    } else {
      for (int32_t part = 0; part < gridRowsPerRow; ++part) {
        const int32_t gridRow = row * gridRowsPerRow + part;
        PaintPainterRow(&gridRows, gridRow, painters->numbers + gridRow * GridColumns, painters->patterns,
                        fill + part * ShortPatternBytes, fillBytes);
      }
    }
    NotifyProgress(context, ProgressFirstFillStep + row / FillRowsPerStep);
  }
  return true;
}

DecodeResult InterpretCellStream(DecodeContext *context, RecordedPainters *recorded, LastPainters **found) {
  const StreamReader stream = context->cursor;
  NotifyProgress(context, ProgressStart);
  CellPainters painters;
  GroupListEnd end = RecordGroupList(context, recorded, &painters);
  if (end == GroupListCut) return DecodeTruncated;
  if (end == GroupListStopped) {
    context->cursor = stream;
    DecodeResult result = FindLastPainters(context, found, &painters);
    if (result != DecodeDone) return result;
  }
  NotifyProgress(context, ProgressGroupsDone);
  context->picture.tall = IsTallHeader(context->lastHeader);
  return RunFillPass(context, &painters) ? DecodeDone : DecodeTruncated;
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

DecodeResult DecodeCellStream(StreamReader stream, ProgressHook progress, DecodedPlanes *decoded) {
  decoded->lines = 0;
  decoded->bytesRead = 0;
  if (!AllocatePlanes(decoded)) return DecodeOutOfMemory;
  // Only the numbers are cleared: the patterns are written as their groups
  // come, and a picture of few groups never touches most of their pages.
  RecordedPainters *recorded = static_cast<RecordedPainters *>(AllocateUnclearedWorkMemory(sizeof(RecordedPainters)));
  if (recorded == nullptr) return DecodeOutOfMemory;
  std::memset(recorded->numbers, 0, sizeof recorded->numbers);
  DecodeContext context = {progress, stream, {{}, false}, ShortCellsHeader};
  for (int32_t plane = 0; plane < PlaneCount; ++plane) context.picture.planes[plane] = decoded->planes[plane]->bytes;
  LastPainters *found = nullptr;
  DecodeResult result = InterpretCellStream(&context, recorded, &found);
  FreeLastPainters(found);
  FreeWorkMemory(recorded);
  decoded->bytesRead = static_cast<size_t>(context.cursor.next - stream.next);
  if (result == DecodeDone) decoded->lines = context.picture.tall ? TallPictureLines : ShortPictureLines;
  return result;
}

void FreeDecodedPlanes(DecodedPlanes *decoded) {
  for (BitPlane *&plane : decoded->planes) {
    FreeWorkMemory(plane);
    plane = nullptr;
  }
}
