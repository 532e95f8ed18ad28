#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kit::filecipher {

// RC4 as published (also known as ARCFOUR), no keystream bytes discarded.
// The permutation is held in 32-bit words: the same values, cheaper to index and swap.
struct CipherState {
  uint32_t s[256];
  uint8_t i = 0;
  uint8_t j = 0;
};

inline constexpr size_t kMaxKeyBytes = 255;

// The key schedule: `state` afterwards gives the keystream from its first byte.
// `key` holds 1 to kMaxKeyBytes bytes.
void CipherInit(CipherState& state, std::string_view key);

// `b` XOR the next keystream byte.
inline uint8_t CipherByte(CipherState& state, uint8_t b) {
  state.i = static_cast<uint8_t>(state.i + 1);
  const uint32_t si = state.s[state.i];
  state.j = static_cast<uint8_t>(state.j + si);
  const uint32_t sj = state.s[state.j];
  state.s[state.i] = sj;
  state.s[state.j] = si;
  return b ^ static_cast<uint8_t>(state.s[(si + sj) & 255]);
}

// CipherByte over `n` bytes from `in` to `out`, which may be the same buffer.
void CipherBlock(CipherState& state, const uint8_t* in, uint8_t* out, size_t n);

}  // namespace kit::filecipher
