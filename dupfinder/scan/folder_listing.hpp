#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_parts.hpp"

#ifdef _WIN32
// Windows has no descriptor for the working folder; a path relative to it goes
// with this in its place.
#define AT_FDCWD (-100)
#else
#include <fcntl.h>  // AT_FDCWD
#endif

namespace kit::dup {

// What a finder makes of a folder entry. A link counts as what it points to; a
// link that points nowhere (or round in a loop) is `kDangling`: nothing to read
// there. A link whose end cannot be looked at counts as a file (that cannot be
// opened). FIFOs, sockets and devices are no files with contents: they are
// `kOther` and passed over.
enum class EntryKind : uint8_t { kFolder, kFile, kDangling, kOther };

struct FolderEntry {
  std::string name;
  EntryKind kind;
};

// Every entry of the open folder `dir_fd` except "." and "..", in the order the
// file system lists them. Returns false when the folder cannot be listed at all.
// `dir_fd` must be freshly opened; it stays open and its own.
bool ListFolder(int dir_fd, std::vector<FolderEntry>& entries);

// Opens a folder for listing (through OpenAt); -1 with errno on failure.
int OpenFolderHandle(int dir_fd, const char* path);

// The size of a file as an open handle reports it, or -1 when it cannot be
// opened. Opening never blocks.
int64_t OpenFileSize(int dir_fd, const char* name);

// Folder identity for spotting a link back to a folder already on the walk's path.
struct FolderId {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FolderId&, const FolderId&) = default;
};
bool IdOfFolder(int dir_fd, FolderId& id);

// What a path of its own names, followed to its end: a link that points nowhere
// is `kDangling`; a path that cannot be looked at at all is `kOther`.
EntryKind PathKind(const std::string& path);

// The path with every link resolved, as the system reports it; empty when that
// cannot be had.
std::string ResolvedPath(const std::string& path);

// Whether a full path (in UTF-8) stays within the platform's path limit with its
// terminating NUL: PATH_MAX bytes on Linux, MAX_PATH UTF-16 units on Windows.
bool WithinPathLimit(std::string_view path);

// `folder` + "/" + `name`, without doubling the separator of the root.
using kit::JoinPath;

}  // namespace kit::dup
