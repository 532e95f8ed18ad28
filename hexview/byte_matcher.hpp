#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "hexview/search_pattern.hpp"

namespace kit::hexview {

// Finds a pattern in a buffer. Two positions of the pattern whose bytes are rare in
// files are scanned for sixteen or thirty-two at a time; only where both agree is the
// whole pattern compared. The positions are taken from the part of the pattern that
// lies at the same distance from the start in every match.
class ByteMatcher {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  explicit ByteMatcher(SearchPattern pattern);

  // The shortest and the longest match.
  size_t min_length() const { return min_length_; }
  size_t max_length() const { return max_length_; }
  bool matches_zeros() const { return matches_zeros_; }

  // The first match that starts at or after `from` and lies wholly within `bytes`.
  size_t Find(std::span<const unsigned char> bytes, size_t from) const;

  // The length of the match at `at`, of the `available` bytes there; 0 for none.
  size_t MatchLength(const unsigned char* at, size_t available) const;

  // The bytes the scan looks for at one position of the pattern, repeated to fill four.
  struct Probe {
    size_t position = 0;
    std::array<unsigned char, 4> bytes{};
  };

  // A scan over the starts in [from, last] where both probes (of `probe_bytes` bytes each)
  // hold one of their bytes, checking those with the whole pattern. It returns a match with
  // `*found` set, or the first start it did not look at, which Find goes on from byte by
  // byte (hexview/scan_paths.hpp).
  using ProbeScan = size_t (*)(int probe_bytes, const unsigned char* hay, size_t from, size_t last, const Probe& p1,
                               const Probe& p2, const ByteMatcher& matcher, bool* found);

  // Find with the given scan; Find itself uses the fastest this processor runs.
  size_t FindOn(ProbeScan scan, std::span<const unsigned char> bytes, size_t from) const;

 private:
  SearchPattern pattern_;
  size_t min_length_ = 0;
  size_t max_length_ = 0;
  bool matches_zeros_ = false;
  std::string exact_;    // the pattern's bytes when no unit has alternatives
  int probe_bytes_ = 0;  // 1, 2 or 4 bytes a probe compares; 0 for the byte-by-byte scan
  Probe first_;
  Probe second_;
  std::array<bool, 256> first_bytes_{};
  std::array<bool, 256> second_bytes_{};
};

}  // namespace kit::hexview
