#pragma once
#include <string>
#include <string_view>

namespace kit {

// Whether a resolved absolute path lies in a trash folder: in `home_trash` (the
// resolved home trash, may be empty), in a volume's trash ($topdir/.Trash-$uid,
// $topdir/.Trash/$uid, any uid), or in a recycle bin's folder on Windows. What lies
// there has been deleted already: it is never a copy that stays.
bool InTrashFolder(std::string_view resolved_path, std::string_view home_trash);

// The home trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash), whether it
// exists or not; empty where there is none (Windows keeps recycle bins per volume).
std::string HomeTrashFolder();

}  // namespace kit
