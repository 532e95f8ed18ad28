#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "filecipher/file_cipher.hpp"
#include "filecipher/file_kind.hpp"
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

// Only what the name's attributes tell: opening a pipe or a device to ask would act on it.
std::optional<FileKind> KindOfPath(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideText(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional(FileKind::kMissing) : std::nullopt;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::kDevice;
  return FileKind::kPlain;
}

// Opened by its UTF-16 name; other programs may read it meanwhile, but not write to it.
InputFile::InputFile(const std::string& path) : path_(path) {
  if (const std::optional<FileKind> kind = KindOfPath(path); kind && *kind != FileKind::kPlain)
    RefuseNotPlainInput(path_, *kind);
  const HANDLE handle = CreateFileW(WideText(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(path_, LastIoError());
  fd_.reset(_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY));
  if (!fd_) {
    CloseHandle(handle);
    Fail(path_, IoErrorFromWin32(ERROR_TOO_MANY_OPEN_FILES));
  }
  // A device or a pipe is refused as a folder is.
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) RefuseNotPlainInput(path_, type == FILE_TYPE_PIPE ? FileKind::kPipe : FileKind::kDevice);
  const std::optional<FileStamp> stamp = StampOfOpenFile(fd_.get());
  if (!stamp) Fail(path_, LastIoError());
  stamp_ = *stamp;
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
