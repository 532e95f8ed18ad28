#include "bytetwin/file_walk.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dupfinder/folder_listing.hpp"

namespace kit::bytetwin {
namespace {

using dup::EntryKind;
using dup::FolderEntry;
using dup::FolderId;

// The folders above one being walked, for spotting a link back up the path.
struct Ancestor {
  FolderId id;
  std::shared_ptr<const Ancestor> parent;
};

bool OnPath(const Ancestor* ancestor, const FolderId& id) {
  for (; ancestor != nullptr; ancestor = ancestor->parent.get()) {
    if (ancestor->id == id) return true;
  }
  return false;
}

// One folder's own rows, in listing order, and its subfolders with the place
// among those rows where each one's rows go.
struct Folder {
  std::string path;
  std::shared_ptr<const Ancestor> above;
  int fd = -1;  // open already (the walk's root) or -1
  dup::RowStore rows;
  std::vector<std::pair<size_t, std::unique_ptr<Folder>>> subfolders;
};

class Walk {
 public:
  explicit Walk(dup::Progress& progress) : progress_(progress) {}

  void Run(Folder& root, unsigned threads) {
    Push(&root);
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back([this] { Work(); });
    Work();
  }

 private:
  void Push(Folder* folder) {
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(folder);
      ++unfinished_;
    }
    wake_.notify_one();
  }

  void Work() {
    std::vector<FolderEntry> entries;  // one listing buffer per worker
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !waiting_.empty() || unfinished_ == 0; });
      if (waiting_.empty()) return;
      // The newest first: depth first, so few folders wait at a time.
      Folder* folder = waiting_.back();
      waiting_.pop_back();
      lock.unlock();
      List(*folder, entries);
      lock.lock();
      if (--unfinished_ == 0) wake_.notify_all();
    }
  }

  void List(Folder& folder, std::vector<FolderEntry>& entries) {
    if (progress_.Cancelled()) {
      if (folder.fd >= 0) ::close(folder.fd);
      return;
    }
    const int fd = folder.fd >= 0 ? folder.fd : dup::OpenFolder(AT_FDCWD, folder.path.c_str());
    if (fd < 0) return;  // a subfolder that cannot be entered is passed over
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    FolderId id;
    const bool known = dup::IdOfFolder(fd, id);
    if (known && OnPath(folder.above.get(), id)) return;  // a link back up the walk's own path
    std::shared_ptr<const Ancestor> here =
        known ? std::make_shared<const Ancestor>(Ancestor{id, folder.above}) : folder.above;

    dup::ListFolder(fd, entries);
    progress_.folders.fetch_add(1, std::memory_order_relaxed);
    // Siblings share one folder cell text, added with the first of them.
    bool folder_cell_added = false;
    dup::TextRef folder_cell;
    const size_t length = folder.path.size();
    // Each entry's path is built in place after the folder's.
    std::string path = dup::JoinPath(folder.path, "");
    const size_t prefix = path.size();
    for (const FolderEntry& entry : entries) {
      if (progress_.Cancelled()) break;
      if (entry.kind == EntryKind::kOther) continue;
      path.resize(prefix);
      path += entry.name;
      if (WithinPathLimit(path.size())) {
        if (entry.kind == EntryKind::kFolder) {
          auto sub = std::make_unique<Folder>();
          sub->path = path;
          sub->above = here;
          Folder* queued = sub.get();
          folder.subfolders.emplace_back(folder.rows.size(), std::move(sub));
          Push(queued);
        } else {
          if (!folder_cell_added) {
            folder_cell = folder.rows.texts.Add(std::string_view(path).substr(0, length));
            folder_cell_added = true;
          }
          dup::Row row;
          row.folder = folder_cell;
          row.name = folder.rows.texts.Add(entry.name);
          row.size = dup::OpenFileSize(fd, entry.name.c_str());
          folder.rows.rows.push_back(row);
          if ((progress_.files.fetch_add(1, std::memory_order_relaxed) & 255) == 0) progress_.SetCurrent(path);
        }
      }
    }
  }

  dup::Progress& progress_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Folder*> waiting_;
  size_t unfinished_ = 0;
};

// Moves a folder's rows, with each subfolder's at its place, to the end of `out`.
void Collect(Folder& folder, dup::RowStore& out) {
  const uint64_t shift = out.texts.AddArena(folder.rows.texts);
  folder.rows.texts.Clear();
  const std::vector<dup::Row>& rows = folder.rows.rows;
  size_t next = 0;
  auto move_rows_until = [&](size_t end) {
    for (; next < end; ++next) {
      dup::Row row = rows[next];
      row.name.offset = row.name.offset + shift;
      row.folder.offset = row.folder.offset + shift;
      out.rows.push_back(row);
    }
  };
  for (auto& [at, sub] : folder.subfolders) {
    move_rows_until(at);
    Collect(*sub, out);
    sub.reset();
  }
  move_rows_until(rows.size());
}

}  // namespace

bool WithinPathLimit(size_t length) { return length < PATH_MAX; }

void WalkFolder(int fd, const std::string& path, dup::RowStore& rows, dup::Progress& progress, unsigned threads) {
  Folder root;
  root.path = path;
  root.fd = fd;
  Walk(progress).Run(root, std::max(1u, threads));
  Collect(root, rows);
}

}  // namespace kit::bytetwin
