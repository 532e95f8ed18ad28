#include "fitcalc/memory_ceiling.hpp"
#include "platform/memory_size.hpp"

namespace kit::fitcalc {

// The machine's memory is the bound here: a 64-bit process's address space is far larger, and
// there is no cgroup; a job object's limit is not looked at.
MemoryLimits CurrentMemoryLimits() {
  MemoryLimits limits;
  limits.physical = PhysicalMemoryBytes();
  return limits;
}

}  // namespace kit::fitcalc
