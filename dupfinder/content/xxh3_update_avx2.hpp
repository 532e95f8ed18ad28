#pragma once
#include <cstddef>

namespace kit::dup {

// XXH3_128bits_update built for AVX2, on the state of the other translation
// units (the state's layout does not depend on the vector unit). Call it only
// where the processor has AVX2.
void Xxh3UpdateAvx2(void* xxh3_state, const void* data, size_t length);

}  // namespace kit::dup
