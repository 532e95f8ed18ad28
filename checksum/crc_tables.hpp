#pragma once
#include <array>
#include <cstdint>

namespace kit::crc_internal {

// Reflected form of the CRC-32 polynomial: bit j holds the coefficient of x^(31-j),
// the x^32 term is implied.
inline constexpr uint32_t kReflectedPoly = 0xEDB88320u;

// The register times x modulo the polynomial: one bit of zeros fed in.
constexpr uint32_t TimesX(uint32_t a) { return (a & 1) ? (a >> 1) ^ kReflectedPoly : a >> 1; }

// kSlicingTables[k][b]: the register after byte b followed by k zero bytes, fed from
// a zero register. Row 0 is the classic byte-at-a-time table.
using SlicingTables = std::array<std::array<uint32_t, 256>, 16>;

constexpr SlicingTables BuildSlicingTables() {
  SlicingTables t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t c = b;
    for (int step = 0; step < 8; ++step) c = TimesX(c);
    t[0][b] = c;
  }
  for (size_t k = 1; k < t.size(); ++k)
    for (size_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  return t;
}

inline constexpr SlicingTables kSlicingTables = BuildSlicingTables();

}  // namespace kit::crc_internal
