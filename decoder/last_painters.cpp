// The last painter of every cell, found by reading the group list backwards:
// the bounded way, for the streams the recording does not take (see the
// design at the top of cell_painter.cpp).
//
// A first reading goes forward: it checks that the list is whole, counts
// its groups, sees which cell heights they have and keeps the start of
// every group, or once those fill their table, of every second, fourth and
// so on. The second reading takes the groups from the last to the first,
// each stretch between two kept starts read forward once more to find the
// starts within it. Each entry gives its group every cell of its region
// that no later entry took; the cells of the grid not yet taken are kept as
// bits, 160 a row, beside a table of the OR of each run of 2^k rows
// (a sparse table, O(1) for the question "is any cell of these rows and
// columns still free?"). The table is not brought up to date as cells are
// taken, only made anew when it said "free" and the rows said otherwise, so
// that an entry over cells already taken costs O(1), and one that takes
// cells costs its rows. Once every cell is taken the rest of the list
// cannot change the picture and is not read again.
#include <algorithm>

#include "decoder/byte_fill.h"
#include "decoder/decode_context.h"
#include "decoder/group_list.h"
#include "platform/work_memory.h"

namespace {

constexpr int32_t WordBits = 64;
constexpr int32_t RowWords = (GridColumns + WordBits - 1) / WordBits;  // 160 bits of a grid row in 3 words
constexpr int32_t SpanLevels = 8;        // runs of 1 to 128 rows, enough for 200
constexpr int32_t SpanQuestionRows = 8;  // an entry of fewer rows looks at them without asking the spans
constexpr int32_t GroupStartsMax = 4096;  // group starts the first reading keeps
constexpr uint16_t BlankPainter = 1;     // colour 0: a unit that only a group of the other height marked
constexpr uint16_t FirstGroupPainter = 2;

static_assert((1 << SpanLevels) > UnitRows, "a run of any number of rows is two runs of a level");

// One bit per cell of a grid row, column c in bit c % 64 of word c / 64.
struct RowBits {
  uint64_t words[RowWords];
};

// The free cells of a grid of `rows` rows: spans[0] are the rows
// themselves, spans[k][r] the OR of rows r to r + 2^k - 1 when last made.
struct FreeCells {
  int32_t rows;
  int32_t left;  // free cells
  RowBits spans[SpanLevels][UnitRows];
};

inline RowBits ColumnBits(int32_t first, int32_t last) {
  RowBits bits;
  for (int32_t word = 0; word < RowWords; ++word) {
    const int32_t low = std::max(first - word * WordBits, 0);
    const int32_t high = std::min(last - word * WordBits, WordBits - 1);
    bits.words[word] = low > high ? 0 : (~uint64_t{0} >> (WordBits - 1 - high)) & (~uint64_t{0} << low);
  }
  return bits;
}

void MakeSpans(FreeCells *cells) {
  for (int32_t level = 1; level < SpanLevels; ++level) {
    const int32_t half = 1 << (level - 1);
    for (int32_t row = 0; row + 2 * half <= cells->rows; ++row)
      for (int32_t word = 0; word < RowWords; ++word)
        cells->spans[level][row].words[word] =
            cells->spans[level - 1][row].words[word] | cells->spans[level - 1][row + half].words[word];
  }
}

void StartFreeCells(FreeCells *cells, int32_t rows) {
  cells->rows = rows;
  cells->left = rows * GridColumns;
  for (int32_t row = 0; row < rows; ++row) cells->spans[0][row] = ColumnBits(0, GridColumns - 1);
  MakeSpans(cells);
}

// Whether the spans hold a free cell of `columns` in rows first..last: never
// "no" while there is one, since cells are only ever taken.
inline bool MayBeFree(const FreeCells *cells, const RowBits &columns, int32_t first, int32_t last) {
  const int32_t level = 31 - __builtin_clz(static_cast<uint32_t>(last - first + 1));
  const RowBits &top = cells->spans[level][first];
  const RowBits &bottom = cells->spans[level][last - (1 << level) + 1];
  uint64_t any = 0;
  for (int32_t word = 0; word < RowWords; ++word) any |= (top.words[word] | bottom.words[word]) & columns.words[word];
  return any != 0;
}

// The bits set in `word`, added up in its own lanes (SWAR): x86-64's
// baseline has no instruction for it, and the library's function is a call.
inline int32_t CountBits(uint64_t word) {
  word -= (word >> 1) & 0x5555555555555555;
  word = (word & 0x3333333333333333) + ((word >> 2) & 0x3333333333333333);
  word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<int32_t>((word * 0x0101010101010101) >> 56);
}

// Stores `number` for every cell whose bit is set in `cells`, run by run.
void FillRuns(uint16_t *numbers, uint64_t cells, uint16_t number) {
  while (cells != 0) {
    const int32_t first = __builtin_ctzll(cells);
    const uint64_t from = cells >> first;
    const int32_t count = ~from == 0 ? WordBits - first : __builtin_ctzll(~from);
    FillNumbers(numbers + first, number, count);
    cells &= count == WordBits ? 0 : ~(((uint64_t{1} << count) - 1) << first);
  }
}

// Takes the free cells of columns firstColumn..lastColumn in grid rows
// firstRow..lastRow; with `numbers`, each gets the number numberOf(row)
// gives.
template <typename NumberOf>
void TakeFreeCells(FreeCells *cells, int32_t firstColumn, int32_t lastColumn, int32_t firstRow, int32_t lastRow,
                   uint16_t *numbers, NumberOf numberOf) {
  const RowBits columns = ColumnBits(firstColumn, lastColumn);
  const bool asked = lastRow - firstRow >= SpanQuestionRows;
  if (asked && !MayBeFree(cells, columns, firstRow, lastRow)) return;
  bool took = false;
  const int32_t firstWord = firstColumn / WordBits;
  const int32_t lastWord = lastColumn / WordBits;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    RowBits &free = cells->spans[0][row];
    for (int32_t word = firstWord; word <= lastWord; ++word) {
      const uint64_t taken = free.words[word] & columns.words[word];
      if (taken == 0) continue;
      free.words[word] &= ~taken;
      cells->left -= CountBits(taken);
      took = true;
      if (numbers != nullptr) FillRuns(numbers + row * GridColumns + word * WordBits, taken, numberOf(row));
    }
  }
  if (asked && !took) MakeSpans(cells);  // the spans said "free" of cells taken since: made anew, so that they say it once
}

}  // namespace

