// The XXH3-128 stream of the duplicate finders (AVX2 where present) fed in pieces of any
// lengths at any alignment, against the one-shot digest of the plain scalar code.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#define XXH_INLINE_ALL
#define XXH_VECTOR XXH_SCALAR
#include <xxhash.h>

#include "dupfinder/content/xxh3_stream.hpp"
#include "fuzz/check.hpp"
#include "fuzz/placed_bytes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const size_t offset = input.ConsumeIntegralInRange<size_t>(0, 63);
  const size_t repeat = input.ConsumeIntegralInRange<size_t>(1, 64);  // past the 1 KiB stripes and 256-byte buffer
  std::vector<size_t> cuts(input.ConsumeIntegralInRange(0, 8));
  for (size_t& cut : cuts) cut = input.ConsumeIntegralInRange<size_t>(0, 2000);
  const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();

  const PlacedBytes placed(bytes, offset, repeat);
  const uint8_t* const buffer = placed.data();
  const size_t length = placed.size();
  const XXH128_hash_t expected = XXH3_128bits(buffer, length);

  kit::dup::Xxh3Stream stream;
  for (int round = 0; round < 2; ++round) {  // the second round after a Reset
    size_t at = 0;
    for (size_t cut : cuts) {
      const size_t piece = std::min(cut, length - at);
      stream.Update(buffer + at, piece);
      at += piece;
    }
    stream.Update(buffer + at, length - at);
    const kit::dup::ContentDigest digest = stream.Digest();
    FUZZ_CHECK(digest.low == expected.low64 && digest.high == expected.high64);
    stream.Reset();
  }
  return 0;
}
