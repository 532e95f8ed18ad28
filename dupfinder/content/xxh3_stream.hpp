#pragma once
#include <cstddef>
#include <memory>

#include "dupfinder/rows/row_store.hpp"

namespace kit::dup {

// Streaming XXH3-128 on the widest vector unit the processor has (AVX2 where
// present); the digest is the same on every path.
class Xxh3Stream {
 public:
  Xxh3Stream();
  ~Xxh3Stream();
  Xxh3Stream(const Xxh3Stream&) = delete;
  Xxh3Stream& operator=(const Xxh3Stream&) = delete;

  void Reset();
  void Update(const void* data, size_t length);
  ContentDigest Digest() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kit::dup
