#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "filecipher/file_cipher.hpp"
#include "filecipher/input_file.hpp"
#include "platform/io_error.hpp"
#include "platform/win/wide_text.hpp"
#include "platform/win/win_error.hpp"

namespace kit::filecipher {
namespace {

[[noreturn]] void Fail(const std::string& path, const IoError& error) {
  throw CipherFailure(CipherFailure::Side::kInput, path, error.what());
}

}  // namespace

// Opened by its UTF-16 name; other programs may read it meanwhile.
InputFile::InputFile(const std::string& path) : path_(path) {
  const HANDLE handle = CreateFileW(WideText(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(path_, LastIoError());
  fd_.reset(_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY));
  if (!fd_) {
    CloseHandle(handle);
    Fail(path_, IoErrorFromWin32(ERROR_TOO_MANY_OPEN_FILES));
  }
  // A device is refused as a folder is.
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK) Fail(path_, IoError(5));
  if (!GetFileSizeEx(handle, &size)) Fail(path_, LastIoError());
  size_ = static_cast<uint64_t>(size.QuadPart);
}

size_t InputFile::Read(uint8_t* buffer, size_t capacity) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_.get()));
  size_t filled = 0;
  while (filled < capacity) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer + filled, static_cast<DWORD>(capacity - filled), &got, nullptr))
      Fail(path_, LastIoError());
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

}  // namespace kit::filecipher
