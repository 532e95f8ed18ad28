#include "hexview/byte_matcher.hpp"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "hexview/scan_paths.hpp"

namespace kit::hexview {
namespace {

// How common a byte is in ordinary files, roughly: zeros, blanks, lower-case letters and
// the lead bytes of UTF-8 Cyrillic come often; most other bytes seldom.
int Commonness(unsigned char b) {
  if (b == 0) return 255;
  if (b == ' ') return 230;
  if (b == 0xFF) return 200;
  if (std::strchr("etaoinsrhl", b) != nullptr && b != 0) return 190;
  if (b >= 'a' && b <= 'z') return 160;
  if (b == 0xD0 || b == 0xD1) return 170;
  if (b == '\n' || b == '\r' || b == '\t' || b == 0x01) return 140;
  if (b >= '0' && b <= '9') return 130;
  if (b >= 0xE0) return 120;  // lower-case Cyrillic in Windows-1251
  if (b >= 'A' && b <= 'Z') return 110;
  if (b < 0x20) return 90;
  if (b < 0x80) return 100;
  return 60;
}

struct Candidate {
  size_t position;
  std::set<unsigned char> bytes;
  int score;
};

ByteMatcher::Probe ProbeOf(const Candidate& c) {
  ByteMatcher::Probe probe;
  probe.position = c.position;
  std::vector<unsigned char> bytes(c.bytes.begin(), c.bytes.end());
  for (size_t i = 0; i < probe.bytes.size(); ++i) probe.bytes[i] = bytes[i % bytes.size()];
  return probe;
}

}  // namespace

ByteMatcher::ByteMatcher(SearchPattern pattern) : pattern_(std::move(pattern)) {
  min_length_ = pattern_.min_length();
  max_length_ = pattern_.max_length();
  matches_zeros_ = pattern_.matches_zeros();
  if (min_length_ == 0) return;

  // Candidates for the probes: the byte positions that every match has at the same
  // distance from its start, up to and into the first unit whose strings differ in length.
  std::vector<Candidate> candidates;
  bool exact = true;
  size_t offset = 0;
  for (const auto& unit : pattern_.units) {
    exact = exact && unit.size() == 1;
    size_t shortest = unit.front().size();
    for (const std::string& alternative : unit) shortest = std::min(shortest, alternative.size());
    for (size_t i = 0; i < shortest; ++i) {
      Candidate c{offset + i, {}, 0};
      for (const std::string& alternative : unit) c.bytes.insert(static_cast<unsigned char>(alternative[i]));
      for (const unsigned char b : c.bytes) c.score += Commonness(b);
      candidates.push_back(std::move(c));
    }
    if (std::any_of(unit.begin(), unit.end(), [&](const std::string& a) { return a.size() != shortest; })) break;
    offset += shortest;
  }
  if (exact)
    for (const auto& unit : pattern_.units) exact_ += unit.front();

  // The two rarest positions; a probe holds at most four bytes.
  std::vector<Candidate> probes;
  for (const Candidate& c : candidates)
    if (c.bytes.size() <= 4) probes.push_back(c);
  if (probes.empty()) probes.push_back({0, {}, 0});
  std::stable_sort(probes.begin(), probes.end(),
                   [](const Candidate& x, const Candidate& y) { return x.score < y.score; });
  if (probes.front().bytes.empty()) {
    // Every position allows more than four bytes: the scan checks the first position alone.
    first_.position = second_.position = 0;
    for (const unsigned char b : candidates.front().bytes) first_bytes_[b] = second_bytes_[b] = true;
    return;
  }
  first_ = ProbeOf(probes.front());
  second_ = ProbeOf(probes.size() > 1 ? probes[1] : probes.front());
  const size_t most =
      std::max(probes.front().bytes.size(), (probes.size() > 1 ? probes[1] : probes.front()).bytes.size());
  probe_bytes_ = most == 1 ? 1 : most == 2 ? 2 : 4;
  for (const unsigned char b : first_.bytes) first_bytes_[b] = true;
  for (const unsigned char b : second_.bytes) second_bytes_[b] = true;
}

size_t ByteMatcher::MatchLength(const unsigned char* at, size_t available) const {
  if (available < min_length_) return 0;
  if (!exact_.empty()) return std::memcmp(at, exact_.data(), min_length_) == 0 ? min_length_ : 0;
  size_t length = 0;
  for (const auto& unit : pattern_.units) {
    // At most one string of a unit can match: none begins another.
    const auto hit = std::find_if(unit.begin(), unit.end(), [&](const std::string& alternative) {
      return alternative.size() <= available - length &&
             std::memcmp(at + length, alternative.data(), alternative.size()) == 0;
    });
    if (hit == unit.end()) return 0;
    length += hit->size();
  }
  return length;
}

size_t ByteMatcher::Find(std::span<const unsigned char> bytes, size_t from) const {
  static const ProbeScan best = scan_internal::AvailableScanPaths().front().scan;
  return FindOn(best, bytes, from);
}

size_t ByteMatcher::FindOn(ProbeScan scan, std::span<const unsigned char> bytes, size_t from) const {
  if (min_length_ == 0 || bytes.size() < min_length_ || from > bytes.size() - min_length_) return npos;
  const unsigned char* hay = bytes.data();
  const size_t last = bytes.size() - min_length_;
  size_t s = from;
  if (probe_bytes_ > 0) {
    bool found = false;
    s = scan(probe_bytes_, hay, s, last, first_, second_, *this, &found);
    if (found) return s;
  }
  for (; s <= last; ++s)
    if (first_bytes_[hay[s + first_.position]] && second_bytes_[hay[s + second_.position]] &&
        MatchLength(hay + s, bytes.size() - s) != 0)
      return s;
  return npos;
}

}  // namespace kit::hexview
