/*
 * Gives read-only access to one disk file on Windows at explicit offsets, and keeps the file's
 * size as it was when opened. Open wraps a Windows handle in a C runtime descriptor. The other
 * methods turn that descriptor back into a handle to query the size, duplicate it or read, so no
 * call relies on a shared file position.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "hexview/view_file.hpp"
#include "platform/win/wide_text.hpp"

namespace kit::hexview {

// The file is a C runtime descriptor over a Windows handle opened by its UTF-16 name,
// shared for reading and writing with other programs, as a viewer should.
bool ViewFile::Open(const std::string& path) {
  // Any previous file is closed first, so a failed open leaves no file and a size of 0.
  Close();
  const HANDLE handle = CreateFileW(WideText(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Only a missing file or folder maps to ENOENT; every other failure is reported as EACCES.
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    return false;
  }
  LARGE_INTEGER size{};
  // Pipes, consoles and other non-disk handles are refused, as is a file whose size cannot be
  // read.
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
  // From here the descriptor owns the handle, and the size stays as read now; CurrentSize asks the
  // file again.
  fd_.reset(fd);
  size_ = static_cast<uint64_t>(size.QuadPart);
  return true;
}

void ViewFile::Close() {
  fd_.reset();
  size_ = 0;
}

// A second handle to the same open file; it shares the file's position, which no read here uses.
int ViewFile::Duplicate() const {
  HANDLE copy = nullptr;
  if (!fd_ || !DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(_get_osfhandle(fd_.get())),
                               GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    errno = EBADF;
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(copy);
    errno = EMFILE;
  }
  return fd;
}

uint64_t ViewFile::CurrentSize() const {
  LARGE_INTEGER size{};
  // With no file, or when the query fails, the size known from opening is returned instead.
  if (!fd_ || !GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd_.get())), &size)) return size_;
  return static_cast<uint64_t>(size.QuadPart);
}

ViewFile::Read ViewFile::ReadAt(uint64_t offset, std::span<unsigned char> buffer) const {
  Read read;
  if (!fd_) return read;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_.get()));
  while (read.bytes < buffer.size()) {
    const uint64_t at_offset = offset + read.bytes;
    // Each read names its own offset, so reads neither depend on nor move a shared file position.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(at_offset);
    at.OffsetHigh = static_cast<DWORD>(at_offset >> 32);
    const size_t left = buffer.size() - read.bytes;
    // At most 0x40000000 bytes go into one call, keeping the count within a DWORD; a 3 GiB buffer
    // would take three calls.
    const DWORD wanted = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!ReadFile(handle, buffer.data() + read.bytes, wanted, &got, &at)) {
      // Any failure ends the loop, but only an end-of-file error sets at_end; other errors leave
      // it false with the bytes read so far.
      read.at_end = GetLastError() == ERROR_HANDLE_EOF;
      break;
    }
    // A successful read of zero bytes also marks the end of the data.
    if (got == 0) {
      read.at_end = true;
      break;
    }
    read.bytes += got;
  }
  return read;
}

}  // namespace kit::hexview
