#include "filecipher/rc4.hpp"

#include <cassert>
#include <cstring>
#include <utility>

namespace kit::filecipher {

void CipherInit(CipherState& state, std::string_view key) {
  assert(!key.empty() && key.size() <= kMaxKeyBytes);
  state.i = 0;
  state.j = 0;
  for (uint32_t x = 0; x < 256; ++x) state.s[x] = x;
  uint8_t t = 0;
  for (size_t x = 0; x < 256; ++x) {
    t = static_cast<uint8_t>(t + state.s[x] + static_cast<uint8_t>(key[x % key.size()]));
    std::swap(state.s[x], state.s[t]);
  }
}

// Eight bytes a round, XORed as one word. The counters run free and are masked only
// where they index the permutation, so each step adds to j without waiting on a mask.
// S[i] of the next step is read before this step's swap stores; when the swap moved it
// (j landed on the next i, one step in 256) a rarely taken branch puts it right, which
// keeps the stores and the compare out of the path from one step to the next.
void CipherBlock(CipherState& state, const uint8_t* in, uint8_t* out, size_t n) {
  size_t k = 0;
  if (n >= 8) {
    uint32_t* const s = state.s;
    size_t i = state.i;
    size_t j = state.j;
    uint32_t si = s[(i + 1) & 255];
    for (; k + 8 <= n; k += 8) {
      uint64_t keystream = 0;
#pragma GCC unroll 8
      for (int b = 0; b < 8; ++b) {
        ++i;
        j += si;
        const size_t jm = j & 255;
        const size_t next = (i + 1) & 255;
        const uint32_t sj = s[jm];
        uint32_t next_si = s[next];
        s[jm] = si;
        s[i & 255] = sj;
        keystream |= static_cast<uint64_t>(static_cast<uint8_t>(s[(si + sj) & 255])) << (8 * b);
        if (__builtin_expect(jm == next, 0)) next_si = si;
        si = next_si;
      }
      uint64_t word;
      std::memcpy(&word, in + k, 8);
      word ^= keystream;
      std::memcpy(out + k, &word, 8);
    }
    state.i = static_cast<uint8_t>(i);
    state.j = static_cast<uint8_t>(j);
  }
  for (; k < n; ++k) out[k] = CipherByte(state, in[k]);
}

}  // namespace kit::filecipher
