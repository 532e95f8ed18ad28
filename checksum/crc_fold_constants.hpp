#pragma once
#include <cstdint>

#include "crc_tables.hpp"

// Constants for carry-less multiply folding, derived here rather than written out.
//
// A 16-byte lane V, loaded little-endian, stands for the polynomial
//   poly(V) = sum of V[k] * x^(127-k),
// so bit 0 of the first byte, the first bit of the stream, has the highest degree.
// With its 64-bit halves lo and hi, poly(V) = poly64(lo) * x^64 + poly64(hi), where
// poly64(A) = sum of A[i] * x^(63-i). A carry-less product of two halves gives
//   poly(clmul(A, B)) = x * poly64(A) * poly64(B),
// one extra factor x from the reflected bit order.
//
// Moving V forward over F more bits of the stream means multiplying it by x^F; we may
// swap it for anything congruent modulo P, the CRC polynomial:
//   poly(V) * x^F = poly64(lo) * x^(F+64) + poly64(hi) * x^F
//                 ≡ poly(clmul(lo, Klo)) + poly(clmul(hi, Khi))
// when x * poly64(K) ≡ x^e for e = F+64 and e = F. A 32-bit register value r, whose
// bit j holds the coefficient of x^(31-j), read as a 64-bit half gives
// poly64(r) = x^32 * r(x). So K = register form of x^(e-33) mod P.
namespace kit::crc_internal {

// x^n mod P in register form.
constexpr uint32_t XPowModP(int n) {
  uint32_t r = 0x80000000u;  // x^0
  for (int i = 0; i < n; ++i) r = (r & 1) ? (r >> 1) ^ kReflectedPoly : r >> 1;
  return r;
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
