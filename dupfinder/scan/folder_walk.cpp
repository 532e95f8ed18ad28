#include "dupfinder/scan/folder_walk.hpp"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/unique_fd.hpp"

namespace kit::dup {

// One folder of the walk. Folders are visited by several workers at once; the
// rows are collected from the finished tree afterwards.
struct WalkNode {
  std::string path;
  const WalkNode* parent = nullptr;
  FolderId id;
  bool has_id = false;
  RowStore rows;
  std::vector<std::pair<size_t, std::unique_ptr<WalkNode>>> subfolders;  // in the order entered
};

class FolderWalk {
 public:
  FolderWalk(JobProgress& progress, unsigned threads, const FolderVisitor& visit)
      : progress_(progress), threads_(std::max(1u, threads)), visit_(visit) {}

  void Run(WalkNode& root, int root_fd) {
    pending_ = 1;
    shared_.push_back({&root, root_fd});
    {
      std::vector<std::jthread> helpers;
      try {
        helpers.reserve(threads_ - 1);
        for (unsigned t = 1; t < threads_; ++t) helpers.emplace_back([this] { Work(); });
      } catch (...) {
        // No thread to spare (a tight address-space limit): the workers that started, and
        // this one, walk it all.
      }
      Work();
    }
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Task {
    WalkNode* node = nullptr;
    int fd = -1;  // -1: open by path
  };

  // Each worker walks its own stack and hands work over only when another
  // worker stands idle, so the workers rarely wait on each other.
  void Work() {
    std::vector<Task> local;
    std::vector<FolderEntry> entries;  // one listing buffer per worker
    FolderRows out;
    for (;;) {
      Task task;
      if (local.empty()) {
        std::unique_lock lock(mutex_);
        ++idle_;
        ready_.wait(lock, [this] { return !shared_.empty() || pending_ == 0; });
        --idle_;
        if (shared_.empty()) return;
        task = shared_.back();
        shared_.pop_back();
      } else {
        task = local.back();
        local.pop_back();
      }
      const size_t before = local.size();
      // Every task taken is counted off below, whatever happens in it: the others wait
      // for the count to reach 0. After a failure (out of memory) the rest only closes.
      if (!progress_.Cancelled() && !failed_.load()) {
        try {
          Visit(*task.node, task.fd, local, entries, out);
        } catch (...) {
          Fail(std::current_exception());
        }
      } else {
        UniqueFd unused(task.fd);
      }
      const size_t found = local.size() - before;
      std::lock_guard lock(mutex_);
      pending_ += found;
      --pending_;
      if (pending_ == 0) {
        ready_.notify_all();
      } else if (idle_ > 0 && local.size() > 1) {
        // The oldest tasks stand for the biggest untouched subtrees.
        const size_t give = local.size() / 2;
        try {
          shared_.insert(shared_.end(), local.begin(), local.begin() + give);
          local.erase(local.begin(), local.begin() + give);
          ready_.notify_all();
        } catch (const std::bad_alloc&) {
          // Keeps them to walk itself.
        }
      }
    }
  }

  void Visit(WalkNode& node, int fd, std::vector<Task>& found, std::vector<FolderEntry>& entries, FolderRows& out) {
    const UniqueFd folder(fd >= 0 ? fd : OpenFolderHandle(AT_FDCWD, node.path.c_str()));
    if (!folder) return;  // a subfolder that cannot be entered has no rows
    node.has_id = IdOfFolder(folder.get(), node.id);
    if (node.has_id && OnOwnPath(node)) return;  // a link back up the walk's own path
    const bool listed = ListFolder(folder.get(), entries);
    if (!listed) entries.clear();
    out.rows = RowStore();
    out.entered_.clear();
    visit_(WalkedFolder{folder.get(), node.path, listed, entries}, out);
    node.rows = std::move(out.rows);
    for (auto& [at, path] : out.entered_) {
      auto child = std::make_unique<WalkNode>();
      child->path = std::move(path);
      child->parent = &node;
      found.push_back({child.get(), -1});
      node.subfolders.emplace_back(at, std::move(child));
    }
  }

  void Fail(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::move(error);
    failed_ = true;
  }

  static bool OnOwnPath(const WalkNode& node) {
    for (const WalkNode* up = node.parent; up; up = up->parent) {
      if (up->has_id && up->id == node.id) return true;
    }
    return false;
  }

  JobProgress& progress_;
  const unsigned threads_;
  const FolderVisitor& visit_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Task> shared_;
  size_t pending_ = 0;  // tasks not yet finished, queued or running
  unsigned idle_ = 0;
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;  // the first failure of a visit, rethrown once all workers ended
};

namespace {

// Moves a folder's rows, with each subfolder's at its place, to the end of `out`.
void Collect(WalkNode& node, RowStore& out) {
  const uint64_t shift = out.texts.AddArena(node.rows.texts);
  node.rows.texts.Clear();
  const std::vector<Row>& rows = node.rows.rows;
  size_t next = 0;
  auto move_rows_until = [&](size_t end) {
    for (; next < end; ++next) {
      Row row = rows[next];
      row.name.offset = row.name.offset + shift;
      row.folder.offset = row.folder.offset + shift;
      out.rows.push_back(row);
    }
  };
  for (auto& [at, sub] : node.subfolders) {
    move_rows_until(at);
    Collect(*sub, out);
    sub.reset();
  }
  move_rows_until(rows.size());
}

}  // namespace

void FolderRows::Enter(std::string path) {
  if (WithinPathLimit(path)) entered_.emplace_back(rows.rows.size(), std::move(path));
}

void WalkFolders(int fd, const std::string& path, RowStore& rows, JobProgress& progress, unsigned threads,
                 const FolderVisitor& visit) {
  WalkNode root;
  root.path = path;
  FolderWalk(progress, threads, visit).Run(root, fd);
  Collect(root, rows);
}

}  // namespace kit::dup
