#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <semaphore>
#include <thread>

#include "checksum/crc32.hpp"
#include "checksum/crc_polynomial.hpp"
#include "platform/io_error.hpp"
#include "platform/unique_fd.hpp"

namespace kit {
namespace {

constexpr int64_t kBlock = 1 << 20;

// Page-aligned: on some processors the kernel's copy out of the page cache runs
// at a fraction of its speed into a buffer that is only 16-byte aligned.
struct alignas(4096) Block {
  unsigned char bytes[kBlock];
};

// Files this long are read on a second thread while this one checksums the block
// read before: the kernel's copy out of the page cache costs about as much as
// the checksum, so overlapping the two nearly halves the time.
constexpr int64_t kPipelineFrom = 16 * kBlock;

uint32_t PipelinedCrc(int fd) {
  struct Slot {
    std::unique_ptr<Block> block = std::make_unique_for_overwrite<Block>();
    ssize_t got = 0;
    int error = 0;
  };
  Slot slots[2];
  std::counting_semaphore<2> free_slots(2);
  std::counting_semaphore<2> full_slots(0);
  std::jthread reader([&] {
    for (size_t i = 0;; ++i) {
      free_slots.acquire();
      Slot& slot = slots[i % 2];
      do slot.got = ::read(fd, slot.block->bytes, kBlock);
      while (slot.got < 0 && errno == EINTR);
      slot.error = slot.got < 0 ? errno : 0;
      full_slots.release();
      if (slot.got <= 0) return;
    }
  });
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0;; ++i) {
    full_slots.acquire();
    const Slot& slot = slots[i % 2];
    if (slot.got <= 0) {
      reader.join();
      if (slot.got < 0) throw IoErrorFromErrno(slot.error);
      return crc ^ 0xFFFFFFFFu;
    }
    crc = UpdateCrc(crc, slot.block->bytes, slot.got);
    free_slots.release();
  }
}

}  // namespace

uint32_t FileCrc(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) throw IoErrorFromErrno(errno);
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  // A regular file with fewer blocks than bytes has holes, which read as zeros: those
  // are fed by arithmetic instead of being read. Other files (pipes, devices, /proc)
  // are only ever read.
  struct stat st;
  const bool regular = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  bool skip_holes = regular && int64_t{st.st_blocks} * 512 < int64_t{st.st_size};
  if (regular && !skip_holes && st.st_size >= kPipelineFrom) return PipelinedCrc(fd.get());
  const auto block = std::make_unique_for_overwrite<Block>();
  unsigned char* const buffer = block->bytes;
  uint32_t crc = 0xFFFFFFFFu;
  int64_t pos = 0;
  int64_t data_end = 0;  // where the run of data being read meets a hole
  for (;;) {
    if (skip_holes && pos >= data_end) {
      const off_t data = ::lseek(fd.get(), pos, SEEK_DATA);
      if (data < 0 && errno == ENXIO) {  // a hole up to the end, or nothing left
        const off_t end = ::lseek(fd.get(), 0, SEEK_END);
        if (end > pos) crc = crc_internal::UpdateCrcOverZeros(crc, static_cast<uint64_t>(end - pos));
        break;
      }
      const off_t hole = data >= 0 ? ::lseek(fd.get(), data, SEEK_HOLE) : -1;
      if (hole > data && ::lseek(fd.get(), data, SEEK_SET) == data) {
        crc = crc_internal::UpdateCrcOverZeros(crc, static_cast<uint64_t>(data - pos));
        pos = data;
        data_end = hole;
      } else {  // the file system cannot tell: read on from where we are
        skip_holes = false;
        if (::lseek(fd.get(), pos, SEEK_SET) != pos) throw IoErrorFromErrno(errno);
      }
    }
    const int64_t want = skip_holes ? std::min(kBlock, data_end - pos) : kBlock;
    const ssize_t got = ::read(fd.get(), buffer, static_cast<size_t>(want));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw IoErrorFromErrno(errno);
    }
    crc = UpdateCrc(crc, buffer, got);
    pos += got;
  }
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace kit
