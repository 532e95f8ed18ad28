#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_stamp.hpp"
#include "platform/folder_stamp.hpp"
#include "platform/unique_fd.hpp"

namespace kit {

// The stamp of the folder `folder` names now; nothing, with errno set, when it cannot
// be looked at or is not a folder.
std::optional<FolderStamp> StampFolder(const std::string& folder);

// A folder opened again for an action on its entries, only while it is the folder
// stamped. Its path is walked from "/" without following a link at any step, so a
// folder on the way swapped for a link fails with ELOOP, and what it reaches must be
// the same device and inode (ESTALE when another folder took its place). Every action
// then names its entries relative to this descriptor: no swap after the check can
// redirect it.
class VerifiedFolder {
 public:
  // 0, or why not: ELOOP, ENOENT or ENOTDIR for a step that is a link, gone or no folder
  // now, ESTALE for another folder, else the error of the walk.
  int Open(const FolderStamp& stamp);

  int fd() const { return fd_.get(); }
  const FolderStamp& stamp() const { return stamp_; }
  // The same folder by its path.
  std::string PathOf(const std::string& name) const;

  // lstat(2) of the entry `name` here: 0 or the errno.
  int Stat(const std::string& name, struct stat& st) const;

  // Puts the entry `temp` of this folder in the place of `name`, in one step. Where
  // `expected` is nothing, `name` must be free and is never replaced; otherwise it must
  // still be that very file (same device, inode, size and modification time), which is
  // checked after swapping both names in one step (and swapped back when it is not),
  // so no other entry that took the name meanwhile is ever replaced. ESTALE when the
  // name holds something else, and `temp` is left as it was.
  int ReplaceEntry(const std::string& temp, const std::string& name, const std::optional<FileStamp>& expected);

  // Flushes the folder's entries to the disk, as after a rename that must last.
  void Sync() const;

 private:
  UniqueFd fd_;
  FolderStamp stamp_;
};

// The stamp of the entry `st` (not followed if a link) as FileStamp tells files apart.
FileStamp StampFromStat(const struct stat& st);

// Tests take the walk one component at a time, as on kernels without openat2(2).
void SetWalkByComponentForTesting(bool by_component);
// Called by ReplaceEntry between its last look and the step that replaces; tests swap
// entries there. An empty function removes it.
void SetBeforeReplaceEntryForTesting(void (*hook)());

}  // namespace kit
