#include "filecipher/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "filecipher/file_cipher.hpp"
#include "platform/io_error.hpp"

namespace kit::filecipher {
namespace {

[[noreturn]] void Fail(const std::string& path, int err) {
  throw CipherFailure(CipherFailure::Side::kInput, path, IoErrorFromErrno(err).what());
}

int64_t ModifiedNs(const struct stat& st) { return int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec; }

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
  // A folder, a pipe or a device is refused as the platform refuses opening one for
  // reading. It is looked at before it is opened, as opening a device can act on it, and
  // opened without waiting, as opening a pipe waits for a writer; the name may change
  // between the two, hence both checks.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) Fail(path_, errno);
  if (!S_ISREG(st.st_mode)) Fail(path_, EACCES);
  fd_.reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd_) Fail(path_, errno);
  if (fstat(fd_.get(), &st) != 0) Fail(path_, errno);
  if (!S_ISREG(st.st_mode)) Fail(path_, EACCES);
  fcntl(fd_.get(), F_SETFL, fcntl(fd_.get(), F_GETFL) & ~O_NONBLOCK);
  size_ = static_cast<uint64_t>(st.st_size);
  modified_ns_ = ModifiedNs(st);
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
    struct stat st;
    if (fstat(fd_.get(), &st) != 0) Fail(path_, errno);
    if (static_cast<uint64_t>(st.st_size) != size_ || ModifiedNs(st) != modified_ns_)
      throw CipherFailure(CipherFailure::Side::kInput, path_, "файл изменён другой программой во время чтения");
  }
  return filled;
}

}  // namespace kit::filecipher
