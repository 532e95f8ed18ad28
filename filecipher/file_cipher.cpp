#include "file_cipher.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/io_error.hpp"
#include "rc4.hpp"
#include "replacing_file.hpp"

namespace kit {
namespace {

// Large enough to keep system calls rare; the memory used stays the same for any file size.
constexpr size_t kBlockSize = 1 << 20;

class InputFile {
 public:
  explicit InputFile(const std::string& path) : path_(path), fd_(-1) {
    // Only a plain file has contents to encipher; a folder, a pipe or a device is refused
    // as the platform refuses opening one for reading. It is looked at before it is
    // opened, as opening a device can act on it, and opened without waiting, as opening
    // a pipe waits for a writer; the name may change between the two, hence both checks.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) Fail(errno);
    if (!S_ISREG(st.st_mode)) Fail(EACCES);
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) Fail(errno);
    if (fstat(fd_, &st) != 0) Fail(errno);
    if (!S_ISREG(st.st_mode)) Fail(EACCES);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = static_cast<uint64_t>(st.st_size);
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  ~InputFile() {
    if (fd_ >= 0) close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  uint64_t size() const { return size_; }

  // Fills `buffer` as far as the file goes; 0 at the end.
  size_t Read(uint8_t* buffer, size_t capacity) {
    size_t filled = 0;
    while (filled < capacity) {
      const ssize_t got = read(fd_, buffer + filled, capacity - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail(errno);
      if (got == 0) break;
      filled += static_cast<size_t>(got);
    }
    return filled;
  }

 private:
  [[noreturn]] void Fail(int err) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    throw CipherFailure(CipherFailure::Side::kInput, path_, IoErrorFromErrno(err).what());
  }

  std::string path_;
  int fd_;
  uint64_t size_ = 0;
};

}  // namespace

CipherOutcome CipherFile(const std::string& input, const std::string& output, std::string_view key,
                         const CipherProgress& progress) {
  InputFile source(input);
  try {
    ReplacingFile target(output);
    CipherState state;
    CipherInit(state, key);
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
    uint64_t done = 0;
    while (const size_t n = source.Read(buffer.get(), kBlockSize)) {
      CipherBlock(state, buffer.get(), buffer.get(), n);
      target.Write(buffer.get(), n);
      done += n;
      if (progress && !progress(done, source.size())) return CipherOutcome::kCancelled;
    }
    target.Commit();
    return CipherOutcome::kWritten;
  } catch (const IoError& error) {
    throw CipherFailure(CipherFailure::Side::kOutput, output, error.what());
  }
}

}  // namespace kit
