#include <windows.h>

#include <functional>

#include "dupfinder/entry_identity.hpp"
#include "dupfinder/folder_listing.hpp"
#include "platform/path_parts.hpp"
#include "platform/win/wide_text.hpp"
#include "platform/win/win_files.hpp"

// On Windows a place is known by the volume's serial number and the file index of
// its folder, and the entry's name as the folder spells it: names differ in case
// only in how they were typed.
namespace kit::dup {
namespace {

HANDLE OpenForInfo(const std::string& path) {
  return CreateFileW(WideText(path).c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The volume and index of what `path` leads to, and whether it is a folder.
bool IdOf(const std::string& path, uint64_t& volume, uint64_t& index, bool& folder) {
  const HANDLE handle = OpenForInfo(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!known) return false;
  volume = info.dwVolumeSerialNumber;
  index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

// The entry's name as its folder lists it, or as given when it is not there.
std::string ListedName(const std::string& path) {
  WIN32_FIND_DATAW found;
  const HANDLE find =
      FindFirstFileExW(WideText(path).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return NamePart(path);
  FindClose(find);
  return Utf8Text(found.cFileName);
}

}  // namespace

size_t EntryIdHash::operator()(const EntryId& id) const {
  size_t hash = std::hash<std::string>()(id.name);
  hash ^= std::hash<uint64_t>()(id.inode) + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
  hash ^= std::hash<uint64_t>()(id.device) + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
  return hash;
}

bool EntryResolver::FolderOf(const std::string& path, EntryId& id) {
  std::string folder = DirectoryPart(path);
  if (folder.empty()) return false;
  if (!has_last_ || folder != last_folder_) {
    bool is_folder = false;
    if (!IdOf(folder, last_device_, last_inode_, is_folder) || !is_folder) {
      has_last_ = false;
      return false;
    }
    last_folder_ = std::move(folder);
    has_last_ = true;
  }
  id.device = last_device_;
  id.inode = last_inode_;
  return true;
}

bool EntryResolver::Entry(const std::string& path, EntryId& id) {
  if (!FolderOf(path, id)) return false;
  id.name = ListedName(path);
  return true;
}

bool EntryResolver::Contents(const std::string& path, EntryId& id) {
  const DWORD attributes = GetFileAttributesW(WideText(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return Entry(path, id);
  const std::string target = ResolvedPath(path);
  return !target.empty() && Entry(target, id);
}

bool EntryResolver::Place(const std::string& path, EntryId& id) {
  bool folder = false;
  uint64_t volume = 0, index = 0;
  if (IdOf(path, volume, index, folder) && folder) {
    id.device = volume;
    id.inode = index;
    id.name.clear();
    return true;
  }
  return Entry(path, id);
}

}  // namespace kit::dup
