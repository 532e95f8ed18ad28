#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace kit {

// The reflected CRC-32 table of polynomial 0xEDB88320.
const std::array<uint32_t, 256>& CrcTable();

// Feeds `length` bytes into the register and returns it; no inversion before or
// after. A null pointer or a length of 0 returns the register unchanged.
uint32_t UpdateCrc(uint32_t crc, const void* data, int64_t length);

// The same, one table lookup per byte: the reference the fast paths are held to.
uint32_t UpdateCrcBytewise(uint32_t crc, const void* data, int64_t length);

// The standard CRC-32 of a file's contents; throws IoError when the file cannot be
// opened or read.
uint32_t FileCrc(const std::string& path);

// Exactly 8 uppercase hexadecimal digits, zero-padded.
std::string CrcText(uint32_t crc);

}  // namespace kit
