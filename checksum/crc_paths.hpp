#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/cpu_features.hpp"

// The implementations behind UpdateCrc, open to tests and benchmarks so each one can
// be run on its own. Every one is the raw register update, like UpdateCrc.
namespace kit::crc_internal {

using CrcUpdater = uint32_t (*)(uint32_t crc, const unsigned char* data, size_t length);

struct CrcPath {
  std::string_view name;  // letters, digits and underscores only
  CrcUpdater update;
};

// The paths this CPU can run, fastest first; UpdateCrc uses the first.
std::span<const CrcPath> AvailableCrcPaths();

// Sixteen bytes per step through kSlicingTables: runs anywhere.
uint32_t UpdateCrcSlicing16(uint32_t crc, const unsigned char* data, size_t length);

#ifdef KIT_X86_64_KERNELS
// Carry-less multiply folding; callable only where ThisCpu() has what the name says.
uint32_t UpdateCrcPclmul(uint32_t crc, const unsigned char* data, size_t length);
uint32_t UpdateCrcVpclmulAvx2(uint32_t crc, const unsigned char* data, size_t length);
#endif

}  // namespace kit::crc_internal
