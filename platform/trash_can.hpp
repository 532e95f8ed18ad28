#pragma once
#include <string>
#include <string_view>

namespace kit {

// One entry moved to the trash: `error` is 0, or the errno of the step that failed
// (the entry then stays where it was and no info file is left behind).
struct TrashMove {
  int error = 0;
  std::string trashed_file;  // TRASH/files/NAME
  std::string info_file;     // TRASH/info/NAME.trashinfo
};

// Moves one directory entry (a symbolic link itself, never its target) to the
// freedesktop.org trash by rename(2), never by copying: the home trash
// ($XDG_DATA_HOME/Trash, made when missing) for entries on its file system,
// otherwise the trash at the top of the entry's own file system ($topdir/.Trash/$uid
// when $topdir/.Trash is a sticky folder, else $topdir/.Trash-$uid). The info file is
// created exclusively before the move. `path` is taken as the kernel's bytes.
TrashMove MoveToTrashCan(const std::string& path);

// The Path= value of an info file: every byte but ASCII letters, digits, "-._~" and
// "/" as %XX, so that "%", line breaks and bytes of any encoding read back exactly.
std::string EscapeTrashInfoPath(std::string_view path);

}  // namespace kit
