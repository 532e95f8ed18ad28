#include <windows.h>

#include <memory>

#include "file_cipher.hpp"
#include "platform/io_error.hpp"
#include "platform/win/wide_text.hpp"
#include "platform/win/win_error.hpp"
#include "rc4.hpp"
#include "replacing_file.hpp"

namespace kit {
namespace {

// Large enough to keep system calls rare; the memory used stays the same for any file size.
constexpr size_t kBlockSize = 1 << 20;

// The input, opened by its UTF-16 name; other programs may read it meanwhile.
class InputFile {
 public:
  explicit InputFile(const std::string& path)
      : path_(path),
        handle_(CreateFileW(WideText(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) Fail(LastIoError());
    // Only a plain file has contents to encipher; a device is refused as a folder is.
    LARGE_INTEGER size{};
    if (GetFileType(handle_) != FILE_TYPE_DISK) Fail(IoError(5));
    if (!GetFileSizeEx(handle_, &size)) Fail(LastIoError());
    size_ = static_cast<uint64_t>(size.QuadPart);
  }
  ~InputFile() { Close(); }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  uint64_t size() const { return size_; }

  // Fills `buffer` as far as the file goes; 0 at the end.
  size_t Read(uint8_t* buffer, size_t capacity) {
    size_t filled = 0;
    while (filled < capacity) {
      DWORD got = 0;
      if (!ReadFile(handle_, buffer + filled, static_cast<DWORD>(capacity - filled), &got, nullptr))
        Fail(LastIoError());
      if (got == 0) break;
      filled += got;
    }
    return filled;
  }

 private:
  [[noreturn]] void Fail(const IoError& error) {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    throw CipherFailure(CipherFailure::Side::kInput, path_, error.what());
  }

  std::string path_;
  HANDLE handle_;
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
    // An open file cannot be replaced on Windows, and the output may be the input itself.
    source.Close();
    target.Commit();
    return CipherOutcome::kWritten;
  } catch (const IoError& error) {
    throw CipherFailure(CipherFailure::Side::kOutput, output, error.what());
  }
}

}  // namespace kit
