#include "dupfinder/content/xxh3_stream.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "dupfinder/content/xxh3_update_avx2.hpp"
#include "platform/cpu_features.hpp"

namespace kit::dup {

struct Xxh3Stream::State {
  XXH3_state_t xxh;
};

Xxh3Stream::Xxh3Stream() : state_(std::make_unique<State>()) { Reset(); }
Xxh3Stream::~Xxh3Stream() = default;

void Xxh3Stream::Reset() { XXH3_128bits_reset(&state_->xxh); }

void Xxh3Stream::Update(const void* data, size_t length) {
  if (CpuHasAvx2()) {
    Xxh3UpdateAvx2(&state_->xxh, data, length);
  } else {
    XXH3_128bits_update(&state_->xxh, data, length);
  }
}

ContentDigest Xxh3Stream::Digest() const {
  const XXH128_hash_t hash = XXH3_128bits_digest(&state_->xxh);
  return {hash.low64, hash.high64};
}

}  // namespace kit::dup
