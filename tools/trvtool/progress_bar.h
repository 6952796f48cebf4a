// A progress bar on standard error, drawn only when that is a terminal: how
// many of the files are done. It fits the terminal's width at every redraw
// (a shorter bar, or only the count) so that it never wraps.
#pragma once

#include <cstdint>
#include <string>

struct ProgressBar {
  bool enabled;
  int32_t fileCount;
  int32_t filesDone;
  int32_t drawnLength;  // characters on the line now, 0 when wiped
};

void StartProgressBar(ProgressBar *bar, int32_t fileCount);
void AdvanceProgressBar(ProgressBar *bar);  // one more file is done
// Wipes the bar so that a message can take the line; the next advance draws it again.
void ClearProgressBar(ProgressBar *bar);
// What wipes the bar (empty when none is drawn), for a caller that writes it
// itself; the bar counts as wiped.
std::string WipedProgressBar(ProgressBar *bar);
