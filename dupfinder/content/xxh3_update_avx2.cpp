// XXH3's update with its AVX2 accumulator, for processors that have AVX2.
#include "dupfinder/content/xxh3_paths.hpp"

#ifdef KIT_X86_64_KERNELS
// What xxhash.h includes, included first and so built for baseline x86-64: between
// the push and the pop below only xxhash's own functions are compiled, and with
// XXH_INLINE_ALL they are static to this file, so no inline function that other files
// share is ever built here with AVX2.
#include <immintrin.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define XXH_INLINE_ALL
#define XXH_VECTOR XXH_AVX2
#include <xxhash.h>
#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace kit::dup::xxh3_internal {

__attribute__((target("avx2"))) void Xxh3UpdateAvx2(void* xxh3_state, const void* data, size_t length) {
  XXH3_128bits_update(static_cast<XXH3_state_t*>(xxh3_state), data, length);
}

}  // namespace kit::dup::xxh3_internal

#endif  // KIT_X86_64_KERNELS
