#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cerrno>

#include "platform/trash/recycle_bin.hpp"
#include "platform/trash/trash_can.hpp"
#include "platform/trash/trash_folder.hpp"
#include "platform/win/wide_text.hpp"
#include "platform/win/win_files.hpp"

namespace kit {

// Each volume has a recycle bin of its own, found by name (InTrashFolder).
std::string HomeTrashFolder() { return {}; }

// The recycle bin through the shell's file operation with undo. The kit has asked
// once already, so the shell asks nothing, shows no progress and no error boxes; it
// still warns where the entry would be destroyed rather than recycled (a volume
// without a recycle bin). `error` is an errno where one fits (ENOENT, EACCES), else
// the Windows error code, which the toolkit's error texts know on Windows.
// No stamps here: the shell's operation takes a path, so a move cannot be tied to
// the entry the user was asked about. After the move, the bin's names for the entry
// are looked up by its record, so that it can be put back (RestoreFromTrashCan);
// where the shell kept no record, they stay empty.
std::optional<EntryStamp> StampEntry(const std::string&, FolderStamper*) { return std::nullopt; }

TrashMove MoveToTrashCan(const std::string& path, const EntryStamp*) {
  TrashMove move;
  std::wstring from = WideText(path);
  if (GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES) {
    move.error = ErrnoFromWin32(GetLastError()) == ENOENT ? ENOENT : EACCES;
    return move;
  }
  const std::wstring whole = UsualPath(LongFormPath(from));
  const int64_t since = FileTimeNow();
  from.push_back(L'\0');  // the list of names ends with an empty one
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags =
      FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR | FOF_WANTNUKEWARNING;
  const int result = SHFileOperationW(&operation);
  if (operation.fAnyOperationsAborted) {
    move.error = ERROR_CANCELLED;
  } else if (result != 0) {
    // Codes below 0x71 are Windows error codes; the shell's own older codes above mean
    // that the entry or its folder could not be touched.
    const int mapped = result < 0x71 ? ErrnoFromWin32(static_cast<DWORD>(result)) : EACCES;
    move.error = mapped == EIO ? result : mapped;
  } else if (const std::optional<RecycledNames> names = FindRecycled(whole, since)) {
    move.trashed_file = Utf8Text(names->data);
    move.info_file = Utf8Text(names->record);
  }
  return move;
}

}  // namespace kit
