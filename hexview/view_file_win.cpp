#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/win/wide_text.hpp"
#include "view_file.hpp"

namespace kit::hexview {

// The file is a C runtime descriptor over a Windows handle opened by its UTF-16 name,
// shared for reading and writing with other programs, as a viewer should.
bool ViewFile::Open(const std::string& path) {
  Close();
  const HANDLE handle = CreateFileW(WideText(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    return false;
  }
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    CloseHandle(handle);
    errno = EINVAL;
    return false;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return false;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(size.QuadPart);
  return true;
}

void ViewFile::Close() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  size_ = 0;
}

// A second descriptor over a duplicate of the handle, for the search's own thread.
int ViewFile::Duplicate() const {
  if (fd_ < 0) return -1;
  HANDLE copy = nullptr;
  const HANDLE process = GetCurrentProcess();
  if (!DuplicateHandle(process, reinterpret_cast<HANDLE>(_get_osfhandle(fd_)), process, &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDONLY | _O_BINARY);
  if (fd < 0) CloseHandle(copy);
  return fd;
}

size_t ViewFile::ReadAt(uint64_t offset, std::span<unsigned char> buffer) const {
  if (fd_ < 0 || buffer.empty()) return 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD wanted = buffer.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(buffer.size());
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  if (!ReadFile(handle, buffer.data(), wanted, &got, &at)) return 0;
  return got;
}

}  // namespace kit::hexview
