#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::hexview {

// How the typed pattern is turned into bytes.
enum class PatternKind {
  kCp1251Text,  // text as the character column shows it, one byte a character
  kUtf8Text,    // text in UTF-8
  kHexBytes,    // hexadecimal byte values, "DE AD BE EF", spaces optional
};

// The bytes to find: one unit per character (per byte for hexadecimal bytes), each the
// byte strings that match it, the unit's own first. A character and its other cases can
// differ in length (k and the Kelvin sign), so matches can differ in length; no string of
// a unit begins another (UTF-8 characters never do), so a match is found without going back.
struct SearchPattern {
  std::vector<std::vector<std::string>> units;

  size_t min_length() const;
  size_t max_length() const;
  // True when a run of zero bytes matches, so the holes of a sparse file can hold a match.
  bool matches_zeros() const;
};

struct PatternParse {
  std::optional<SearchPattern> pattern;
  std::string error;  // UTF-8, for the user, when there is no pattern
};

// `text` is UTF-8 as typed. `ignore_case` applies to the two text kinds: each Latin,
// Greek or Cyrillic letter also matches every letter of the same simple case folding,
// in Windows-1251 those the code page has.
PatternParse ParsePattern(std::string_view text, PatternKind kind, bool ignore_case);

// An offset typed as decimal ("496") or hexadecimal ("0x1F0", "$1F0", "1F0h"), blanks
// around it allowed; nothing when it is no number or does not fit 64 bits.
std::optional<uint64_t> ParseOffset(std::string_view text);

}  // namespace kit::hexview
