#include "bytetwin/file_walk.hpp"

#include "dupfinder/scan/folder_walk.hpp"

namespace kit::bytetwin {
namespace {

using dup::EntryKind;
using dup::FolderEntry;

// One folder's files as rows; its subfolders are entered where they are met.
void AddFolderFiles(const dup::WalkedFolder& folder, dup::FolderRows& out, kit::JobProgress& progress) {
  progress.folders.fetch_add(1, std::memory_order_relaxed);
  // Siblings share one folder cell text, added with the first of them.
  bool folder_cell_added = false;
  dup::TextRef folder_cell;
  const size_t length = folder.path.size();
  // Each entry's path is built in place after the folder's.
  std::string path = dup::JoinPath(folder.path, "");
  const size_t prefix = path.size();
  for (const FolderEntry& entry : folder.entries) {
    if (progress.Cancelled()) break;
    if (entry.kind == EntryKind::kOther) continue;
    path.resize(prefix);
    path += entry.name;
    if (!dup::WithinPathLimit(path)) continue;
    if (entry.kind == EntryKind::kFolder) {
      out.Enter(path);
      continue;
    }
    if (!folder_cell_added) {
      folder_cell = out.rows.texts.Add(std::string_view(path).substr(0, length));
      folder_cell_added = true;
    }
    dup::Row row;
    row.folder = folder_cell;
    row.name = out.rows.texts.Add(entry.name);
    row.size = dup::OpenFileSize(folder.fd, entry.name.c_str());
    out.rows.rows.push_back(row);
    if ((progress.files.fetch_add(1, std::memory_order_relaxed) & 255) == 0) progress.SetCurrent(path);
  }
}

}  // namespace

void ListFilesBelow(int fd, const std::string& path, dup::RowStore& rows, kit::JobProgress& progress,
                    unsigned threads) {
  dup::WalkFolders(fd, path, rows, progress, threads, [&](const dup::WalkedFolder& folder, dup::FolderRows& out) {
    AddFolderFiles(folder, out, progress);
  });
}

}  // namespace kit::bytetwin
