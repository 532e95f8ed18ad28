#include "bytetwin/file_kind.hpp"
#include "bytetwin/file_walk.hpp"
#include "dupfinder/scan/folder_listing.hpp"
#include "dupfinder/scan/folder_walk.hpp"
#include "dupfinder/scan/worker_threads.hpp"
#include "platform/path_parts.hpp"

namespace kit::bytetwin {
namespace {

using dup::EntryKind;

// What the scan makes of a path of its own: a file (a link that points nowhere
// included, as the listing counts it), a folder, or something to pass over.
EntryKind KindOfPath(const std::string& path) {
  const EntryKind kind = dup::PathKind(path);
  return kind == EntryKind::kDangling ? EntryKind::kFile : kind;
}

}  // namespace

void AddFileRow(const std::string& path, dup::RowStore& rows) {
  if (!dup::WithinPathLimit(path) || KindOfPath(path) != EntryKind::kFile) return;
  dup::Row row;
  row.folder = rows.texts.Add(DirectoryPart(path));
  row.name = rows.texts.Add(NamePart(path));
  row.size = dup::OpenFileSize(AT_FDCWD, path.c_str());
  rows.rows.push_back(row);
}

void ScanFilesAt(const std::string& path, dup::ScanCursor& cursor, dup::RowStore& rows, kit::JobProgress& progress) {
  std::string absolute = cursor.Resolve(path);
  switch (KindOfPath(absolute)) {
    case EntryKind::kFile:
    case EntryKind::kDangling:
      AddFileRow(absolute, rows);
      progress.files.fetch_add(1, std::memory_order_relaxed);
      return;
    case EntryKind::kOther: return;
    case EntryKind::kFolder: break;
  }
  const int fd = dup::OpenFolderHandle(AT_FDCWD, absolute.c_str());
  if (fd < 0) return;  // a folder that cannot be entered adds nothing, silently
  cursor.MoveTo(absolute);
  ListFilesBelow(fd, absolute, rows, progress, dup::WorkerThreads());
}

}  // namespace kit::bytetwin
