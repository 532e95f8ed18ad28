/*
 * The Windows form of the same replace: a temporary made with CREATE_NEW, written in chunks and
 * flushed, is moved over the target by MoveFileExW, whose write-through flag makes the call return
 * only once the move is on the disk.
 */
#include <windows.h>

#include "platform/path_parts.hpp"
#include "platform/temp_name.hpp"
#include "platform/win/wide_text.hpp"
#include "platform/win/win_error.hpp"
#include "platform/write_file_replacing.hpp"

namespace kit {

void WriteFileReplacing(const std::string& target, std::string_view bytes) {
  std::string prefix = "~";
  prefix += NamePart(target);
  prefix += ".";  // "~NAME.", built in place: GCC 12 misreads "~" + string as an overlapping copy
  TempNames names(target, prefix, ".tmp");
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = WideText(names.Next());
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only ERROR_FILE_EXISTS leads to another name; any other error, or the 101st clash, throws.
    if (file == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt == 100)) throw LastIoError();
  }
  DWORD error = 0;
  while (!bytes.empty() && !error) {
    // WriteFile takes a DWORD count, so the bytes go in chunks of at most 1 << 30; a 3 GiB buffer
    // takes at least three calls.
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) error = GetLastError();
    bytes.remove_prefix(written);
  }
  if (!error && !FlushFileBuffers(file)) error = GetLastError();
  // The handle is closed whatever happened before it, because the temporary was opened with no
  // sharing, and DeleteFileW below could not remove it while it stayed open.
  if (!CloseHandle(file) && !error) error = GetLastError();
  if (!error &&
      !MoveFileExW(temp.c_str(), WideText(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = GetLastError();
  if (error) {
    DeleteFileW(temp.c_str());
    throw IoErrorFromWin32(error);
  }
}

}  // namespace kit
