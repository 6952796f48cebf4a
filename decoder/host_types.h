// What the decoder shares with the plug-in's host interface: the status codes
// it answers in and the host's progress callback it calls. plugin_api.h hands
// both on to hosts.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define IFTRV_CALL __stdcall
#else
#define IFTRV_CALL
#endif

// Status codes of the host's interface: signed 16-bit values, sign-extended.
enum : int32_t {
  StatusOk = 0,
  StatusUnsupported = -1,
  StatusBrokenData = 3,
  StatusReadError = 6,
  StatusInternalError = 8,
};

// The host's progress callback; its result is never looked at.
typedef int32_t(IFTRV_CALL *ProgressNotifier)(int32_t progress, int32_t total, intptr_t userData);
