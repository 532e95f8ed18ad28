/*
 * Exposes row 0 of the slicing tables as the byte table, the byte-at-a-time reference update, and
 * fixed-width hexadecimal text of a register.
 */
#include "checksum/crc32.hpp"
#include "checksum/crc_tables.hpp"

namespace kit {

using crc_internal::kSlicingTables;

const std::array<uint32_t, 256>& CrcTable() { return kSlicingTables[0]; }

uint32_t UpdateCrcBytewise(uint32_t crc, const void* data, int64_t length) {
  if (data == nullptr || length <= 0) return crc;
  const auto& table = kSlicingTables[0];
  const auto* p = static_cast<const unsigned char*>(data);
  for (int64_t i = 0; i < length; ++i) crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFF];
  return crc;
}

std::string CrcText(uint32_t crc) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  // Fills from the last digit, four bits per step, so eight steps use all 32 bits: 0xABC gives
  // 00000ABC.
  for (int i = 7; i >= 0; --i, crc >>= 4) text[i] = kDigits[crc & 0xF];
  return text;
}

}  // namespace kit
