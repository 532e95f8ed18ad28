// Carry-less multiply folding on x86-64 (see crc_polynomial.hpp for the algebra).
// Each function carries its own target attribute, so the rest of the library stays
// baseline x86-64 and runs on CPUs without these instructions.
#include "checksum/crc_paths.hpp"

#ifdef KIT_X86_64_KERNELS
#include <immintrin.h>

#include "checksum/crc_polynomial.hpp"

#define KIT_PCLMUL __attribute__((target("pclmul")))
#define KIT_VPCLMUL_AVX2 __attribute__((target("pclmul,avx2,vpclmulqdq")))

namespace kit::crc_internal {
namespace {

KIT_PCLMUL inline __m128i Constants128(FoldConstants k) {
  return _mm_set_epi64x(static_cast<int64_t>(k.hi), static_cast<int64_t>(k.lo));
}

// acc moved forward by the distance k stands for, plus the data that lands there.
KIT_PCLMUL inline __m128i Fold(__m128i acc, __m128i k, __m128i data) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x00), _mm_clmulepi64_si128(acc, k, 0x11)), data);
}

KIT_PCLMUL inline __m128i Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The last lane is the message polynomial of its 16 bytes, so the table loop reduces
// it to the register; then the tail of fewer than 16 bytes.
KIT_PCLMUL uint32_t FinishLane(__m128i acc, const unsigned char* tail, size_t n) {
  alignas(16) unsigned char lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), acc);
  return UpdateCrcSlicing16(UpdateCrcSlicing16(0, lane, 16), tail, n);
}

// Folds the remaining whole lanes into acc, then finishes.
KIT_PCLMUL uint32_t FoldLanesAndFinish(__m128i acc, const unsigned char* p, size_t n) {
  const __m128i k128 = Constants128(kFold128);
  for (; n >= 16; n -= 16, p += 16) acc = Fold(acc, k128, Load(p));
  return FinishLane(acc, p, n);
}

KIT_VPCLMUL_AVX2 inline __m256i Constants256(FoldConstants k) {
  return _mm256_set_epi64x(static_cast<int64_t>(k.hi), static_cast<int64_t>(k.lo), static_cast<int64_t>(k.hi),
                           static_cast<int64_t>(k.lo));
}

KIT_VPCLMUL_AVX2 inline __m256i Fold(__m256i acc, __m256i k, __m256i data) {
  return _mm256_xor_si256(
      _mm256_xor_si256(_mm256_clmulepi64_epi128(acc, k, 0x00), _mm256_clmulepi64_epi128(acc, k, 0x11)), data);
}

KIT_VPCLMUL_AVX2 inline __m256i Load256(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace

// Four lanes in flight hide the multiplier's latency.
KIT_PCLMUL uint32_t UpdateCrcPclmul(uint32_t crc, const unsigned char* p, size_t n) {
  if (n < 64) return UpdateCrcSlicing16(crc, p, n);
  // The register enters as the first 32 bits of the stream.
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
  p += 64;
  n -= 64;
  const __m128i k512 = Constants128(kFold512);
  for (; n >= 64; n -= 64, p += 64) {
    x0 = Fold(x0, k512, Load(p));
    x1 = Fold(x1, k512, Load(p + 16));
    x2 = Fold(x2, k512, Load(p + 32));
    x3 = Fold(x3, k512, Load(p + 48));
  }
  const __m128i k128 = Constants128(kFold128);
  x1 = Fold(x0, k128, x1);
  x2 = Fold(x1, k128, x2);
  x3 = Fold(x2, k128, x3);
  return FoldLanesAndFinish(x3, p, n);
}

// The same with 32-byte vectors: each holds two lanes, folded side by side.
KIT_VPCLMUL_AVX2 uint32_t UpdateCrcVpclmulAvx2(uint32_t crc, const unsigned char* p, size_t n) {
  if (n < 256) return UpdateCrcPclmul(crc, p, n);
  __m256i y0 = _mm256_xor_si256(Load256(p), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(crc)));
  __m256i y1 = Load256(p + 32), y2 = Load256(p + 64), y3 = Load256(p + 96);
  p += 128;
  n -= 128;
  const __m256i k1024 = Constants256(kFold1024);
  for (; n >= 128; n -= 128, p += 128) {
    y0 = Fold(y0, k1024, Load256(p));
    y1 = Fold(y1, k1024, Load256(p + 32));
    y2 = Fold(y2, k1024, Load256(p + 64));
    y3 = Fold(y3, k1024, Load256(p + 96));
  }
  const __m256i k256 = Constants256(kFold256);
  y1 = Fold(y0, k256, y1);
  y2 = Fold(y1, k256, y2);
  y3 = Fold(y2, k256, y3);
  for (; n >= 32; n -= 32, p += 32) y3 = Fold(y3, k256, Load256(p));
  const __m128i x = Fold(_mm256_castsi256_si128(y3), Constants128(kFold128), _mm256_extracti128_si256(y3, 1));
  return FoldLanesAndFinish(x, p, n);
}

}  // namespace kit::crc_internal

#endif  // KIT_X86_64_KERNELS
