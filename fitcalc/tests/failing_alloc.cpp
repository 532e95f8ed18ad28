/*
 * Replaces malloc, calloc and realloc so that a test can make any allocation at or above a byte
 * threshold fail with ENOMEM, as when memory runs out. The threshold is one atomic shared by all
 * threads, and its default SIZE_MAX lets every allocation through.
 */
#include "fitcalc/tests/failing_alloc.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>

// glibc's own allocator behind these replacements; free stays glibc's.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);

namespace {

std::atomic<size_t> fail_from{SIZE_MAX};

// Unused where another allocator is taken (the sanitized build).
[[maybe_unused]] bool Fails(size_t bytes) {
  // Relaxed ordering is enough: only the threshold value itself is read.
  if (bytes < fail_from.load(std::memory_order_relaxed)) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

namespace kit::fitcalc {

void FailAllocationsFrom(size_t bytes) { fail_from = bytes; }
void StopFailing() { fail_from = SIZE_MAX; }

#ifdef KIT_ALLOCATOR_TAKEN
// With another allocator taken, the replacements below are not built, so nothing can be made to
// fail.
bool CanFailAllocations() { return false; }
#else
bool CanFailAllocations() { return true; }
#endif

}  // namespace kit::fitcalc

#ifndef KIT_ALLOCATOR_TAKEN

extern "C" void* malloc(size_t size) { return Fails(size) ? nullptr : __libc_malloc(size); }
extern "C" void* calloc(size_t count, size_t size) {
  // A count of zero goes straight to glibc whatever the threshold.
  return count != 0 && Fails(count * size) ? nullptr : __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size) { return Fails(size) ? nullptr : __libc_realloc(block, size); }
#endif
