#pragma once
#include <cstddef>

namespace kit::fitcalc {

// Whether allocations can be made to fail here: not under AddressSanitizer, whose allocator
// stands where ours would.
bool CanFailAllocations();
// Makes every allocation of the process (malloc, calloc, realloc, and so operator new) of at least
// `bytes` fail, as when memory runs out, until StopFailing.
void FailAllocationsFrom(size_t bytes);
void StopFailing();

}  // namespace kit::fitcalc
