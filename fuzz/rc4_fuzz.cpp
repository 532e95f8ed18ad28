// The RC4 block routine against the byte routine: any key, any data, in pieces of any
// lengths, in place or to another buffer, gives the same bytes and leaves the same state;
// enciphering twice from the same key gives the data back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filecipher/rc4.hpp"
#include "fuzz/check.hpp"

namespace {

bool SameState(const kit::filecipher::CipherState& a, const kit::filecipher::CipherState& b) {
  return a.i == b.i && a.j == b.j && std::memcmp(a.s, b.s, sizeof a.s) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::string key = input.ConsumeRandomLengthString(kit::filecipher::kMaxKeyBytes);
  if (key.empty()) key = "K";
  const bool in_place = input.ConsumeBool();
  const size_t repeat = input.ConsumeIntegralInRange<size_t>(1, 8);  // past one turn of i
  std::vector<size_t> cuts(input.ConsumeIntegralInRange(0, 8));
  for (size_t& cut : cuts) cut = input.ConsumeIntegralInRange<size_t>(0, 300);
  const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
  std::vector<uint8_t> plain;
  for (size_t r = 0; r < repeat; ++r) plain.insert(plain.end(), bytes.begin(), bytes.end());

  kit::filecipher::CipherState by_byte, by_block;
  kit::filecipher::CipherInit(by_byte, key);
  kit::filecipher::CipherInit(by_block, key);
  std::vector<uint8_t> expected(plain.size());
  for (size_t k = 0; k < plain.size(); ++k) expected[k] = kit::filecipher::CipherByte(by_byte, plain[k]);

  std::vector<uint8_t> out = plain;  // in place, or from `plain` into it
  size_t at = 0;
  auto run = [&](size_t n) {
    kit::filecipher::CipherBlock(by_block, in_place ? out.data() + at : plain.data() + at, out.data() + at, n);
    at += n;
  };
  for (size_t cut : cuts) run(std::min(cut, plain.size() - at));
  run(plain.size() - at);
  FUZZ_CHECK(out == expected);
  FUZZ_CHECK(SameState(by_byte, by_block));

  kit::filecipher::CipherInit(by_block, key);
  kit::filecipher::CipherBlock(by_block, out.data(), out.data(), out.size());
  FUZZ_CHECK(out == plain);
  return 0;
}
