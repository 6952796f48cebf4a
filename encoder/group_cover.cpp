#include "encoder/group_cover.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <numeric>

namespace {

enum : int32_t {
  GroupHeaderBytes = 1,
  ListEndBytes = 1,          // the 0xFF behind the region list and the single-cell list
  SingleCellBytes = 2,       // column, row
  RunBytes = 3,              // index, last row or last column
  RectangleBytes = 4,        // index, last column, last row
};

struct CoverWork {
  const int32_t *rank;                          // the plan's groupRank
  int32_t coveredBy[GridCells];                 // group index + 1 once that group covered the cell
  int32_t columnNew[GridColumns][GridRows + 1]; // rectangle search: new cells per column prefix
};

struct RegionChoice {
  RegionEntry entry;
  int32_t gain;  // bytes saved against single-cell entries for the same cells
};

// Group k may paint its own cells and those of later groups.
bool Allowed(const CoverWork *work, int32_t k, int32_t cell) { return work->rank[cell] >= k; }

int32_t IsNew(const CoverWork *work, int32_t k, int32_t cell) {
  return work->rank[cell] == k && work->coveredBy[cell] != k + 1;
}

int32_t Gain(int32_t newCells, int32_t entryBytes) { return newCells * SingleCellBytes - entryBytes; }

// A run as long as the group may paint: length costs nothing.
RegionChoice LongestRun(const CoverWork *work, int32_t k, int32_t row, int32_t column, bool down) {
  int32_t newCells = 0;
  int32_t last = down ? row : column;
  for (int32_t step = 0;; ++step) {
    int32_t r = down ? row + step : row;
    int32_t c = down ? column : column + step;
    if (r >= GridRows || c >= GridColumns || !Allowed(work, k, r * GridColumns + c)) break;
    newCells += IsNew(work, k, r * GridColumns + c);
    last = down ? r : c;
  }
  uint8_t form = down ? RegionColumnRun : RegionRowRun;
  RegionEntry entry = {form, static_cast<uint8_t>(column), static_cast<uint8_t>(row),
                       static_cast<uint8_t>(down ? column : last), static_cast<uint8_t>(down ? last : row)};
  return {entry, Gain(newCells, RunBytes)};
}

// The best rectangle of at least 2 x 2 cells with its top left at the anchor:
// each wider one is as tall as every one of its columns allows.
RegionChoice BestRectangle(CoverWork *work, int32_t k, int32_t row, int32_t column) {
  RegionChoice best = {{RegionRectangle, 0, 0, 0, 0}, INT_MIN};
  int32_t height = GridRows - row;
  for (int32_t width = 1; column + width <= GridColumns; ++width) {
    int32_t c = column + width - 1;
    int32_t *counts = work->columnNew[width - 1];
    int32_t h = 0;
    counts[0] = 0;
    while (h < height && Allowed(work, k, (row + h) * GridColumns + c)) {
      counts[h + 1] = counts[h] + IsNew(work, k, (row + h) * GridColumns + c);
      ++h;
    }
    height = h;
    if (height < 2) break;
    if (width < 2) continue;
    int32_t newCells = 0;
    for (int32_t i = 0; i < width; ++i) newCells += work->columnNew[i][height];
    int32_t gain = Gain(newCells, RectangleBytes);
    if (gain > best.gain)
      best = {{RegionRectangle, static_cast<uint8_t>(column), static_cast<uint8_t>(row), static_cast<uint8_t>(c),
               static_cast<uint8_t>(row + height - 1)},
              gain};
  }
  return best;
}

void MarkCovered(CoverWork *work, int32_t k, const RegionEntry *entry) {
  for (int32_t r = entry->row; r <= entry->lastRow; ++r)
    for (int32_t c = entry->column; c <= entry->lastColumn; ++c)
      if (work->rank[r * GridColumns + c] == k) work->coveredBy[r * GridColumns + c] = k + 1;
}

// Greedy: the first cell not yet covered anchors the region that saves most;
// a cell that no region serves becomes a single-cell entry.
void CoverGroup(CoverWork *work, int32_t k, CellGroup *group) {
  group->regions.clear();
  group->singles.clear();
  for (int32_t cell : group->cells) {
    if (work->coveredBy[cell] == k + 1) continue;
    int32_t row = cell / GridColumns;
    int32_t column = cell % GridColumns;
    RegionChoice choices[] = {LongestRun(work, k, row, column, false), LongestRun(work, k, row, column, true),
                              BestRectangle(work, k, row, column)};
    const RegionChoice *best = &choices[0];
    for (const RegionChoice &choice : choices)
      if (choice.gain > best->gain) best = &choice;
    if (best->gain <= 0) {
      group->singles.push_back(cell);
      work->coveredBy[cell] = k + 1;
    } else {
      group->regions.push_back(best->entry);
      MarkCovered(work, k, &best->entry);
    }
  }
}

void SetHeader(CellGroup *group, int32_t cellLines) {
  if (cellLines == ShortCellLines) {
    group->header = 0;
    group->patternBytes = ShortPatternBytes;
  } else if (RepeatsFirstTwoLines(group->key)) {
    group->header = 1;  // 4-line cells from the 3-byte form
    group->patternBytes = ShortPatternBytes;
  } else {
    group->header = 2;
    group->patternBytes = LongPatternBytes;
  }
}

// Every run of equal patterns, most cells first (ties by first cell), so that
// the largest groups come early and may run across the smaller ones.
std::vector<CellGroup> GroupsByPattern(const CellPatterns *patterns) {
  std::vector<int32_t> order(GridCells);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [patterns](int32_t a, int32_t b) { return patterns->keys[a] < patterns->keys[b]; });
  std::vector<CellGroup> groups;
  for (size_t start = 0; start < order.size();) {
    size_t end = start;
    while (end < order.size() && patterns->keys[order[end]] == patterns->keys[order[start]]) ++end;
    CellGroup group;
    group.key = patterns->keys[order[start]];
    group.cells.assign(order.begin() + static_cast<std::ptrdiff_t>(start),
                       order.begin() + static_cast<std::ptrdiff_t>(end));
    SetHeader(&group, patterns->cellLines);
    groups.push_back(std::move(group));
    start = end;
  }
  std::stable_sort(groups.begin(), groups.end(), [](const CellGroup &a, const CellGroup &b) {
    return a.cells.size() != b.cells.size() ? a.cells.size() > b.cells.size() : a.cells[0] < b.cells[0];
  });
  return groups;
}

