#pragma once
#include <cstdint>
#include <string>

#include "checksum/crc32.hpp"

namespace kit::dup::testing {

// `prefix` with four bytes appended that give it the standard CRC-32 `target`:
// content that collides with another file's checksum. The prefix goes through the
// bytewise reference, so the forged bytes do not rest on the fast paths under test.
inline std::string ForgeCrc(std::string prefix, uint32_t target) {
  const auto& table = CrcTable();
  const uint32_t reg = UpdateCrcBytewise(0xFFFFFFFFu, prefix.data(), static_cast<int64_t>(prefix.size()));
  // Steps the register back over the four appended bytes: the table's entries differ
  // in their top byte, which tells the entry each forward step used.
  uint32_t x = target ^ 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) {
    uint32_t index = 0;
    while ((table[index] >> 24) != (x >> 24)) ++index;
    x = ((x ^ table[index]) << 8) | index;
  }
  x ^= reg;
  for (int i = 0; i < 4; ++i) prefix.push_back(static_cast<char>(x >> (8 * i)));
  return prefix;
}

}  // namespace kit::dup::testing
