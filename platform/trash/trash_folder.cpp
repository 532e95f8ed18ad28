/*
 * Decides from the path text alone whether a resolved path lies in a trash folder. It checks first
 * for a prefix match against the home trash, then scans the path's components for a volume trash
 * name, and on Windows for a recycle bin name at the drive root. Nothing on disk is looked at.
 */
#include "platform/trash/trash_folder.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kit {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

// Empty pieces are skipped, so "/a//b/" gives just "a" and "b" and doubled or trailing separators
// never shift the indexes InTrashFolder relies on; the loop runs through begin == size to take a
// last piece with no separator after it.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find_first_of(kSeparators, begin);
    if (end == std::string_view::npos) end = path.size();
    if (end > begin) parts.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Trailing separators of `folder` are dropped first. Then "/x/Trash" holds itself and "/x/Trash/f"
// but not "/x/TrashOld", since the next byte must be a separator. An empty folder matches nothing.
bool IsUnder(std::string_view path, std::string_view folder) {
  while (!folder.empty() && kSeparators.find(folder.back()) != std::string_view::npos) folder.remove_suffix(1);
  if (folder.empty() || path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
  return path.size() == folder.size() || kSeparators.find(path[folder.size()]) != std::string_view::npos;
}

#ifdef _WIN32
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
#endif

}  // namespace

bool InTrashFolder(std::string_view resolved_path, std::string_view home_trash) {
  if (IsUnder(resolved_path, home_trash)) return true;
  const std::vector<std::string_view> parts = Components(resolved_path);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    // substr(7) is what follows ".Trash-", so ".Trash-1000" counts but ".Trash-" or ".Trash-x" do
    // not.
    if (part.starts_with(".Trash-") && AllDigits(part.substr(7))) return true;
    // A bare ".Trash" counts only with an all-digit folder right after it, as in
    // "/mnt/.Trash/1000/files/a".
    if (part == ".Trash" && i + 1 < parts.size() && AllDigits(parts[i + 1])) return true;
  }
#ifdef _WIN32
  // The recycle bins stand at the root of a drive: "D:\$Recycle.Bin", older "RECYCLER" and "RECYCLED".
  if (parts.size() >= 2) {
    for (std::string_view bin : {"$Recycle.Bin", "RECYCLER", "RECYCLED"}) {
      // parts[1] because parts[0] is the drive, "D:" in "D:\$Recycle.Bin"; letters are compared
      // without regard to ASCII case.
      if (SameLetters(parts[1], bin)) return true;
    }
  }
#endif
  return false;
}

}  // namespace kit
