#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "file_search.hpp"

namespace kit::hexview {
namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

// Positioned reads through the descriptor's Windows handle, as pread does.
ssize_t FdSource::ReadAt(uint64_t offset, std::span<unsigned char> buffer) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD wanted = static_cast<DWORD>(std::min<size_t>(buffer.size(), 0x40000000));
  DWORD got = 0;
  if (ReadFile(HandleOf(fd_), buffer.data(), wanted, &got, &at)) return static_cast<ssize_t>(got);
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  errno = EIO;
  return -1;
}

// The holes of a sparse file are not asked for: every byte is read.
SearchSource::Extent FdSource::ExtentAt(uint64_t, uint64_t end) { return {false, end}; }

uint64_t FdSource::CurrentSize() {
  LARGE_INTEGER size{};
  return GetFileSizeEx(HandleOf(fd_), &size) ? static_cast<uint64_t>(size.QuadPart) : UINT64_MAX;
}

}  // namespace kit::hexview
