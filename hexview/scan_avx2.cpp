// Built with AVX2 enabled; called only where the processor has it.
#include <immintrin.h>

#include "hexview/scan_kernel.hpp"

namespace kit::hexview {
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

size_t ScanProbesAvx2(int probe_bytes, const unsigned char* hay, size_t from, size_t last, const ByteMatcher::Probe& p1,
                      const ByteMatcher::Probe& p2, const ByteMatcher& matcher, bool* found) {
  return ScanProbesFor<Avx2Lanes>(probe_bytes, hay, from, last, p1, p2, matcher, found);
}

}  // namespace kit::hexview
