// The probe scan with 32-byte vectors, for processors that have AVX2.
#include "hexview/scan_paths.hpp"

#ifdef KIT_X86_64_KERNELS
// What the scan includes, included first and so built for baseline x86-64: between
// the push and the pop below only the scan's own templates are compiled, and they
// are local to this file, so no inline function that other files share is built with AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "hexview/byte_matcher.hpp"

#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#include "hexview/scan_kernel.hpp"

namespace kit::hexview::scan_internal {
namespace {

struct Avx2Lanes {
  using Vec = __m256i;
  static constexpr size_t kWidth = 32;
  static Vec Load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static Vec Splat(unsigned char b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  static Vec Equal(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static uint32_t Mask(Vec a) { return static_cast<uint32_t>(_mm256_movemask_epi8(a)); }
};

}  // namespace

__attribute__((target("avx2"))) size_t ScanProbesAvx2(int probe_bytes, const unsigned char* hay, size_t from,
                                                      size_t last, const ByteMatcher::Probe& p1,
                                                      const ByteMatcher::Probe& p2, const ByteMatcher& matcher,
                                                      bool* found) {
  return ScanProbesFor<Avx2Lanes>(probe_bytes, hay, from, last, p1, p2, matcher, found);
}

}  // namespace kit::hexview::scan_internal
#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // KIT_X86_64_KERNELS
