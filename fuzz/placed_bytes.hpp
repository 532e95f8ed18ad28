#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// `bytes` repeated `repeat` times, starting `offset` bytes past a 64-byte boundary, in a
// buffer that ends where they end, so that a read past the end is caught.
class PlacedBytes {
 public:
  PlacedBytes(const std::vector<uint8_t>& bytes, size_t offset, size_t repeat)
      : length_(bytes.size() * repeat),
        block_(static_cast<uint8_t*>(std::aligned_alloc(64, (offset + length_ + 63) / 64 * 64 + 64))) {
    for (size_t r = 0; r < repeat && !bytes.empty(); ++r) {
      std::memcpy(block_ + offset + r * bytes.size(), bytes.data(), bytes.size());
    }
    data_ = block_ + offset;
  }
  ~PlacedBytes() { std::free(block_); }
  PlacedBytes(const PlacedBytes&) = delete;
  PlacedBytes& operator=(const PlacedBytes&) = delete;

  const uint8_t* data() const { return data_; }
  size_t size() const { return length_; }

 private:
  size_t length_;
  uint8_t* block_;
  uint8_t* data_;
};
