#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "bytetwin/link_files.hpp"
#include "platform/path_parts.hpp"
#include "platform/temp_name.hpp"
#include "platform/win/wide_text.hpp"
#include "platform/win/win_files.hpp"

// Windows has no shared extents: the only way to one file is a hard link.
namespace kit::bytetwin {
namespace {

// Sets errno from the thread's last error and returns false.
bool FailWithLastError() {
  const DWORD code = GetLastError();
  errno = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? EEXIST : ErrnoFromWin32(code);
  return false;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool StampFrom(HANDLE handle, FileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandle(handle, &info) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    return FailWithLastError();
  }
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  stamp.size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  stamp.modified = static_cast<int64_t>(static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                        info.ftLastWriteTime.dwLowDateTime);
  stamp.links = info.nNumberOfLinks;
  stamp.allocated = static_cast<uint64_t>(standard.AllocationSize.QuadPart);
  return true;
}

// By the kept copy's name: the caller checks that the new name is the file it compared.
bool MakeHardLink(const std::string& kept_path, const std::string& link) {
  return CreateHardLinkW(WideText(link).c_str(), WideText(kept_path).c_str(), nullptr) || FailWithLastError();
}

bool StampOf(const std::string& path, FileStamp& stamp) {
  HANDLE handle =
      CreateFileW(WideText(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWithLastError();
  const bool ok = StampFrom(handle, stamp);
  CloseHandle(handle);
  return ok;
}

}  // namespace

// Windows keeps no folder stamps: the place is its path.
bool PlaceOf(const std::string& path, FolderStamper&, FilePlace& place) {
  place.path = path;
  place.folder = {};
  place.name = NamePart(path);
  return true;
}

bool OpenPlainFile(const FilePlace& place, PlainFile& file) {
  const std::wstring wide = WideText(place.path);
  // Others may go on reading, writing and renaming: the stamps tell what changed.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      errno = ELOOP;  // read as "not a plain file"
      return false;
    }
    SetLastError(code);
    return FailWithLastError();
  }
  UniqueFd fd(_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY));
  if (!fd) {
    CloseHandle(handle);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return FailWithLastError();
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    errno = ELOOP;
    return false;
  }
  if (!StampFrom(handle, file.stamp)) return false;
  file.fd = std::move(fd);
  return true;
}

int64_t ReadAt(int fd, char* buffer, size_t size, uint64_t at) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(at);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  DWORD got = 0;
  if (!ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &got, &where)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    FailWithLastError();
    return -1;
  }
  return got;
}

Dedupe ShareExtents(const PlainFile&, const FilePlace&, const PlainFile&, uint64_t&, int&) {
  return Dedupe::kUnsupported;
}

// The read-only flag stands for the rights, hidden and system for the other attributes:
// all of them belong to the file, not to a name. The owner and the access list are the
// file's too, yet are taken as the same here: comparing security descriptors is left to
// a later change.
bool CompareMetadata(const PlainFile& kept, const PlainFile& file, OwnMetadata& differs) {
  BY_HANDLE_FILE_INFORMATION a, b;
  if (!GetFileInformationByHandle(HandleOf(kept.fd.get()), &a) ||
      !GetFileInformationByHandle(HandleOf(file.fd.get()), &b)) {
    return FailWithLastError();
  }
  const DWORD changed = a.dwFileAttributes ^ b.dwFileAttributes;
  differs = (changed & FILE_ATTRIBUTE_READONLY)                           ? OwnMetadata::kRights
            : (changed & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) ? OwnMetadata::kAttributes
                                                                          : OwnMetadata::kSame;
  return true;
}

// A hard link to the kept file under a temporary name beside the path, renamed over
// the path once both are known to be the files compared.
bool ReplaceByHardLink(const PlainFile& kept, const std::string& kept_path, const FilePlace& place, PlainFile& file) {
  TempNames names(place.path, ".bytetwin-link-");
  std::string temp;
  for (int attempt = 0;; ++attempt) {
    temp = names.Next();
    if (MakeHardLink(kept_path, temp)) break;
    if (errno != EEXIST || attempt == 100) return false;
  }
  FileStamp temp_st, now;
  // Both files still as compared: a write to either since would be lost.
  if (!StampOf(temp, temp_st) || !Unchanged(temp_st, kept.stamp) || !StampOf(place.path, now) ||
      !Unchanged(now, file.stamp)) {
    DeleteFileW(WideText(temp).c_str());
    errno = kNotAsCompared;
    return false;
  }
  file.fd.reset();
  if (!MoveFileExW(WideText(temp).c_str(), WideText(place.path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    FailWithLastError();
    const int error = errno;
    DeleteFileW(WideText(temp).c_str());
    errno = error;
    return false;
  }
  return true;
}

}  // namespace kit::bytetwin
