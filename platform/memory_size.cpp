/*
 * Multiplies the page count by the page size, both from sysconf; a failed or non-positive answer
 * gives 0.
 */
#include "platform/memory_size.hpp"

#include <unistd.h>

namespace kit {

uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

}  // namespace kit
