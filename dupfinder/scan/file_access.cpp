/*
 * Routes each OpenAt through an injected test function when one is set, otherwise through the
 * system openat.
 */
#include "dupfinder/scan/file_access.hpp"

#include <fcntl.h>

#include <atomic>

namespace kit::dup {
namespace {

std::atomic<OpenAtFunction> injected{nullptr};

}  // namespace

int OpenAt(int dir_fd, const char* path, int flags) {
  // A null pointer means nothing is injected.
  if (const OpenAtFunction f = injected.load(std::memory_order_relaxed)) return f(dir_fd, path, flags);
  return ::openat(dir_fd, path, flags);
}

void SetOpenAtForTesting(OpenAtFunction function) { injected.store(function); }

}  // namespace kit::dup
