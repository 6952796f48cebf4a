#pragma once

#include <cstdint>

// Every result reaches the host as a signed 16-bit value, sign-extended.
inline int32_t HostResult(int32_t value) { return static_cast<int16_t>(value); }
