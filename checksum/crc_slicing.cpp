/*
 * Updates the raw CRC-32 register sixteen bytes per step through the precomputed slicing tables,
 * then feeds any tail of fewer than 16 bytes one table lookup at a time; for any input it must
 * give the same register as the byte-wise loop.
 */
#include "checksum/crc_paths.hpp"
#include "checksum/crc_tables.hpp"

namespace kit::crc_internal {
namespace {

// Little-endian load on any host; compilers turn it into one move where they can.
inline uint32_t Load32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

uint32_t UpdateCrcSlicing16(uint32_t crc, const unsigned char* p, size_t n) {
  const auto& t = kSlicingTables;
  for (; n >= 16; n -= 16, p += 16) {
    // Only the first word takes the register; its bytes have the most bytes after them in the step
    // (15 down to 12), so they use the highest tables.
    const uint32_t a = crc ^ Load32(p), b = Load32(p + 4), c = Load32(p + 8), d = Load32(p + 12);
    crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^  //
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^    //
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^      //
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
  }
  // The tail uses row 0 alone, the classic byte table.
  for (; n > 0; --n, ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
  return crc;
}

}  // namespace kit::crc_internal
