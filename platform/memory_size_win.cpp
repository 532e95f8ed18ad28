/*
 * Asks Windows for total physical memory. dwLength must be set before the call, and a failed call
 * gives 0.
 */
#include <windows.h>

#include "platform/memory_size.hpp"

namespace kit {

uint64_t PhysicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

}  // namespace kit
