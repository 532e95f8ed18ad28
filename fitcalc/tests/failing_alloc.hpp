#pragma once
#include <cstddef>

// Makes every allocation of the process (malloc, calloc, realloc, and so operator new) of at least
// `bytes` fail, as when memory runs out, until StopFailing.
void FailAllocationsFrom(size_t bytes);
void StopFailing();
