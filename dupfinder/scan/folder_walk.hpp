#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "dupfinder/rows/row_store.hpp"
#include "dupfinder/scan/folder_listing.hpp"
#include "platform/job_progress.hpp"

namespace kit::dup {

// What the walk hands the visitor for one folder, on a worker thread.
struct WalkedFolder {
  int fd;                                   // the open folder; the walk closes it
  const std::string& path;                  // normal form
  bool listed;                              // false: the folder could not be listed
  const std::vector<FolderEntry>& entries;  // in the file system's order
};

// Where the visitor puts one folder's rows and the subfolders to walk.
class FolderRows {
 public:
  RowStore rows;  // the folder's own rows
  // Walks `path` (a subfolder of this folder) next; its rows will stand here,
  // after the rows added so far. A path past the platform's limit is passed over.
  void Enter(std::string path);

 private:
  friend class FolderWalk;
  std::vector<std::pair<size_t, std::string>> entered_;
};

// Makes one folder's rows. Runs on several workers at once, each with its own
// folder: it must touch no shared state except through atomics.
using FolderVisitor = std::function<void(const WalkedFolder& folder, FolderRows& out)>;

// Walks the tree below the open folder `fd` (whose path in normal form is
// `path`; the walk closes `fd`), visiting every folder once on `threads`
// workers, and appends to `rows` the rows of each folder with each subfolder's
// rows where the visitor entered it. The rows are the same whatever the number
// of workers. Subfolders that cannot be entered and links back to a folder
// already on the walk's own path are passed over. Cancel keeps the rows of the
// folders visited; nothing stays open.
void WalkFolders(int fd, const std::string& path, RowStore& rows, JobProgress& progress, unsigned threads,
                 const FolderVisitor& visit);

}  // namespace kit::dup
