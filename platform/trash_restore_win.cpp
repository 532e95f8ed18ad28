#include <cerrno>

#include "platform/trash_restore.hpp"

namespace kit {

// Not yet on Windows: the Recycle Bin gives entries back through the shell.
RestoreResult RestoreFromTrashCan(const TrashMove&, const std::string&) {
  return {RestoreStatus::kFailed, ENOSYS, false};
}

bool CanRestoreFromTrashCan() { return false; }

void SetRenameNoReplaceForTesting(RenameNoReplaceFunction) {}

}  // namespace kit
