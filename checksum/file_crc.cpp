#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "crc32.hpp"
#include "platform/io_error.hpp"

namespace kit {
namespace {

constexpr size_t kBlock = 1 << 20;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

uint32_t FileCrc(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) throw IoErrorFromErrno(errno);
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kBlock);
  uint32_t crc = 0xFFFFFFFFu;
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.get(), kBlock);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw IoErrorFromErrno(errno);
    }
    crc = UpdateCrc(crc, buffer.get(), got);
  }
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace kit
