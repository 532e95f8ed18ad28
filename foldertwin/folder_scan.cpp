#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "folder_kind.hpp"
#include "platform/io_error.hpp"
#include "platform/path_parts.hpp"

namespace kit::foldertwin {
namespace {

using dup::EntryKind;
using dup::FolderEntry;
using dup::FolderId;

class Walk {
 public:
  Walk(dup::RowStore& rows, dup::Progress& progress) : rows_(rows), progress_(progress) {}

  // `fd` is open on the folder at `path` (normal form); the walk closes it.
  void Folder(int fd, std::string& path) {
    FolderId id;
    const bool known = dup::IdOfFolder(fd, id);
    std::vector<FolderEntry> entries;
    const bool listed = dup::ListFolder(fd, entries);
    if (listed && !progress_.Cancelled()) {
      AppendRow(path, FolderSize(fd, entries));
      for (const FolderEntry& entry : entries) {
        if (entry.kind == EntryKind::kFile) progress_.files.fetch_add(1, std::memory_order_relaxed);
      }
      if (known) on_path_.push_back(id);
      for (const FolderEntry& entry : entries) {
        if (entry.kind != EntryKind::kFolder || progress_.Cancelled()) continue;
        const size_t length = path.size();
        path = dup::JoinPath(path, entry.name);
        if (path.size() < PATH_MAX) Enter(fd, entry.name, path);
        path.resize(length);
      }
      if (known) on_path_.pop_back();
    }
    ::close(fd);
  }

 private:
  void Enter(int parent_fd, const std::string& name, std::string& path) {
    const int fd = dup::OpenFolder(parent_fd, name.c_str());
    if (fd < 0) return;  // a subfolder that cannot be entered has no rows
    FolderId id;
    if (dup::IdOfFolder(fd, id) && std::find(on_path_.begin(), on_path_.end(), id) != on_path_.end()) {
      ::close(fd);  // a link back up the walk's own path
      return;
    }
    Folder(fd, path);
  }

  void AppendRow(const std::string& path, int64_t size) {
    // Both cells are slices of the folder's full path: the name is its last
    // component, the folder cell the part before it.
    const dup::TextRef whole = rows_.texts.Add(path);
    const size_t folder_length = DirectoryPart(path).size();
    const size_t name_length = NamePart(path).size();
    dup::Row row;
    row.folder = whole;
    row.folder.length = folder_length;
    row.name = whole;
    row.name.offset = whole.offset + (path.size() - name_length);
    row.name.length = name_length;
    row.size = size;
    rows_.rows.push_back(row);
    progress_.folders.fetch_add(1, std::memory_order_relaxed);
    if ((rows_.rows.size() & 63) == 1) progress_.SetCurrent(path);
  }

  dup::RowStore& rows_;
  dup::Progress& progress_;
  std::vector<FolderId> on_path_;
};

}  // namespace

int64_t FolderSize(int dir_fd, const std::vector<FolderEntry>& entries) {
  // Unsigned, so a sum past the range wraps instead of overflowing; the -1 of a
  // file that cannot be opened still counts as -1.
  uint64_t sum = 0;
  for (const FolderEntry& entry : entries) {
    if (entry.kind == EntryKind::kFile) sum += static_cast<uint64_t>(dup::OpenFileSize(dir_fd, entry.name.c_str()));
  }
  return static_cast<int64_t>(sum);
}

void ScanPath(const std::string& path, dup::ScanCursor& cursor, dup::RowStore& rows, dup::Progress& progress) {
  std::string absolute = cursor.Resolve(path);
  struct stat st;
  if (::stat(absolute.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  const int fd = dup::OpenFolder(AT_FDCWD, absolute.c_str());
  if (fd < 0) throw IoErrorFromErrno(errno);
  cursor.MoveTo(absolute);
  Walk(rows, progress).Folder(fd, absolute);
}

}  // namespace kit::foldertwin
