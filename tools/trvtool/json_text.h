// Text for JSON: always valid UTF-8, whatever bytes a file name holds.
#pragma once

#include <string>

// A quoted JSON string: valid UTF-8 kept, each byte of an invalid sequence
// replaced by U+FFFD, quotes, backslashes and control characters escaped.
std::string JsonString(const std::string &bytes);

// The bytes as lower-case hex, two digits each: the exact name, for programs
// that need it.
std::string HexBytes(const std::string &bytes);
