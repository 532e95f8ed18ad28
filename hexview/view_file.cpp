/*
 * Opens the viewed file read-only and answers size queries and positioned reads on it. Open
 * accepts only regular files and block devices, measuring a block device by seeking to its end.
 * CurrentSize asks again later, so a caller can notice a file cut since the open. ReadAt repeats
 * pread until the buffer fills, the file ends or a read fails.
 */
#include "hexview/view_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kit::hexview {

bool ViewFile::Open(const std::string& path) {
  // Closing first means a failed open leaves no file open and a size of zero.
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
    // Closing the descriptor can overwrite errno, so the open's failure reason is kept for the
    // caller.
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

uint64_t ViewFile::CurrentSize() const {
  struct stat st {};
  // With no file open or a failed fstat, the size taken at the open stands.
  if (!fd_ || ::fstat(fd_.get(), &st) != 0) return size_;
  if (S_ISBLK(st.st_mode)) {
    const off_t end = ::lseek(fd_.get(), 0, SEEK_END);
    return end < 0 ? size_ : static_cast<uint64_t>(end);
  }
  return static_cast<uint64_t>(st.st_size);
}

ViewFile::Read ViewFile::ReadAt(uint64_t offset, std::span<unsigned char> buffer) const {
  Read read;
  if (!fd_) return read;
  while (read.bytes < buffer.size()) {
    const ssize_t got = ::pread(fd_.get(), buffer.data() + read.bytes, buffer.size() - read.bytes,
                                static_cast<off_t>(offset + read.bytes));
    if (got < 0 && errno == EINTR) continue;
    // Any other error ends the loop with the bytes read so far and at_end false, so the caller can
    // tell a failed read from the file's end.
    if (got < 0) break;
    if (got == 0) {
      read.at_end = true;
      break;
    }
    read.bytes += static_cast<size_t>(got);
  }
  return read;
}

}  // namespace kit::hexview
