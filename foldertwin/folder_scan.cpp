#include <cerrno>

#include "dupfinder/scan/folder_walk.hpp"
#include "dupfinder/scan/worker_threads.hpp"
#include "foldertwin/folder_kind.hpp"
#include "platform/io_error.hpp"
#include "platform/path_parts.hpp"

namespace kit::foldertwin {
namespace {

using dup::EntryKind;
using dup::FolderEntry;

void AppendRow(dup::RowStore& rows, const std::string& path, int64_t size) {
  // Both cells are slices of the folder's full path: the name is its last
  // component, the folder cell the part before it.
  const dup::TextRef whole = rows.texts.Add(path);
  const size_t name_length = NamePart(path).size();
  dup::Row row;
  row.folder = whole;
  row.folder.length = DirectoryPart(path).size();
  row.name = whole;
  row.name.offset = whole.offset + (path.size() - name_length);
  row.name.length = name_length;
  row.size = size;
  rows.rows.push_back(row);
}

// A listed folder's row; every subfolder's rows come after it.
void AddFolderRow(const dup::WalkedFolder& folder, dup::FolderRows& out, kit::JobProgress& progress) {
  if (!folder.listed) return;  // a folder that cannot be listed has no row and no subfolders
  AppendRow(out.rows, folder.path, FolderSize(folder.fd, folder.entries));
  uint64_t files = 0;
  for (const FolderEntry& entry : folder.entries) {
    if (entry.kind == EntryKind::kFile) ++files;
    if (entry.kind == EntryKind::kFolder) out.Enter(dup::JoinPath(folder.path, entry.name));
  }
  progress.files.fetch_add(files, std::memory_order_relaxed);
  if ((progress.folders.fetch_add(1, std::memory_order_relaxed) & 63) == 0) progress.SetCurrent(folder.path);
}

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

void ScanFolderTree(const std::string& path, dup::ScanCursor& cursor, dup::RowStore& rows, kit::JobProgress& progress) {
  const std::string absolute = cursor.Resolve(path);
  if (dup::PathKind(absolute) != EntryKind::kFolder) return;
  const int fd = dup::OpenFolderHandle(AT_FDCWD, absolute.c_str());
  if (fd < 0) throw IoErrorFromErrno(errno);
  cursor.MoveTo(absolute);
  dup::WalkFolders(fd, absolute, rows, progress, dup::WorkerThreads(),
                   [&](const dup::WalkedFolder& folder, dup::FolderRows& out) { AddFolderRow(folder, out, progress); });
}

}  // namespace kit::foldertwin
