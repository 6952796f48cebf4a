// A progress bar on standard error, drawn only when that is a terminal: the
// file count and the plug-in's progress within the current file.
#pragma once

#include <cstdint>

struct ProgressBar {
  bool enabled;
  int32_t fileCount;
  int32_t fileIndex;  // the file being decoded, from 0
  int32_t drawnCells; // what the bar last showed, to redraw only on change
};

void StartProgressBar(ProgressBar *bar, int32_t fileCount);
// A ProgressNotifier; userData is the ProgressBar.
int32_t NotifyProgress(int32_t progress, int32_t total, intptr_t userData);
void AdvanceProgressBar(ProgressBar *bar);  // the current file is done
// Wipes the bar so that a message can take the line; the next notification draws it again.
void ClearProgressBar(ProgressBar *bar);
