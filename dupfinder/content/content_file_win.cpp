#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "dupfinder/content/content_file.hpp"
#include "dupfinder/scan/file_access.hpp"
#include "platform/win/win_error.hpp"

// Errors carry the Windows error codes ("File not found", "File access denied", ...).
namespace kit::dup {

ContentFile::ContentFile(int dir_fd, const char* name, size_t /*block*/) : fd_(OpenAt(dir_fd, name, O_RDONLY)) {
  if (!fd_) throw LastIoError();
  // Only a file on a disk is read: a pipe or device that took the file's place is not.
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd_.get()))) != FILE_TYPE_DISK) {
    throw IoErrorFromWin32(ERROR_INVALID_FUNCTION);
  }
}

size_t ContentFile::Read(unsigned char* buffer, size_t size) {
  DWORD got = 0;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_.get()));
  if (!ReadFile(handle, buffer, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &got, nullptr)) {
    throw LastIoError();
  }
  return got;
}

}  // namespace kit::dup
