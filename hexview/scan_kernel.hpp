#pragma once
// The probe scan of ByteMatcher, included by one file per instruction set, inside that set's
// target region where it is an extension (scan_avx2.cpp); each includer supplies `Lanes`
// (load, splat, compare, or, and, mask) for its vector width.
#include <cstddef>
#include <cstdint>

#include "hexview/byte_matcher.hpp"

namespace kit::hexview {
namespace {

// Starts in [from, last] where both probes hold one of their bytes, checked in order with
// the whole pattern. Returns a match with `*found` set, or the first start not looked at.
template <typename Lanes, int kBytes>
size_t ScanProbes(const unsigned char* hay, size_t from, size_t last, const ByteMatcher::Probe& p1,
                  const ByteMatcher::Probe& p2, const ByteMatcher& matcher, bool* found) {
  using Vec = typename Lanes::Vec;
  Vec a[kBytes], b[kBytes];
  for (int i = 0; i < kBytes; ++i) {
    a[i] = Lanes::Splat(p1.bytes[static_cast<size_t>(i)]);
    b[i] = Lanes::Splat(p2.bytes[static_cast<size_t>(i)]);
  }
  size_t s = from;
  for (; s + Lanes::kWidth - 1 <= last; s += Lanes::kWidth) {
    const Vec x = Lanes::Load(hay + s + p1.position);
    const Vec y = Lanes::Load(hay + s + p2.position);
    Vec ex = Lanes::Equal(x, a[0]);
    Vec ey = Lanes::Equal(y, b[0]);
    for (int i = 1; i < kBytes; ++i) {
      ex = Lanes::Or(ex, Lanes::Equal(x, a[i]));
      ey = Lanes::Or(ey, Lanes::Equal(y, b[i]));
    }
    for (uint32_t mask = Lanes::Mask(Lanes::And(ex, ey)); mask != 0; mask &= mask - 1) {
      const size_t at = s + static_cast<size_t>(__builtin_ctz(mask));
      if (matcher.MatchLength(hay + at, last + matcher.min_length() - at) != 0) {
        *found = true;
        return at;
      }
    }
  }
  return s;
}

template <typename Lanes>
size_t ScanProbesFor(int probe_bytes, const unsigned char* hay, size_t from, size_t last, const ByteMatcher::Probe& p1,
                     const ByteMatcher::Probe& p2, const ByteMatcher& matcher, bool* found) {
  switch (probe_bytes) {
    case 1: return ScanProbes<Lanes, 1>(hay, from, last, p1, p2, matcher, found);
    case 2: return ScanProbes<Lanes, 2>(hay, from, last, p1, p2, matcher, found);
    default: return ScanProbes<Lanes, 4>(hay, from, last, p1, p2, matcher, found);
  }
}

}  // namespace
}  // namespace kit::hexview
