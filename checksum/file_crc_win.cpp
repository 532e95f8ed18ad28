#include <windows.h>

#include <memory>

#include "checksum/crc32.hpp"
#include "platform/win/wide_text.hpp"
#include "platform/win/win_error.hpp"

namespace kit {

// Opened by the UTF-16 name, shared with other programs, read a block at a time;
// errors carry the Windows error codes.
uint32_t FileCrc(const std::string& path) {
  const HANDLE handle =
      CreateFileW(WideText(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw LastIoError();
  const std::unique_ptr<void, decltype(&CloseHandle)> owner(handle, &CloseHandle);
  constexpr DWORD kBlock = 1 << 20;
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kBlock);
  uint32_t crc = 0xFFFFFFFFu;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer.get(), kBlock, &got, nullptr)) throw LastIoError();
    if (got == 0) break;
    crc = UpdateCrc(crc, buffer.get(), got);
  }
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace kit
