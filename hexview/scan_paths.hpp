#pragma once
#include <cstddef>
#include <span>
#include <string_view>

#include "hexview/byte_matcher.hpp"
#include "platform/cpu_features.hpp"

// The probe scans behind ByteMatcher::Find, open to tests and benchmarks so each one can
// be run on its own (ByteMatcher::FindOn).
namespace kit::hexview::scan_internal {

struct ScanPath {
  std::string_view name;  // letters, digits and underscores only
  ByteMatcher::ProbeScan scan;
};

// The scans this CPU can run, fastest first; ByteMatcher::Find uses the first. The last
// looks at nothing and leaves every start to Find's byte-by-byte loop.
std::span<const ScanPath> AvailableScanPaths();

size_t ScanProbesNone(int probe_bytes, const unsigned char* hay, size_t from, size_t last, const ByteMatcher::Probe& p1,
                      const ByteMatcher::Probe& p2, const ByteMatcher& matcher, bool* found);

#ifdef KIT_X86_64_KERNELS
// Sixteen starts a step; SSE2 is part of x86-64, so this runs anywhere there.
size_t ScanProbesSse2(int probe_bytes, const unsigned char* hay, size_t from, size_t last, const ByteMatcher::Probe& p1,
                      const ByteMatcher::Probe& p2, const ByteMatcher& matcher, bool* found);
// Thirty-two starts a step; callable only where ThisCpu().avx2.
size_t ScanProbesAvx2(int probe_bytes, const unsigned char* hay, size_t from, size_t last, const ByteMatcher::Probe& p1,
                      const ByteMatcher::Probe& p2, const ByteMatcher& matcher, bool* found);
#endif

}  // namespace kit::hexview::scan_internal
