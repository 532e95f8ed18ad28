/*
 * Maps Win32 error codes to IoError: both disk-full codes become 101, and every other code passes
 * through unchanged.
 */
#include "platform/win/win_error.hpp"

#include <windows.h>

namespace kit {

IoError IoErrorFromWin32(unsigned long code) {
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return IoError(101);
  return IoError(static_cast<int>(code));
}

IoError LastIoError() { return IoErrorFromWin32(GetLastError()); }

}  // namespace kit
