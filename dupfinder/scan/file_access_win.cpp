#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>

#include "dupfinder/scan/file_access.hpp"
#include "dupfinder/scan/folder_listing.hpp"
#include "platform/win/wide_text.hpp"
#include "platform/win/win_files.hpp"

namespace kit::dup {
namespace {

std::atomic<OpenAtFunction> injected{nullptr};

int Fail(DWORD code) {
  SetLastError(code);
  errno = ErrnoFromWin32(code);
  return -1;
}

}  // namespace

// The descriptor is a C runtime one over a Windows handle, opened by its UTF-16 name
// and shared with every other program. A name relative to a folder is opened below
// the long form of that folder's path, so any name opens as it is listed.
int OpenAt(int dir_fd, const char* path, int flags) {
  if (const OpenAtFunction f = injected.load(std::memory_order_relaxed)) return f(dir_fd, path, flags);
  std::wstring full;
  if (dir_fd == AT_FDCWD || IsAbsoluteWindowsPath(path)) {
    full = WideText(path);
  } else {
    full = FinalPathOf(reinterpret_cast<HANDLE>(_get_osfhandle(dir_fd)));
    if (full.empty()) return Fail(GetLastError());
    full += L'\\';
    full += WideText(path);
  }
  const bool folder = (flags & kOpenFolder) != 0;
  const HANDLE handle = CreateFileW(full.c_str(), folder ? FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES : GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Fail(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (folder && (!GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(handle);
    return Fail(ERROR_DIRECTORY);
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return Fail(ERROR_TOO_MANY_OPEN_FILES);
  }
  return fd;
}

void SetOpenAtForTesting(OpenAtFunction function) { injected.store(function); }

}  // namespace kit::dup
