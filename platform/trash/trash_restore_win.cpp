#include <windows.h>

#include <cerrno>

#include "platform/trash/recycle_bin.hpp"
#include "platform/trash/trash_restore.hpp"
#include "platform/win/wide_text.hpp"
#include "platform/win/win_files.hpp"

// The recycle bin's own restore renames the entry back and drops its record; so does
// this one, but never over anything: the shell's would ask, or replace, where the
// place is taken.
namespace kit {
namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool FolderExists(const std::wstring& long_path) {
  const size_t cut = long_path.find_last_of(L'\\');
  if (cut == std::wstring::npos) return false;
  const DWORD attributes = GetFileAttributesW(long_path.substr(0, cut + 1).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

RestoreResult With(RestoreStatus status) { return {status, 0, false}; }

}  // namespace

RestoreResult RestoreFromTrashCan(const TrashMove& move, const std::string& original) {
  if (original.empty()) return {RestoreStatus::kFailed, EINVAL, false};
  if (move.trashed_file.empty() || move.info_file.empty()) return With(RestoreStatus::kNotInTrash);
  const std::wstring data = LongFormPath(WideText(move.trashed_file));
  const std::wstring record_file = LongFormPath(WideText(move.info_file));
  const std::wstring target = LongFormPath(WideText(original));
  if (!Exists(data)) return With(RestoreStatus::kNotInTrash);
  // A record that names another place: the user restored the entry, and the bin gave
  // its name to another one since.
  const std::optional<RecycleRecord> record = ReadRecycleRecord(record_file);
  if (!record || !SameWindowsPath(record->original, target)) return With(RestoreStatus::kNotInTrash);
  if (!FolderExists(target)) return With(RestoreStatus::kFolderGone);
  if (!MoveFileExW(data.c_str(), target.c_str(), 0)) {
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return With(RestoreStatus::kPlaceTaken);
    if (!Exists(data)) return With(RestoreStatus::kNotInTrash);
    if (!FolderExists(target)) return With(RestoreStatus::kFolderGone);
    return {RestoreStatus::kFailed, ErrnoFromWin32(code), false};
  }
  RestoreResult result = With(RestoreStatus::kRestored);
  result.info_left = !DeleteFileW(record_file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND;
  return result;
}

void SetRenameNoReplaceForTesting(RenameNoReplaceFunction) {}

}  // namespace kit
