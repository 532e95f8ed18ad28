#include "dupfinder/content_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "checksum/crc32.hpp"
#include "dupfinder/file_access.hpp"
#include "dupfinder/xxh3_stream.hpp"
#include "platform/io_error.hpp"
#include "platform/unique_fd.hpp"

namespace kit::dup {

namespace {
constexpr size_t kBlock = 1 << 20;
constexpr size_t kSlice = 64 << 10;

unsigned char* AlignedBlock() {
  void* block = std::aligned_alloc(4096, kBlock);
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<unsigned char*>(block);
}
}  // namespace

struct ContentReader::State {
  // Page-aligned: the kernel's copy out of the page cache runs at a fraction of
  // its speed on some processors when the target is only 16-byte aligned, as
  // a plain heap block is.
  struct Free {
    void operator()(unsigned char* p) const { std::free(p); }
  };
  std::unique_ptr<unsigned char[], Free> buffer{AlignedBlock()};
  Xxh3Stream xxh;
};

ContentReader::ContentReader() : state_(std::make_unique<State>()) {}
ContentReader::~ContentReader() = default;

RowChecksum ContentReader::Read(int dir_fd, const char* name, Progress* progress) {
  // Non-blocking, so a FIFO that took a file's place cannot hang the pass.
  const UniqueFd owner(OpenAt(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!owner) throw IoErrorFromErrno(errno);
  const int fd = owner.get();
  // The scan saw a file; a device that took its place since (a link retargeted
  // to /dev/zero, say) would be read forever.
  struct stat st;
  if (::fstat(fd, &st) != 0) throw IoErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) throw IoErrorFromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  state_->xxh.Reset();
  uint32_t crc = 0xFFFFFFFFu;
  for (bool first = true;; first = false) {
    const ssize_t got = ::read(fd, state_->buffer.get(), kBlock);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw IoErrorFromErrno(errno);
    }
    // Read-ahead advice pays only for files longer than one block.
    if (first && static_cast<size_t>(got) == kBlock) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Both sums take the block a slice at a time, so the second finds the
    // bytes still in the core's cache.
    for (size_t at = 0; at < static_cast<size_t>(got); at += kSlice) {
      const size_t length = std::min(kSlice, static_cast<size_t>(got) - at);
      crc = UpdateCrc(crc, state_->buffer.get() + at, static_cast<int64_t>(length));
      state_->xxh.Update(state_->buffer.get() + at, length);
    }
    if (progress) progress->bytes_done.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
  }
  return {crc ^ 0xFFFFFFFFu, state_->xxh.Digest()};
}

}  // namespace kit::dup
