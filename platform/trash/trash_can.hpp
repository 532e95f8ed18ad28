#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folder_stamp.hpp"

namespace kit {

// What an entry was when the user was asked about it: the folder that holds it
// and the entry itself (not followed if a link). A move goes only while both are
// still these, so that whatever took the name's place meanwhile stays.
struct EntryStamp {
  FolderStamp folder;
  uint32_t type = 0;  // the file type bits of st_mode
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;  // the inode's change time: a write with its time set back still shows here
  friend bool operator==(const EntryStamp&, const EntryStamp&) = default;
};

// The stamp of `path` now; nothing when it cannot be looked at (or where the
// platform takes no stamps). Folders are stamped through `folders` when given.
std::optional<EntryStamp> StampEntry(const std::string& path, FolderStamper* folders = nullptr);

// One entry moved to the trash: `error` is 0, or the errno of the step that failed
// (the entry then stays where it was and no info file is left behind).
struct TrashMove {
  int error = 0;
  bool changed = false;      // not the entry expected any more: left where it is (`error` is ESTALE)
  std::string trashed_file;  // TRASH/files/NAME; on Windows the bin's $R name (empty when unknown)
  std::string info_file;     // TRASH/info/NAME.trashinfo; on Windows the bin's $I record
  // After a move: the entry's change time, which the rename set anew (other names of
  // the same file, hard links, expect it from then on).
  int64_t changed_ns = 0;
  // The entry in the trash (0 where not known): the undo puts back only this one, not
  // another that took its name in the trash after the trash was emptied (and perhaps
  // its inode number too, hence the time).
  uint64_t trashed_device = 0;
  uint64_t trashed_inode = 0;
  int64_t trashed_modified_ns = 0;
  // The folder it left (the path it was renamed from, without links): the undo puts it
  // back into this very folder or nowhere. Empty where not known.
  FolderStamp from;
};

// Moves one directory entry (a symbolic link itself, never its target) to the
// freedesktop.org trash by rename(2), never by copying: the home trash
// ($XDG_DATA_HOME/Trash, made when missing) for entries on its file system,
// otherwise the trash at the top of the entry's own file system ($topdir/.Trash/$uid
// when $topdir/.Trash is a sticky folder, else $topdir/.Trash-$uid). The info file is
// created exclusively before the move. `path` is taken as the kernel's bytes.
// With `expected`, the entry moves only if it still matches it: its folder is opened
// again by the path stamped, without following links (VerifiedFolder), and the rename
// goes through that descriptor, so a folder of the path swapped for a link or for
// another folder cannot redirect it; an entry swapped in the instant between the last
// look and the rename goes back where it was. An entry on a file system mounted read-only where it was
// given (a read-only bind mount included) is refused with EROFS.
TrashMove MoveToTrashCan(const std::string& path, const EntryStamp* expected = nullptr);

// The Path= value of an info file: every byte but ASCII letters, digits, "-._~" and
// "/" as %XX, so that "%", line breaks and bytes of any encoding read back exactly.
std::string EscapeTrashInfoPath(std::string_view path);

}  // namespace kit
