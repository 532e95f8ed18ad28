#include "dupfinder/content/content_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dupfinder/scan/file_access.hpp"
#include "platform/io_error.hpp"

namespace kit::dup {

ContentFile::ContentFile(int dir_fd, const char* name, size_t block)
    // Non-blocking, so a FIFO that took a file's place cannot hang the pass.
    : fd_(OpenAt(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
  if (!fd_) throw IoErrorFromErrno(errno);
  // The scan saw a file; a device that took its place since (a link retargeted
  // to /dev/zero, say) would be read forever.
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) throw IoErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) throw IoErrorFromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  // Read-ahead advice pays only for files longer than one block.
  if (st.st_size >= static_cast<off_t>(block)) ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

size_t ContentFile::Read(unsigned char* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_.get(), buffer, size);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw IoErrorFromErrno(errno);
    }
    return static_cast<size_t>(got);
  }
}

}  // namespace kit::dup