struct LastPainters {
  FreeCells units;  // cells of the painters' grid that no later entry has taken
  FreeCells marks;  // with groups of both heights: cells of the picture's grid no entry has reached
  uint16_t numbers[UnitRows * GridColumns];
  const uint8_t *groupStarts[GroupStartsMax];
  int32_t startsKept;
  int64_t groupsPerStart;
  int64_t groups;
  bool shortGroups;
  bool tallGroups;
  uint8_t lastHeader;
  PairLines *patterns;           // by painter number; FirstGroupPainter + one per group or half group that paints
  const uint8_t **stretchStarts;  // groupsPerStart of them
};

namespace {

// The first reading: the group starts, the count and the heights.
struct GroupIndex {
  LastPainters *found;
  bool Group(uint8_t header, const uint8_t *pattern) {
    if (found->groups % found->groupsPerStart == 0) {
      if (found->startsKept == GroupStartsMax) {
        for (int32_t i = 0; i < GroupStartsMax / 2; ++i) found->groupStarts[i] = found->groupStarts[2 * i];
        found->startsKept = GroupStartsMax / 2;
        found->groupsPerStart *= 2;
      }
      if (found->groups % found->groupsPerStart == 0) found->groupStarts[found->startsKept++] = pattern - 1;
    }
    ++found->groups;
    (IsTallHeader(header) ? found->tallGroups : found->shortGroups) = true;
    found->lastHeader = header;
    return true;
  }
  bool Cells(int32_t, int32_t, int32_t, int32_t) { return true; }
  void Cell(int32_t, int32_t) {}
};

// A reading that only passes over groups.
struct GroupSkipper {
  bool Group(uint8_t, const uint8_t *) { return true; }
  bool Cells(int32_t, int32_t, int32_t, int32_t) { return true; }
  void Cell(int32_t, int32_t) {}
};

// The second reading, one group at a time, last first: its entries take
// the cells still free. A group gets its painter number (with groups of
// both heights, 4-line groups one for each half of their cells) from the
// first cell it takes.
struct GroupPainter {
  LastPainters *found;
  uint16_t nextNumber;
  bool unitRows;
  bool tall;
  PairLines lines;
  uint16_t numbers[2];  // for grid rows of even and odd number; 0 until one is taken

  uint16_t NumberOf(int32_t row) {
    const int32_t half = unitRows && tall ? row & 1 : 0;
    if (numbers[half] == FillPainter) {
      found->patterns[nextNumber] = half == 0 ? lines : PairLines{{lines.words[1], lines.words[1]}};
      numbers[half] = nextNumber++;
    }
    return numbers[half];
  }

  bool Group(uint8_t header, const uint8_t *pattern) {
    tall = IsTallHeader(header);
    lines = StreamPairLines(pattern, IsLongPatternHeader(header));
    numbers[0] = numbers[1] = FillPainter;
    return true;
  }

  bool Cells(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow) {
    int32_t firstUnit = firstRow;
    int32_t lastUnit = lastRow;
    if (unitRows) {
      TakeFreeCells(&found->marks, firstColumn, lastColumn, firstRow, lastRow, nullptr,
                    [](int32_t) { return FillPainter; });
      if (tall) {
        firstUnit = 2 * firstRow;
        lastUnit = std::min(2 * lastRow + 1, found->units.rows - 1);
      } else {
        lastUnit = std::min(lastRow, found->units.rows - 1);
      }
      if (firstUnit > lastUnit) return true;
    }
    TakeFreeCells(&found->units, firstColumn, lastColumn, firstUnit, lastUnit, found->numbers,
                  [this](int32_t row) { return NumberOf(row); });
    return !Done();  // the rest of the list cannot change the picture
  }

