// Writes the cell stream drawn at the top of decoder/cell_stream.cpp, using
// group headers 0 (2-line cells), 1 (4-line cells from a 3-byte pattern) and
// 2 (4-line cells, 6-byte pattern) only.
//
// Every cell written lies inside the grid, so no index exceeds 15999 and no
// region entry starts with the end mark FF. A stream never starts with FF
// either: readers judge a picture by its first byte and take only 0 to 3, so
// a picture that needs no group gets an empty one (header 0, a pattern, no
// region, no cell).
#include "encoder/cell_encoder.h"

#include <memory>

#include "encoder/cell_patterns.h"
#include "encoder/group_cover.h"

namespace {

constexpr uint8_t RegionFlags[] = {0, RowRunFlag, ColumnRunFlag};  // by RegionRectangle, RowRun, ColumnRun

bool IsEncodable(const IndexedPicture *picture) {
  if (picture->height != ShortPictureLines && picture->height != TallPictureLines) return false;
  if (picture->pixelCount != static_cast<size_t>(PictureWidth) * static_cast<size_t>(picture->height))
    return false;
  for (size_t i = 0; i < picture->pixelCount; ++i)
    if (picture->pixels[i] >= DigitalColourCount) return false;
  return true;
}

void AppendPattern(PatternKey key, int32_t patternBytes, std::vector<uint8_t> *stream) {
  uint8_t bytes[LongPatternBytes];
  stream->insert(stream->end(), bytes, bytes + WritePatternBytes(key, patternBytes, bytes));
}

void AppendRegion(const RegionEntry *entry, std::vector<uint8_t> *stream) {
  int32_t index = entry->row * GridColumns + entry->column;
  stream->push_back(static_cast<uint8_t>(RegionFlags[entry->form] | index >> 8));
  stream->push_back(static_cast<uint8_t>(index & 0xFF));
  if (entry->form == RegionColumnRun) {
    stream->push_back(entry->lastRow);
    return;
  }
  stream->push_back(entry->lastColumn);
  if (entry->form == RegionRectangle) stream->push_back(entry->lastRow);
}

constexpr size_t EmptyGroupBytes = 1 + ShortPatternBytes + 1 + 1;  // header 0, pattern, FF, FF

void AppendEmptyGroup(std::vector<uint8_t> *stream) {
  stream->push_back(0);
  stream->insert(stream->end(), ShortPatternBytes, 0);
  stream->push_back(StreamEndMark);
  stream->push_back(StreamEndMark);
}

void AppendGroup(const CellGroup *group, std::vector<uint8_t> *stream) {
  stream->push_back(group->header);
  AppendPattern(group->key, group->patternBytes, stream);
  for (const RegionEntry &entry : group->regions) AppendRegion(&entry, stream);
  stream->push_back(StreamEndMark);
  for (int32_t cell : group->singles) {
    stream->push_back(static_cast<uint8_t>(cell % GridColumns));
    stream->push_back(static_cast<uint8_t>(cell / GridColumns));
  }
  stream->push_back(StreamEndMark);
}

}  // namespace

size_t AllFillStreamBytes(int32_t height) {
  constexpr size_t OneCellGroupBytes = 1 + LongPatternBytes + 1 + 2 + 1;  // header, pattern, FF, cell, FF
  if (height == ShortPictureLines) return EmptyGroupBytes + 1 + static_cast<size_t>(GridCells) * ShortPatternBytes;
  return OneCellGroupBytes + 1 + static_cast<size_t>(GridCells - 1) * LongPatternBytes;
}

bool EncodeCellStream(const IndexedPicture *picture, std::vector<uint8_t> *stream, EncodeFigures *figures) {
  if (!IsEncodable(picture)) return false;
  auto patterns = std::make_unique<CellPatterns>();
  ReadCellPatterns(picture, patterns.get());
  auto plan = std::make_unique<CoverPlan>();
  PlanCellGroups(patterns.get(), plan.get());

  stream->clear();
  bool needsEmptyGroup = plan->groups.empty();
  if (needsEmptyGroup) AppendEmptyGroup(stream);
  for (const CellGroup &group : plan->groups) AppendGroup(&group, stream);
  stream->push_back(StreamEndMark);
  for (int32_t cell = 0; cell < GridCells; ++cell)
    if (plan->groupRank[cell] == NoGroup) AppendPattern(patterns->keys[cell], plan->fillPatternBytes, stream);

  if (figures != nullptr) {
    figures->streamBytes = stream->size();
    figures->allFillBytes = AllFillStreamBytes(picture->height);
    figures->groupCount = static_cast<int32_t>(plan->groups.size()) + (needsEmptyGroup ? 1 : 0);
    figures->groupedCells = 0;
    for (const CellGroup &group : plan->groups) figures->groupedCells += static_cast<int32_t>(group.cells.size());
  }
  return true;
}
