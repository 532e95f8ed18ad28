#include <io.h>
#include <windows.h>

#include "platform/file_stamp.hpp"
#include "platform/win/wide_text.hpp"

namespace kit {
namespace {

int64_t Ticks(const LARGE_INTEGER& time) { return time.QuadPart * 100; }

std::optional<FileStamp> StampOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO times;
  if (!GetFileInformationByHandle(handle, &info) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times))
    return std::nullopt;
  return FileStamp{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                   (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow, Ticks(times.LastWriteTime),
                   Ticks(times.ChangeTime)};
}

}  // namespace

std::optional<FileStamp> StampOfOpenFile(int fd) { return StampOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd))); }

// Opened for no access and shared every way, so that looking neither stops nor waits for
// anyone; a folder opens too and is told apart by the caller's own checks.
std::optional<FileStamp> StampOfPath(const std::string& path) {
  const HANDLE handle = CreateFileW(WideText(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileStamp> stamp = StampOfHandle(handle);
  CloseHandle(handle);
  return stamp;
}

}  // namespace kit