void CoverAllGroups(CoverPlan *plan, CoverWork *work) {
  std::fill(std::begin(plan->groupRank), std::end(plan->groupRank), NoGroup);
  for (size_t k = 0; k < plan->groups.size(); ++k)
    for (int32_t cell : plan->groups[k].cells) plan->groupRank[cell] = static_cast<int32_t>(k);
  std::fill(std::begin(work->coveredBy), std::end(work->coveredBy), 0);
  for (size_t k = 0; k < plan->groups.size(); ++k)
    CoverGroup(work, static_cast<int32_t>(k), &plan->groups[k]);
}

bool CostsMoreThanFill(const CellGroup *group, int32_t fillPatternBytes) {
  return CellGroupBytes(group) >= group->cells.size() * static_cast<size_t>(fillPatternBytes);
}

// The fewest bytes any cover of the group can take: header, pattern, both
// list ends, and one run for all of its cells or a single cell for each,
// whichever is less. A group that costs more than fill patterns even so is
// left out before any search: on a busy picture most groups are such pairs,
// and each would start a run and rectangle search over the grid.
bool CanPayForItself(const CellGroup *group, int32_t fillPatternBytes) {
  size_t cells = group->cells.size();
  size_t fewestEntryBytes = std::min<size_t>(RunBytes, cells * SingleCellBytes);
  size_t fewestBytes = GroupHeaderBytes + static_cast<size_t>(group->patternBytes) + 2 * ListEndBytes + fewestEntryBytes;
  return fewestBytes < cells * static_cast<size_t>(fillPatternBytes);
}

}  // namespace

int32_t RegionEntryBytes(const RegionEntry *entry) {
  return entry->form == RegionRectangle ? RectangleBytes : RunBytes;
}

size_t CellGroupBytes(const CellGroup *group) {
  size_t bytes = GroupHeaderBytes + static_cast<size_t>(group->patternBytes) + 2 * ListEndBytes;
  for (const RegionEntry &entry : group->regions) bytes += static_cast<size_t>(RegionEntryBytes(&entry));
  return bytes + group->singles.size() * SingleCellBytes;
}

void PlanCellGroups(const CellPatterns *patterns, CoverPlan *plan) {
  bool tall = patterns->cellLines == TallCellLines;
  plan->fillPatternBytes = tall ? LongPatternBytes : ShortPatternBytes;
  std::vector<CellGroup> candidates = GroupsByPattern(patterns);
  plan->groups.clear();
  for (const CellGroup &group : candidates)
    if (CanPayForItself(&group, plan->fillPatternBytes)) plan->groups.push_back(group);

  auto work = std::make_unique<CoverWork>();
  work->rank = plan->groupRank;
  // Dropping a group that does not pay narrows what the others may run
  // across, so cover again until every group left pays for itself.
  for (;;) {
    CoverAllGroups(plan, work.get());
    size_t before = plan->groups.size();
    plan->groups.erase(std::remove_if(plan->groups.begin(), plan->groups.end(),
                                      [plan](const CellGroup &group) {
                                        return CostsMoreThanFill(&group, plan->fillPatternBytes);
                                      }),
                       plan->groups.end());
    if (plan->groups.size() == before) break;
  }
  // The height follows the last group's header: a 400-line picture needs a
  // group with a non-zero header even when none pays.
  if (tall && plan->groups.empty()) {
    plan->groups.push_back(candidates.front());
    CoverAllGroups(plan, work.get());
  }
}
