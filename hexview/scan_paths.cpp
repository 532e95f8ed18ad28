/*
 * Lists the probe scans this build and processor can run, and defines the SSE2 scan and the scan
 * that looks at nothing. The SSE2 scan instantiates the shared kernel with 16-byte lanes, as the
 * AVX2 scan does with 32. The list is built on the first call and kept, ordered so that its first
 * entry is the widest scan available.
 */
#include "hexview/scan_paths.hpp"

#include <vector>

#ifdef KIT_X86_64_KERNELS
#include <immintrin.h>

#include "hexview/scan_kernel.hpp"
#endif

namespace kit::hexview::scan_internal {
namespace {

#ifdef KIT_X86_64_KERNELS
// Gives the kernel its operations on 16-byte vectors. Mask sets bit i of the low 16 bits where
// byte i compared equal.
struct Sse2Lanes {
  using Vec = __m128i;
  static constexpr size_t kWidth = 16;
  static Vec Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vec Splat(unsigned char b) { return _mm_set1_epi8(static_cast<char>(b)); }
  static Vec Equal(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
  static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static uint32_t Mask(Vec a) { return static_cast<uint32_t>(_mm_movemask_epi8(a)); }
};
#endif

}  // namespace

std::span<const ScanPath> AvailableScanPaths() {
  // A function-local static is initialized once and thread-safely, so the processor is checked
  // once and the returned span stays valid for the whole program.
  static const std::vector<ScanPath> paths = [] {
    std::vector<ScanPath> found;
#ifdef KIT_X86_64_KERNELS
    // Listed only when the processor reports AVX2, since its code can run nowhere else.
    if (ThisCpu().avx2) found.push_back({"avx2", ScanProbesAvx2});
    found.push_back({"sse2", ScanProbesSse2});
#endif
    // The fallback is present in every build and always comes last.
    found.push_back({"none", ScanProbesNone});
    return found;
  }();
  return paths;
}

size_t ScanProbesNone(int, const unsigned char*, size_t from, size_t, const ByteMatcher::Probe&,
                      const ByteMatcher::Probe&, const ByteMatcher&, bool*) {
  // Returning from unchanged, with found left as it was, says that no start was examined, so Find
  // checks them all byte by byte.
  return from;
}

#ifdef KIT_X86_64_KERNELS
size_t ScanProbesSse2(int probe_bytes, const unsigned char* hay, size_t from, size_t last, const ByteMatcher::Probe& p1,
                      const ByteMatcher::Probe& p2, const ByteMatcher& matcher, bool* found) {
  // Probe widths 1 and 2 get their own instantiation; any other width uses the 4-byte one.
  return ScanProbesFor<Sse2Lanes>(probe_bytes, hay, from, last, p1, p2, matcher, found);
}
#endif

}  // namespace kit::hexview::scan_internal
