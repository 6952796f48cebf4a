#include "tools/trvtool/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr int32_t LongestBar = 40;
constexpr int32_t ShortestBar = 5;       // below this only the count is shown
constexpr int32_t UnknownWidth = 80;

// The columns the line may use: one less than the terminal's, since writing
// into the last column makes some terminals wrap.
int32_t UsableColumns() {
  struct winsize size = {};
  int32_t columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : UnknownWidth;
  return columns - 1;
}

std::string BarLine(const ProgressBar *bar, int32_t columns) {
  std::string count = std::to_string(bar->filesDone) + "/" + std::to_string(bar->fileCount);
  int32_t cells = columns - static_cast<int32_t>(count.size()) - 3;  // "[", "] "
  if (cells > LongestBar) cells = LongestBar;
  if (cells < ShortestBar) return static_cast<int32_t>(count.size()) <= columns ? count : std::string();
  int32_t filled = static_cast<int32_t>(static_cast<int64_t>(bar->filesDone) * cells / bar->fileCount);
  return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(cells - filled), '.') +
         "] " + count;
}

void Draw(ProgressBar *bar) {
  if (!bar->enabled) return;
  int32_t columns = UsableColumns();
  std::string line = BarLine(bar, columns);
  int32_t length = static_cast<int32_t>(line.size());
  // Spaces wipe what a longer line before (the terminal was wider) left, up to the width.
  int32_t wipe = (bar->drawnLength < columns ? bar->drawnLength : columns) - length;
  if (wipe > 0) line += std::string(static_cast<size_t>(wipe), ' ');
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  bar->drawnLength = length;
}

}  // namespace

void StartProgressBar(ProgressBar *bar, int32_t fileCount) {
  bar->enabled = fileCount > 0 && isatty(STDERR_FILENO) == 1;
  bar->fileCount = fileCount;
  bar->filesDone = 0;
  bar->drawnLength = 0;
  Draw(bar);
}

void AdvanceProgressBar(ProgressBar *bar) {
  ++bar->filesDone;
  Draw(bar);
}

void ClearProgressBar(ProgressBar *bar) {
  std::string wipe = WipedProgressBar(bar);
  if (wipe.empty()) return;
  std::fputs(wipe.c_str(), stderr);
  std::fflush(stderr);
}

std::string WipedProgressBar(ProgressBar *bar) {
  if (!bar->enabled || bar->drawnLength == 0) return std::string();
  std::string wipe = "\r" + std::string(static_cast<size_t>(bar->drawnLength), ' ') + "\r";
  bar->drawnLength = 0;
  return wipe;
}
