/*
 * Checks the cipher routines against published keystream vectors, and checks that enciphering in
 * blocks of mixed sizes gives the same bytes as enciphering byte by byte. Each test keys a fresh
 * CipherState with CipherInit before it draws any bytes, because every output depends on all the
 * bytes drawn before it.
 */
#include "filecipher/rc4.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kit::filecipher {
namespace {

// Turns each pair of hex digits into one byte, so "0102" gives the bytes 1 and 2. A last digit
// without a partner is dropped.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t at = 0; at + 1 < hex.size(); at += 2)
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
  return bytes;
}

// Enciphers n zero bytes from a freshly keyed state, so the result holds what CipherByte returns
// for zero input at positions 0 to n-1.
std::vector<uint8_t> Keystream(std::string_view key, size_t n) {
  CipherState state;
  CipherInit(state, key);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = CipherByte(state, 0);
  return out;
}

struct Vector {
  const char* key;
  size_t offset;
  const char* keystream;
};

// Published test vectors for the stream cipher (RFC 6229).
TEST(Rc4, PublishedVectors) {
  const Vector vectors[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
      {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
      {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
      {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
      {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 0, "dd5bcb0018e922d494759d7c395d02d3"},
  };
  for (const Vector& v : vectors) {
    // Draws the stream from position 0 up to offset + 16 and compares only its last 16 bytes,
    // since each expected string has 32 hex digits. For offset 4096 that is 4112 bytes, compared
    // from byte 4096 on.
    const std::vector<uint8_t> stream = Keystream(FromHex(v.key), v.offset + 16);
    const std::string expected = FromHex(v.keystream);
    EXPECT_EQ(std::string(stream.begin() + v.offset, stream.end()), expected) << v.key << " at " << v.offset;
  }
}

// The block routine continues the same keystream wherever a block starts and ends.
TEST(Rc4, BlocksOfAnySizeMatchBytewise) {
  const std::string key = "ZQX";
  std::vector<uint8_t> data(20000);
  for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(k * 31 + 7);

  CipherState bytewise;
  CipherInit(bytewise, key);
  std::vector<uint8_t> expected(data.size());
  for (size_t k = 0; k < data.size(); ++k) expected[k] = CipherByte(bytewise, data[k]);

  CipherState blockwise;
  CipherInit(blockwise, key);
  std::vector<uint8_t> actual = data;
  const size_t sizes[] = {1, 3, 7, 8, 9, 16, 255, 256, 257, 1000, 4093};
  size_t at = 0;
  // The sizes repeat in order and add up to 5905. So 20000 bytes take three full rounds, then ten
  // more blocks reach 19527, and the last block is cut to the 473 bytes left. The blocks are
  // enciphered in place.
  for (size_t round = 0; at < actual.size(); ++round) {
    const size_t n = std::min(sizes[round % std::size(sizes)], actual.size() - at);
    CipherBlock(blockwise, actual.data() + at, actual.data() + at, n);
    at += n;
  }
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace kit::filecipher
