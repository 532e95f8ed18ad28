#include "dupfinder/content/xxh3_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

// The reference: the plain scalar code, in one call.
#define XXH_INLINE_ALL
#define XXH_VECTOR XXH_SCALAR
#include <xxhash.h>

namespace kit::dup {
namespace xxh3_internal {

// Test names and messages show the path by name.
void PrintTo(const Xxh3Path& path, std::ostream* os) { *os << path.name; }

}  // namespace xxh3_internal
namespace {

class Xxh3PathTest : public testing::TestWithParam<xxh3_internal::Xxh3Path> {};

// Random bytes of lengths around the 256-byte buffer and the 1 KiB blocks and far past
// them, at every alignment of a 64-byte line, fed in random pieces: each path must give the
// one-shot scalar digest.
TEST_P(Xxh3PathTest, StreamedInPiecesMatchesTheScalarDigest) {
  const xxh3_internal::Xxh3Updater update = GetParam().update;
  std::mt19937_64 rng(32);
  std::vector<unsigned char> data(70000 + 64);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  std::vector<size_t> lengths = {0, 1, 63, 64, 65, 240, 255, 256, 257, 1023, 1024, 1025, 4096, 65536, 70000};
  for (int i = 0; i < 200; ++i) lengths.push_back(rng() % 20000);
  for (const size_t n : lengths) {
    const size_t offset = rng() % 64;
    const unsigned char* p = data.data() + offset;
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    for (size_t at = 0; at < n;) {
      const size_t piece = std::min<size_t>(n - at, rng() % 3000);
      update(&state, p + at, piece);
      at += piece;
    }
    const XXH128_hash_t streamed = XXH3_128bits_digest(&state);
    const XXH128_hash_t expected = XXH3_128bits(p, n);
    ASSERT_TRUE(XXH128_isEqual(streamed, expected)) << "length " << n << " offset " << offset;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, Xxh3PathTest, testing::ValuesIn(xxh3_internal::AvailableXxh3Paths()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Xxh3Paths, TheStreamTakesAvx2WhereTheProcessorHasIt) {
  const auto paths = xxh3_internal::AvailableXxh3Paths();
  EXPECT_EQ(paths.front().name, ThisCpu().avx2 ? "avx2" : "baseline");
  EXPECT_EQ(paths.back().name, "baseline");
}

}  // namespace
}  // namespace kit::dup
