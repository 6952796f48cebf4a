// Choosing the cells that share a pattern and covering them with region
// entries and single cells, where that costs fewer bytes than fill patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "encoder/cell_patterns.h"

enum : uint8_t {
  RegionRectangle = 0,
  RegionRowRun = 1,
  RegionColumnRun = 2,
};

enum : int32_t {
  NoGroup = -1,  // a cell left to the fill pass
};

// Inclusive bounds, always inside the grid.
struct RegionEntry {
  uint8_t form;
  uint8_t column;
  uint8_t row;
  uint8_t lastColumn;
  uint8_t lastRow;
};

struct CellGroup {
  PatternKey key;
  uint8_t header;        // 0 in a 200-line picture; 1 or 2 in a 400-line one
  int32_t patternBytes;  // 3 or 6, as the header says
  std::vector<int32_t> cells;  // every cell with this pattern, ascending
  std::vector<RegionEntry> regions;
  std::vector<int32_t> singles;
};

// The groups in stream order: a later group paints over an earlier one, so a
// group may run across the cells of later groups but never across those of
// earlier groups or of the fill pass.
struct CoverPlan {
  int32_t fillPatternBytes;  // 3 or 6
  std::vector<CellGroup> groups;
  int32_t groupRank[GridCells];  // the cell's group, or NoGroup
};

void PlanCellGroups(const CellPatterns *patterns, CoverPlan *plan);

int32_t RegionEntryBytes(const RegionEntry *entry);
size_t CellGroupBytes(const CellGroup *group);
