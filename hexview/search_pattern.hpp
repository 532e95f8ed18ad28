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
// byte strings that match it, all of one length, so a match always has the same length.
struct SearchPattern {
  std::vector<std::vector<std::string>> units;

  size_t length() const;
  // True when a run of zero bytes matches, so the holes of a sparse file can hold a match.
  bool matches_zeros() const;
};

struct PatternParse {
  std::optional<SearchPattern> pattern;
  std::string error;  // UTF-8, for the user, when there is no pattern
};

// `text` is UTF-8 as typed. `ignore_case` applies to the two text kinds: each letter also
// matches its other case (Latin, Cyrillic, Greek).
PatternParse ParsePattern(std::string_view text, PatternKind kind, bool ignore_case);

// The other case of a letter, or the letter itself.
char32_t OtherCase(char32_t c);

// An offset typed as decimal ("496") or hexadecimal ("0x1F0", "$1F0", "1F0h"), blanks
// around it allowed; nothing when it is no number or does not fit 64 bits.
std::optional<uint64_t> ParseOffset(std::string_view text);

}  // namespace kit::hexview
