#include <io.h>
#include <windows.h>

#include <cerrno>

#include "hexview/fd_source.hpp"

namespace kit::hexview {
namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

// Reads at the offset given, not at the handle's position, which another descriptor of the
// same file shares.
ssize_t FdSource::ReadAt(uint64_t offset, std::span<unsigned char> buffer) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD wanted = buffer.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(buffer.size());
  if (ReadFile(HandleOf(fd_), buffer.data(), wanted, &got, &at)) return got;
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  errno = EIO;
  return -1;
}

// Windows tells holes only through a device control the search does without: every byte is read.
SearchSource::Extent FdSource::ExtentAt(uint64_t, uint64_t end) { return {false, end}; }

uint64_t FdSource::CurrentSize() {
  LARGE_INTEGER size{};
  return GetFileSizeEx(HandleOf(fd_), &size) ? static_cast<uint64_t>(size.QuadPart) : UINT64_MAX;
}

}  // namespace kit::hexview
