#include "platform/win/win_files.hpp"

#include <windows.h>

#include <cerrno>

namespace kit {

int ErrnoFromWin32(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_CANT_RESOLVE_FILENAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_TOO_MANY_LINKS: return EMLINK;
    // A move between volumes thus reports the same errno that rename(2) gives across file systems.
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    default: return EIO;
  }
}

std::wstring FinalPathOf(void* handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    // A result below the buffer size is the length written, without the null. Otherwise it is the
    // size needed, with the null, and the loop grows to it: a 300-character path first returns 301
    // against 260, the buffer becomes 302, and the second call returns 300.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
}

std::wstring UsualPath(std::wstring_view long_path) {
  // The UNC prefix is tested first because it also starts with \\?\; its 8 characters become the
  // two backslashes of a share, so \\?\UNC\server\share turns into \\server\share.
  if (long_path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + std::wstring(long_path.substr(8));
  if (long_path.starts_with(L"\\\\?\\")) return std::wstring(long_path.substr(4));
  return std::wstring(long_path);
}

std::wstring LongFormPath(std::wstring_view path) {
  if (path.empty() || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return std::wstring(path);
  // The long form takes every name as it stands: "." and "..", "/" and a relative start
  // are resolved here, as the system resolves them in the usual form.
  const std::wstring given(path);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return given;
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length + 1);
  }
  // GetFullPathNameW may return a path already in long or device form, which is kept as it is
  // rather than prefixed twice.
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool IsAbsoluteWindowsPath(std::string_view path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  // Two leading separators mark a UNC or device path. Otherwise a drive letter, colon and
  // separator are all needed, so "C:x", which hangs on that drive's working folder, is not
  // absolute.
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;
  return path.size() >= 3 && path[1] == ':' && separator(path[2]);
}

}  // namespace kit
