/*
 * Names a character for messages, quoted when it has a mark of its own and by its code when it
 * does not.
 */
#include "platform/shown_char.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/cp1251.hpp"
#include "platform/unseen_char_ranges.hpp"

namespace kit {
namespace {

// A binary search over ranges sorted by their first code: c is in a range when the last range
// starting at or before it reaches c.
bool ShowsNoMark(char32_t c) {
  const auto after = std::upper_bound(kUnseenCharRanges.begin(), kUnseenCharRanges.end(), c,
                                      [](char32_t value, const auto& range) { return value < range.first; });
  return after != kUnseenCharRanges.begin() && c <= std::prev(after)->second;
}

}  // namespace

std::string ShownChar(char32_t c) {
  if (!ShowsNoMark(c)) return "«" + Utf8Of(c) + "»";
  char code[16];
  // %04X pads to at least four digits: 0x9 gives U+0009, while 0x10FFFD gives U+10FFFD.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

}  // namespace kit
