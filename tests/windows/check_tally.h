// The tally of a Windows test program's checks: each failed check printed as
// it happens, "N passed, N failed" at the end.
#ifndef IFTRV_TESTS_WINDOWS_CHECK_TALLY_H
#define IFTRV_TESTS_WINDOWS_CHECK_TALLY_H

#include <cstdarg>
#include <cstdio>

struct CheckTally {
  int passed;
  int failed;
};

inline bool Expect(CheckTally *tally, bool ok, const char *format, ...) {
  if (ok) {
    ++tally->passed;
    return true;
  }
  ++tally->failed;
  std::va_list arguments;
  va_start(arguments, format);
  std::printf("FAIL: ");
  std::vprintf(format, arguments);
  std::printf("\n");
  va_end(arguments);
  return false;
}

// The program's exit status: 1 when any check failed.
inline int ReportTally(const CheckTally &tally) {
  std::printf("%d passed, %d failed\n", tally.passed, tally.failed);
  return tally.failed == 0 ? 0 : 1;
}

#endif
