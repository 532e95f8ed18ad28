#include "crc32.hpp"

namespace kit {
namespace {

constexpr std::array<uint32_t, 256> BuildTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int step = 0; step < 8; ++step) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = BuildTable();

}  // namespace

const std::array<uint32_t, 256>& CrcTable() { return kTable; }

uint32_t UpdateCrcBytewise(uint32_t crc, const void* data, int64_t length) {
  if (data == nullptr || length <= 0) return crc;
  const auto* p = static_cast<const unsigned char*>(data);
  for (int64_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF];
  return crc;
}

std::string CrcText(uint32_t crc) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, crc >>= 4) text[i] = kDigits[crc & 0xF];
  return text;
}

}  // namespace kit
