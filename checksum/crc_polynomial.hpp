#pragma once
#include <cstdint>

#include "checksum/crc_tables.hpp"

// Arithmetic modulo P, the CRC-32 polynomial, in register form (bit j holds the
// coefficient of x^(31-j)): the folding constants are derived here rather than
// written out, and runs of zero bytes are fed without touching them.
//
// Folding. A 16-byte lane V, loaded little-endian, stands for the polynomial
//   poly(V) = sum of V[k] * x^(127-k),
// so bit 0 of the first byte, the first bit of the stream, has the highest degree.
// With its 64-bit halves lo and hi, poly(V) = poly64(lo) * x^64 + poly64(hi), where
// poly64(A) = sum of A[i] * x^(63-i). A carry-less product of two halves gives
//   poly(clmul(A, B)) = x * poly64(A) * poly64(B),
// one extra factor x from the reflected bit order.
//
// Moving V forward over F more bits of the stream means multiplying it by x^F; we may
// swap it for anything congruent modulo P:
//   poly(V) * x^F = poly64(lo) * x^(F+64) + poly64(hi) * x^F
//                 ≡ poly(clmul(lo, Klo)) + poly(clmul(hi, Khi))
// when x * poly64(K) ≡ x^e for e = F+64 and e = F. A 32-bit register value r, whose
// bit j holds the coefficient of x^(31-j), read as a 64-bit half gives
// poly64(r) = x^32 * r(x). So K = register form of x^(e-33) mod P.
namespace kit::crc_internal {

// x^n mod P.
constexpr uint32_t XPowModP(int n) {
  uint32_t r = 0x80000000u;  // x^0
  for (int i = 0; i < n; ++i) r = TimesX(r);
  return r;
}

constexpr uint32_t MulModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = 0x80000000u; bit != 0; bit >>= 1, b = TimesX(b))  // a's terms x^0, x^1, ...
    if (a & bit) product ^= b;
  return product;
}

// The register after `count` zero bytes: crc * x^(8*count) mod P, by repeated squaring.
constexpr uint32_t UpdateCrcOverZeros(uint32_t crc, uint64_t count) {
  for (uint32_t power = XPowModP(8); count != 0; count >>= 1, power = MulModP(power, power))
    if (count & 1) crc = MulModP(crc, power);
  return crc;
}

struct FoldConstants {
  uint64_t lo;  // multiplies the lane's low half (earlier bytes)
  uint64_t hi;  // multiplies the lane's high half
};

// Moves a 16-byte lane forward by `bits` bits of the stream.
constexpr FoldConstants FoldBy(int bits) { return {XPowModP(bits + 64 - 33), XPowModP(bits - 33)}; }

inline constexpr FoldConstants kFold128 = FoldBy(128);    // one lane
inline constexpr FoldConstants kFold256 = FoldBy(256);    // one 32-byte vector
inline constexpr FoldConstants kFold512 = FoldBy(512);    // four lanes
inline constexpr FoldConstants kFold1024 = FoldBy(1024);  // four 32-byte vectors

}  // namespace kit::crc_internal
