#include "filecipher/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "filecipher/file_cipher.hpp"
#include "filecipher/file_kind.hpp"
#include "platform/io_error.hpp"

namespace kit::filecipher {
namespace {

[[noreturn]] void Fail(const std::string& path, int err) {
  throw CipherFailure(CipherFailure::Side::kInput, path, IoErrorFromErrno(err).what());
}

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kPlain;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kPipe;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kDevice;
}

}  // namespace

std::optional<FileKind> KindOfPath(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? std::optional(FileKind::kMissing) : std::nullopt;
  return KindOf(st.st_mode);
}

InputFile::InputFile(const std::string& path) : path_(path) {
  // Looked at before it is opened, as opening a device can act on it, and opened without
  // waiting, as opening a pipe waits for a writer; the name may change between the two,
  // hence both checks.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) Fail(path_, errno);
  if (!S_ISREG(st.st_mode)) RefuseNotPlainInput(path_, KindOf(st.st_mode));
  fd_.reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd_) Fail(path_, errno);
  if (fstat(fd_.get(), &st) != 0) Fail(path_, errno);
  if (!S_ISREG(st.st_mode)) RefuseNotPlainInput(path_, KindOf(st.st_mode));
  fcntl(fd_.get(), F_SETFL, fcntl(fd_.get(), F_GETFL) & ~O_NONBLOCK);
  const std::optional<FileStamp> stamp = StampOfOpenFile(fd_.get());
  if (!stamp) Fail(path_, errno);
  stamp_ = *stamp;
  posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

size_t InputFile::Read(uint8_t* buffer, size_t capacity) {
  size_t filled = 0;
  while (filled < capacity) {
    const ssize_t got = read(fd_.get(), buffer + filled, capacity - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(path_, errno);
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  if (filled < capacity) {
    // Nothing here keeps other programs from writing to the file while it is read.
    const std::optional<FileStamp> now = StampOfOpenFile(fd_.get());
    if (!now) Fail(path_, errno);
    if (*now != stamp_) throw CipherFailure(CipherFailure::Side::kInput, path_, kChangedWhileRead);
  }
  return filled;
}

}  // namespace kit::filecipher
