// Built with -mavx2 (see CMakeLists.txt); reached only on processors with AVX2.
#include "dupfinder/content/xxh3_update_avx2.hpp"

#define XXH_INLINE_ALL
#define XXH_VECTOR XXH_AVX2
#include <xxhash.h>

namespace kit::dup {

void Xxh3UpdateAvx2(void* xxh3_state, const void* data, size_t length) {
  XXH3_128bits_update(static_cast<XXH3_state_t*>(xxh3_state), data, length);
}

}  // namespace kit::dup
