#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "hexview/search_pattern.hpp"

namespace kit::hexview {

// Finds a pattern in a buffer. Two positions of the pattern whose bytes are rare in
// files are scanned for sixteen or thirty-two at a time; only where both agree is the
// whole pattern compared.
class ByteMatcher {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  explicit ByteMatcher(SearchPattern pattern);

  size_t length() const { return length_; }
  bool matches_zeros() const { return matches_zeros_; }

  // The first match that starts at or after `from` and lies wholly within `bytes`.
  size_t Find(std::span<const unsigned char> bytes, size_t from) const;

  // Whether the pattern matches the `length()` bytes at `at`.
  bool MatchesAt(const unsigned char* at) const;

  // The bytes the scan looks for at one position of the pattern, repeated to fill four.
  struct Probe {
    size_t position = 0;
    std::array<unsigned char, 4> bytes{};
  };

 private:
  SearchPattern pattern_;
  size_t length_ = 0;
  bool matches_zeros_ = false;
  std::string exact_;    // the pattern's bytes when no unit has alternatives
  int probe_bytes_ = 0;  // 1, 2 or 4 bytes a probe compares; 0 for the byte-by-byte scan
  Probe first_;
  Probe second_;
  std::array<bool, 256> first_bytes_{};
  std::array<bool, 256> second_bytes_{};
};

}  // namespace kit::hexview
