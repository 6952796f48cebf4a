// The largest file view the Linux platform layer copies.
#pragma once

#include <cstddef>

// As a 32-bit Windows process cannot map a file larger than its free address
// space, so a file beyond this is refused at once instead of being copied.
// Far beyond any picture (the longest stream is 96,006 bytes), so that
// trailing data never stands in a picture's way.
constexpr size_t LargestViewBytes = size_t{64} << 20;
