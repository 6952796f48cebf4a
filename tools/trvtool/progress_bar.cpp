#include "tools/trvtool/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int32_t BarCells = 40;

void DrawBar(ProgressBar *bar, int32_t cells) {
  char line[BarCells + 1];
  for (int32_t i = 0; i < BarCells; ++i) line[i] = i < cells ? '#' : '.';
  line[BarCells] = '\0';
  std::fprintf(stderr, "\r[%s] %d/%d", line, bar->fileIndex + 1 > bar->fileCount ? bar->fileCount : bar->fileIndex + 1,
               bar->fileCount);
  std::fflush(stderr);
  bar->drawnCells = cells;
}

void Show(ProgressBar *bar, int32_t progress, int32_t total) {
  if (!bar->enabled || bar->fileCount <= 0) return;
  if (total <= 0) total = 1;
  if (progress < 0) progress = 0;
  if (progress > total) progress = total;
  int64_t done = static_cast<int64_t>(bar->fileIndex) * total + progress;
  int32_t cells = static_cast<int32_t>(done * BarCells / (static_cast<int64_t>(bar->fileCount) * total));
  if (cells != bar->drawnCells) DrawBar(bar, cells);
}

}  // namespace

void StartProgressBar(ProgressBar *bar, int32_t fileCount) {
  bar->enabled = isatty(STDERR_FILENO) == 1;
  bar->fileCount = fileCount;
  bar->fileIndex = 0;
  bar->drawnCells = -1;
}

int32_t NotifyProgress(int32_t progress, int32_t total, intptr_t userData) {
  Show(reinterpret_cast<ProgressBar *>(userData), progress, total);
  return 0;
}

void AdvanceProgressBar(ProgressBar *bar) {
  ++bar->fileIndex;
  Show(bar, 0, 1);
}

void ClearProgressBar(ProgressBar *bar) {
  if (!bar->enabled || bar->drawnCells < 0) return;
  std::fprintf(stderr, "\r%*s\r", BarCells + 24, "");
  std::fflush(stderr);
  bar->drawnCells = -1;
}
