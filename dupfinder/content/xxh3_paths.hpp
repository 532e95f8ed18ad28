#pragma once
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/cpu_features.hpp"

// The implementations behind Xxh3Stream::Update, open to tests and benchmarks so each one
// can be run on its own. Each is XXH3_128bits_update on an XXH3_state_t, whose layout is
// the same whatever vector unit the update uses.
namespace kit::dup::xxh3_internal {

using Xxh3Updater = void (*)(void* xxh3_state, const void* data, size_t length);

struct Xxh3Path {
  std::string_view name;  // letters, digits and underscores only
  Xxh3Updater update;
};

// The paths this CPU can run, fastest first; Xxh3Stream uses the first.
std::span<const Xxh3Path> AvailableXxh3Paths();

// The build's own vector unit (SSE2 on x86-64): runs anywhere.
void Xxh3UpdateBaseline(void* xxh3_state, const void* data, size_t length);

#ifdef KIT_X86_64_KERNELS
// Callable only where ThisCpu().avx2.
void Xxh3UpdateAvx2(void* xxh3_state, const void* data, size_t length);
#endif

}  // namespace kit::dup::xxh3_internal
