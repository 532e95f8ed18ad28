#include "dupfinder/content/content_reader.hpp"

#include <algorithm>
#include <new>

#include "checksum/crc32.hpp"
#include "dupfinder/content/content_file.hpp"
#include "dupfinder/content/xxh3_stream.hpp"

namespace kit::dup {

namespace {
constexpr size_t kBlock = 1 << 20;
constexpr size_t kSlice = 64 << 10;
constexpr std::align_val_t kPage{4096};
}  // namespace

struct ContentReader::State {
  // Page-aligned: the kernel's copy out of the page cache runs at a fraction of
  // its speed on some processors when the target is only 16-byte aligned, as
  // a plain heap block is.
  struct Free {
    void operator()(unsigned char* p) const { ::operator delete[](p, kPage); }
  };
  std::unique_ptr<unsigned char[], Free> buffer{static_cast<unsigned char*>(::operator new[](kBlock, kPage))};
  Xxh3Stream xxh;
};

ContentReader::ContentReader() : state_(std::make_unique<State>()) {}
ContentReader::~ContentReader() = default;

RowChecksum ContentReader::Read(int dir_fd, const char* name, JobProgress* progress) {
  ContentFile file(dir_fd, name, kBlock);
  state_->xxh.Reset();
  uint32_t crc = 0xFFFFFFFFu;
  unsigned char* const buffer = state_->buffer.get();
  while (const size_t got = file.Read(buffer, kBlock)) {
    // Both sums take the block a slice at a time, so the second finds the
    // bytes still in the core's cache.
    for (size_t at = 0; at < got; at += kSlice) {
      const size_t length = std::min(kSlice, got - at);
      crc = UpdateCrc(crc, buffer + at, static_cast<int64_t>(length));
      state_->xxh.Update(buffer + at, length);
    }
    if (progress) progress->done.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
  }
  return {crc ^ 0xFFFFFFFFu, state_->xxh.Digest()};
}

}  // namespace kit::dup
