#pragma once
#include <cstdint>

namespace kit {

// The machine's physical memory in bytes; 0 when it cannot be told.
uint64_t PhysicalMemoryBytes();

}  // namespace kit
