#include <windows.h>

#include "dupfinder/scan/entry_lookup.hpp"
#include "dupfinder/scan/folder_listing.hpp"
#include "platform/path_parts.hpp"
#include "platform/win/wide_text.hpp"

// On Windows a place is known by the volume's serial number and the file index of
// its folder, and the entry's name as the folder spells it: names differ in case
// only in how they were typed.
namespace kit::dup {

bool LookUpEntry(const std::string& path, uint64_t& device, uint64_t& inode, bool& folder) {
  const HANDLE handle =
      CreateFileW(WideText(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!known) return false;
  device = info.dwVolumeSerialNumber;
  inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

// As the folder lists it, or as given when it is not there.
std::string EntryName(const std::string& path) {
  WIN32_FIND_DATAW found;
  const HANDLE find =
      FindFirstFileExW(WideText(path).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return NamePart(path);
  FindClose(find);
  return Utf8Text(found.cFileName);
}

std::string ContentsPath(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideText(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  return ResolvedPath(path);
}

}  // namespace kit::dup
