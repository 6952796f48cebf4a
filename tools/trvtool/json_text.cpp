/*
 * Turns any bytes, such as a file name, into text fit for JSON output. JsonString goes from
 * sequence to sequence, and Utf8SequenceLength decides whether the bytes there can stand as they
 * are. HexBytes keeps every byte, as two digits in the order given.
 */
#include "tools/trvtool/json_text.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr const char *ReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at `at`, or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF.
size_t Utf8SequenceLength(const std::string &bytes, size_t at) {
  // Past the end this gives 0, which no continuation range accepts, so a sequence cut short counts
  // as malformed.
  auto byte = [&](size_t i) { return at + i < bytes.size() ? static_cast<uint8_t>(bytes[at + i]) : 0; };
  auto continues = [&](size_t i, uint8_t low, uint8_t high) { return byte(i) >= low && byte(i) <= high; };
  uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continues(1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // Only the second byte's range depends on the lead: E0 80 would be overlong, and ED A0 would
    // begin a surrogate.
    uint8_t low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    return continues(1, low, high) && continues(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    uint8_t low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    return continues(1, low, high) && continues(2, 0x80, 0xBF) && continues(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string JsonString(const std::string &bytes) {
  std::string quoted = "\"";
  for (size_t at = 0; at < bytes.size();) {
    size_t length = Utf8SequenceLength(bytes, at);
    unsigned char c = static_cast<unsigned char>(bytes[at]);
    if (length == 0) {
      quoted += ReplacementCharacter;
      // Moves on by one byte only, so a good character right after a bad byte is kept.
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      quoted += escaped;
    } else {
      quoted.append(bytes, at, length);
    }
    at += length;
  }
  return quoted + "\"";
}

std::string HexBytes(const std::string &bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += Digits[c >> 4];
    hex += Digits[c & 0xF];
  }
  return hex;
}
