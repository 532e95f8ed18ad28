/*
 * Windows counterparts of the listing functions, working from C runtime descriptors turned into
 * native handles. ListFolder rebuilds the folder's full path from its handle, enumerates it with
 * FindFirstFileExW and FindNextFileW, and converts names to UTF-8. Entries flagged as reparse
 * points are classified by opening their end in KindAtEnd, which PathKind also uses. Folder
 * identity is the volume serial number plus the 64-bit file index. ResolvedPath opens the path and
 * reads the final path back from the handle.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "dupfinder/scan/file_access.hpp"
#include "dupfinder/scan/folder_listing.hpp"
#include "platform/unique_fd.hpp"
#include "platform/win/wide_text.hpp"
#include "platform/win/win_files.hpp"

namespace kit::dup {
namespace {

// The OS handle stays owned by the descriptor, so callers never close it.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// What a link (any reparse point) leads to, by opening its end.
EntryKind KindAtEnd(const std::wstring& path) {
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened. Without FILE_FLAG_OPEN_REPARSE_POINT the
  // open follows the link to its end, and full sharing avoids clashing with other openers.
  const HANDLE handle =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const bool nowhere = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                         error == ERROR_CANT_RESOLVE_FILENAME || error == ERROR_INVALID_NAME;
    // Only errors meaning the end is missing or unresolvable give kDangling. Others, such as
    // access denied, count as a file, matching the Linux fallback.
    return nowhere ? EntryKind::kDangling : EntryKind::kFile;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  // The handle is closed before the result is used, whether the query succeeded or not.
  if (!known) return EntryKind::kFile;
  return info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::kFolder : EntryKind::kFile;
}

EntryKind KindOf(const WIN32_FIND_DATAW& found, const std::wstring& path) {
  // A reparse point's attributes describe the link itself, so its end is opened to learn the kind.
  if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return KindAtEnd(path);
  return found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::kFolder : EntryKind::kFile;
}

}  // namespace

bool ListFolder(int dir_fd, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::wstring folder = FinalPathOf(HandleOf(dir_fd));
  if (folder.empty()) return false;
  // The trailing backslash serves both the "*" pattern and the full paths built from folder plus
  // name.
  if (folder.back() != L'\\') folder += L'\\';
  WIN32_FIND_DATAW found;
  // FindExInfoBasic skips the short 8.3 names, and FIND_FIRST_EX_LARGE_FETCH asks for bigger
  // batches per call.
  const HANDLE find = FindFirstFileExW((folder + L'*').c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH);
  // A drive's root has no "." entry: an empty one lists nothing at all.
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring_view name = found.cFileName;
    // Inside do-while, continue jumps to the FindNextFileW condition, so skipping does not stall
    // the loop.
    if (name == L"." || name == L"..") continue;
    entries.push_back({Utf8Text(name), KindOf(found, folder + found.cFileName)});
  } while (FindNextFileW(find, &found));
  // A FindNextFileW failure ends the loop just like the end of the listing, and the entries so far
  // are kept with true returned.
  FindClose(find);
  return true;
}

int OpenFolderHandle(int dir_fd, const char* path) { return OpenAt(dir_fd, path, O_RDONLY | kOpenFolder); }

int64_t OpenFileSize(int dir_fd, const char* name) {
  const UniqueFd fd(OpenAt(dir_fd, name, O_RDONLY));
  if (!fd) return -1;
  LARGE_INTEGER size{};
  return GetFileSizeEx(HandleOf(fd.get()), &size) ? static_cast<int64_t>(size.QuadPart) : -1;
}

// The volume's serial number and the folder's index on it.
bool IdOfFolder(int dir_fd, FolderId& id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(HandleOf(dir_fd), &info)) return false;
  // The two 32-bit halves are joined: high 1 and low 2 give 0x100000002.
  id = {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return true;
}

EntryKind PathKind(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideText(path).c_str());
  // These are the entry's own attributes, so a link goes on to KindAtEnd, while a path that cannot
  // be queried gets kOther.
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::kOther;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return KindAtEnd(WideText(path));
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::kFolder : EntryKind::kFile;
}

std::string ResolvedPath(const std::string& path) {
  const HANDLE handle =
      CreateFileW(WideText(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const std::wstring final_path = FinalPathOf(handle);
  CloseHandle(handle);
  // An empty final path gives an empty result, the same as a failed open.
  return final_path.empty() ? std::string() : Utf8Text(UsualPath(final_path));
}

bool WithinPathLimit(std::string_view path) {
  // Counted as the UTF-16 text the system takes: one unit per character, two
  // for a character past the Basic Multilingual Plane (a four-byte sequence).
  size_t units = 0;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Only bytes that are not continuation bytes (10xxxxxx) start a character. A lead byte of 0xF0
    // or more starts a four-byte sequence, which needs a surrogate pair: a two-byte sequence
    // counts 1, a four-byte one counts 2.
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  // Strictly less, because MAX_PATH includes the terminating NUL.
  return units < MAX_PATH;
}

}  // namespace kit::dup
