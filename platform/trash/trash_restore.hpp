#pragma once
#include <string>

#include "platform/trash/trash_can.hpp"

namespace kit {

// How putting one trashed entry back went.
enum class RestoreStatus {
  kRestored,
  kNotInTrash,  // gone from the trash, renamed there, or its name now holds another entry
  kPlaceTaken,  // something is at the original path: it is never replaced
  kFolderGone,  // the folder it came from is no longer there
  kFailed,      // any other error, in `error`
};

struct RestoreResult {
  RestoreStatus status = RestoreStatus::kFailed;
  int error = 0;           // the errno behind kFailed
  bool info_left = false;  // restored, but its info file could not be removed
};

// Moves the entry MoveToTrashCan moved from `original` (as `move` recorded it)
// back to `original`, by rename(2) that never replaces anything; where the file
// system cannot rename that way, a file goes back by link(2) and unlink(2). The
// entry keeps its bytes, times and permissions. Its info file is removed only
// once the entry is back. Checks first that the entry in the trash is still the one
// moved and that the info file still names `original`, so an entry that took the
// same name in the trash later stays where it is. It goes back only into the very
// folder it left (VerifiedFolder over `move.from`): a folder on the way swapped for a
// link or another folder is kFolderGone. An entry someone put back already (the very
// one, at its place) counts as restored.
// On Windows the same, with the recycle bin's data file and record; an entry whose
// record was not found when it went is kNotInTrash.
RestoreResult RestoreFromTrashCan(const TrashMove& move, const std::string& original);

// renameat2(2) with RENAME_NOREPLACE as the restore calls it, into the folder
// `to_folder` (0, or -1 with errno). Tests put a function of their own here to take
// the way of file systems without it; nullptr restores the real call.
using RenameNoReplaceFunction = int (*)(const char* from, int to_folder, const char* to);
void SetRenameNoReplaceForTesting(RenameNoReplaceFunction function);

}  // namespace kit
