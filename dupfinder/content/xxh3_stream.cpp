/*
 * Computes 128-bit XXH3 digests incrementally, with every Update sent through the fastest update
 * path this CPU can run. AvailableXxh3Paths builds its list once, with AVX2 first where present
 * and baseline always last. The constructor resets the private state, so Update may follow at
 * once.
 */
#include "dupfinder/content/xxh3_stream.hpp"

#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "dupfinder/content/xxh3_paths.hpp"

namespace kit::dup {
namespace xxh3_internal {

void Xxh3UpdateBaseline(void* xxh3_state, const void* data, size_t length) {
  XXH3_128bits_update(static_cast<XXH3_state_t*>(xxh3_state), data, length);
}

std::span<const Xxh3Path> AvailableXxh3Paths() {
  // The list is built on the first call only; C++ makes this static's initialization thread-safe.
  static const std::vector<Xxh3Path> paths = [] {
    std::vector<Xxh3Path> found;
#ifdef KIT_X86_64_KERNELS
    if (ThisCpu().avx2) found.push_back({"avx2", Xxh3UpdateAvx2});
#endif
    found.push_back({"baseline", Xxh3UpdateBaseline});
    return found;
  }();
  return paths;
}

}  // namespace xxh3_internal

struct Xxh3Stream::State {
  XXH3_state_t xxh;
};

Xxh3Stream::Xxh3Stream() : state_(std::make_unique<State>()) { Reset(); }
Xxh3Stream::~Xxh3Stream() = default;

void Xxh3Stream::Reset() { XXH3_128bits_reset(&state_->xxh); }

void Xxh3Stream::Update(const void* data, size_t length) {
  // Picked on the first Update and kept for the process; the list is never empty, since baseline
  // is always pushed.
  static const xxh3_internal::Xxh3Updater best = xxh3_internal::AvailableXxh3Paths().front().update;
  best(&state_->xxh, data, length);
}

ContentDigest Xxh3Stream::Digest() const {
  const XXH128_hash_t hash = XXH3_128bits_digest(&state_->xxh);
  // The digest takes the low half first, then the high half.
  return {hash.low64, hash.high64};
}

}  // namespace kit::dup
