/*
 * Replaces a file so that readers see either the old file or the complete new one. The bytes go
 * into a fresh temporary, are flushed, and rename(2) puts that temporary over the target in one
 * step; the folder is then flushed so that the rename itself lasts.
 */
#include "platform/write_file_replacing.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/io_error.hpp"
#include "platform/path_parts.hpp"
#include "platform/temp_name.hpp"
#include "platform/unique_fd.hpp"

namespace kit {
namespace {

// A new file beside `target` under a name nothing has; its name in `name`.
UniqueFd CreateTemp(const std::string& target, std::string& name) {
  TempNames names(target, "." + NamePart(target) + ".", ".tmp");
  for (int attempt = 0;; ++attempt) {
    name = names.Next();
    // O_EXCL fails on a name that exists, so no leftover temporary is ever reused; on EEXIST the
    // next name is tried, for 101 attempts in all.
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) return fd;
    if (errno != EEXIST || attempt == 100) throw IoErrorFromErrno(errno);
  }
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // An interrupted write is retried, and a short write drops the bytes that went and loops on
      // the rest.
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

void WriteFileReplacing(const std::string& target, std::string_view bytes) {
  std::string temp;
  UniqueFd fd = CreateTemp(target, temp);
  int error = WriteAll(fd.get(), bytes);
  if (!error && ::fsync(fd.get()) != 0) error = errno;
  // Closed here, as only the close tells whether the writes failed.
  if (::close(fd.release()) != 0 && !error) error = errno;
  if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    throw IoErrorFromErrno(error);
  }
  const UniqueFd folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
}

}  // namespace kit