  void Cell(int32_t column, int32_t row) { Cells(column, row, column, row); }

  bool Done() const { return found->units.left == 0 && (!unitRows || found->marks.left == 0); }
};

// The groups from the last to the first until every cell is taken.
void PaintersBackwards(LastPainters *found, const uint8_t *inputEnd, bool unitRows) {
  GroupPainter painter = {found, FirstGroupPainter, unitRows, false, {{0, 0}}, {FillPainter, FillPainter}};
  GroupSkipper skipper;
  for (int32_t kept = found->startsKept - 1; kept >= 0; --kept) {
    const int64_t groups = std::min(found->groupsPerStart, found->groups - kept * found->groupsPerStart);
    StreamReader reader = {found->groupStarts[kept], inputEnd};
    for (int64_t group = 0; group < groups; ++group) {
      found->stretchStarts[group] = reader.next;
      ReadGroups(&reader, &skipper, 1);
    }
    for (int64_t group = groups - 1; group >= 0; --group) {
      reader = {found->stretchStarts[group], inputEnd};
      if (ReadGroups(&reader, &painter, 1) == GroupListStopped || painter.Done()) return;
    }
  }
}

// Every cell's number for the painting: a free cell of the picture's grid
// takes its fill pattern; with groups of both heights a unit that no group
// of its height took, but whose cell a group of the other height reached,
// stays colour 0.
void SettleNumbers(LastPainters *found, CellPainters *painters, bool tallPicture) {
  const FreeCells *marks = painters->unitRows ? &found->marks : &found->units;
  const int32_t unitsPerRow = painters->unitRows && tallPicture ? 2 : 1;
  for (int32_t row = 0; row < found->units.rows; ++row) {
    const RowBits &freeUnits = found->units.spans[0][row];
    const RowBits &unmarked = marks->spans[0][row / unitsPerRow];
    for (int32_t word = 0; word < RowWords; ++word) {
      uint16_t *numbers = found->numbers + row * GridColumns + word * WordBits;
      FillRuns(numbers, freeUnits.words[word] & ~unmarked.words[word], BlankPainter);
      FillRuns(numbers, unmarked.words[word], FillPainter);
    }
  }
  for (int32_t row = 0; row < GridRows; ++row) {
    int32_t fill = 0;
    for (uint64_t word : marks->spans[0][row].words) fill += CountBits(word);
    painters->fillCells[row] = static_cast<uint8_t>(fill);
  }
}

}  // namespace

DecodeResult FindLastPainters(DecodeContext *context, LastPainters **memory, CellPainters *painters) {
  LastPainters *found = static_cast<LastPainters *>(AllocateWorkMemory(sizeof(LastPainters)));
  *memory = found;
  if (found == nullptr) return DecodeOutOfMemory;
  found->groupsPerStart = 1;
  GroupIndex index = {found};
  if (ReadGroups(&context->cursor, &index) == GroupListCut) return DecodeTruncated;
  context->lastHeader = found->lastHeader;

  const bool unitRows = found->shortGroups && found->tallGroups;
  const bool tallPicture = IsTallHeader(found->lastHeader);
  const int32_t rows = unitRows && tallPicture ? int32_t{UnitRows} : int32_t{GridRows};
  // A number goes to a group (or half of one) only as it takes a cell.
  const int64_t numbersMax =
      FirstGroupPainter + std::min<int64_t>(found->groups * (unitRows ? 2 : 1), rows * GridColumns);
  const size_t patternBytes = static_cast<size_t>(numbersMax) * sizeof(PairLines);
  uint8_t *tables = static_cast<uint8_t *>(
      AllocateWorkMemory(patternBytes + static_cast<size_t>(found->groupsPerStart) * sizeof(const uint8_t *)));
  if (tables == nullptr) return DecodeOutOfMemory;
  found->patterns = reinterpret_cast<PairLines *>(tables);
  found->stretchStarts = reinterpret_cast<const uint8_t **>(tables + patternBytes);
  found->patterns[BlankPainter] = PairLines{{0, 0}};

  StartFreeCells(&found->units, rows);
  if (unitRows) StartFreeCells(&found->marks, GridRows);
  PaintersBackwards(found, context->cursor.end, unitRows);
  *painters = {found->numbers, found->patterns, unitRows, {}};
  SettleNumbers(found, painters, tallPicture);
  return DecodeDone;
}

void FreeLastPainters(LastPainters *memory) {
  if (memory == nullptr) return;
  FreeWorkMemory(memory->patterns);
  FreeWorkMemory(memory);
}
