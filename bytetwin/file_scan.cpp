#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "bytetwin/file_kind.hpp"
#include "dupfinder/folder_listing.hpp"
#include "platform/path_parts.hpp"

namespace kit::bytetwin {
namespace {

using dup::EntryKind;
using dup::FolderEntry;
using dup::FolderId;

// A full path the platform can still open, its terminating NUL included.
bool WithinPathLimit(size_t length) { return length < PATH_MAX; }

void AppendRow(dup::RowStore& rows, dup::TextRef folder, std::string_view name, int64_t size) {
  dup::Row row;
  row.folder = folder;
  row.name = rows.texts.Add(name);
  row.size = size;
  rows.rows.push_back(row);
}

// What the scan makes of a path of its own: a file (a link that points nowhere
// included, as the listing counts it), a folder, or something to pass over.
EntryKind KindOfPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
    return S_ISREG(st.st_mode) ? EntryKind::kFile : EntryKind::kOther;
  }
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? EntryKind::kFile : EntryKind::kOther;
}

class Walk {
 public:
  Walk(dup::RowStore& rows, dup::Progress& progress) : rows_(rows), progress_(progress) {}

  // `fd` is open on the folder at `path` (normal form); the walk closes it.
  void Folder(int fd, std::string& path) {
    FolderId id;
    const bool known = dup::IdOfFolder(fd, id);
    std::vector<FolderEntry> entries;
    dup::ListFolder(fd, entries);
    progress_.folders.fetch_add(1, std::memory_order_relaxed);
    if (known) on_path_.push_back(id);
    // Siblings share one folder cell text, added with the first of them.
    std::optional<dup::TextRef> folder_cell;
    const size_t length = path.size();
    for (const FolderEntry& entry : entries) {
      if (progress_.Cancelled()) break;
      if (entry.kind == EntryKind::kOther) continue;
      path = dup::JoinPath(path, entry.name);
      if (WithinPathLimit(path.size())) {
        if (entry.kind == EntryKind::kFolder) {
          Enter(fd, entry.name, path);
        } else {
          if (!folder_cell) folder_cell = rows_.texts.Add(std::string_view(path).substr(0, length));
          AppendRow(rows_, *folder_cell, entry.name, dup::OpenFileSize(fd, entry.name.c_str()));
          if ((progress_.files.fetch_add(1, std::memory_order_relaxed) & 255) == 0) progress_.SetCurrent(path);
        }
      }
      path.resize(length);
    }
    if (known) on_path_.pop_back();
    ::close(fd);
  }

 private:
  void Enter(int parent_fd, const std::string& name, std::string& path) {
    const int fd = dup::OpenFolder(parent_fd, name.c_str());
    if (fd < 0) return;  // a subfolder that cannot be entered is passed over
    FolderId id;
    if (dup::IdOfFolder(fd, id) && std::find(on_path_.begin(), on_path_.end(), id) != on_path_.end()) {
      ::close(fd);  // a link back up the walk's own path
      return;
    }
    Folder(fd, path);
  }

  dup::RowStore& rows_;
  dup::Progress& progress_;
  std::vector<FolderId> on_path_;
};

}  // namespace

void AddFileRow(const std::string& path, dup::RowStore& rows) {
  if (!WithinPathLimit(path.size()) || KindOfPath(path) != EntryKind::kFile) return;
  AppendRow(rows, rows.texts.Add(DirectoryPart(path)), NamePart(path), dup::OpenFileSize(AT_FDCWD, path.c_str()));
}

void ScanPath(const std::string& path, dup::ScanCursor& cursor, dup::RowStore& rows, dup::Progress& progress) {
  std::string absolute = cursor.Resolve(path);
  switch (KindOfPath(absolute)) {
    case EntryKind::kFile:
      AddFileRow(absolute, rows);
      progress.files.fetch_add(1, std::memory_order_relaxed);
      return;
    case EntryKind::kOther: return;
    case EntryKind::kFolder: break;
  }
  const int fd = dup::OpenFolder(AT_FDCWD, absolute.c_str());
  if (fd < 0) return;  // a folder that cannot be entered adds nothing, silently
  cursor.MoveTo(absolute);
  Walk(rows, progress).Folder(fd, absolute);
}

}  // namespace kit::bytetwin
