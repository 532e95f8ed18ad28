#include "hexview/view_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kit::hexview {

bool ViewFile::Open(const std::string& path) {
  Close();
  // O_NONBLOCK keeps a FIFO from stalling the window; it is refused below anyway.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return false;
  struct stat st {};
  off_t size = -1;
  if (::fstat(fd.get(), &st) == 0) {
    if (S_ISREG(st.st_mode))
      size = st.st_size;
    else if (S_ISBLK(st.st_mode))
      size = ::lseek(fd.get(), 0, SEEK_END);
    else
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  if (size < 0) {
    const int saved = errno;
    fd.reset();
    errno = saved;
    return false;
  }
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  fd_ = std::move(fd);
  size_ = static_cast<uint64_t>(size);
  return true;
}

void ViewFile::Close() {
  fd_.reset();
  size_ = 0;
}

int ViewFile::Duplicate() const { return fd_ ? ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0) : -1; }

size_t ViewFile::ReadAt(uint64_t offset, std::span<unsigned char> buffer) const {
  if (!fd_ || buffer.empty()) return 0;
  ssize_t got;
  do {
    got = ::pread(fd_.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace kit::hexview
