#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "dupfinder/duplicate_pass.hpp"
#include "folder_kind.hpp"
#include "platform/io_error.hpp"
#include "platform/path_parts.hpp"

namespace kit::foldertwin {
namespace {

using dup::EntryKind;
using dup::FolderEntry;
using dup::FolderId;

// One folder of the walk. Folders are listed by several workers at once; the
// rows come from the finished tree, in pre-order, afterwards.
struct Node {
  std::string path;  // normal form
  const Node* parent = nullptr;
  FolderId id;
  bool has_id = false;
  bool has_row = false;
  int64_t size = 0;
  std::vector<std::unique_ptr<Node>> children;  // subfolders in listing order
};

class Walk {
 public:
  Walk(dup::Progress& progress, unsigned threads) : progress_(progress), threads_(std::max(1u, threads)) {}

  void Run(Node& root, int root_fd) {
    pending_ = 1;
    shared_.push_back({&root, root_fd});
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads_; ++t) helpers.emplace_back([this] { Work(); });
    Work();
  }

 private:
  struct Task {
    Node* node;
    int fd;  // -1: open by path
  };

  // Each worker walks its own stack and hands work over only when another
  // worker stands idle, so the workers rarely wait on each other.
  void Work() {
    std::vector<Task> local;
    std::vector<FolderEntry> entries;  // one listing buffer per worker
    for (;;) {
      if (local.empty()) {
        std::unique_lock lock(mutex_);
        ++idle_;
        ready_.wait(lock, [this] { return !shared_.empty() || pending_ == 0; });
        --idle_;
        if (shared_.empty()) return;
        local.push_back(shared_.back());
        shared_.pop_back();
      }
      const Task task = local.back();
      local.pop_back();
      const size_t before = local.size();
      if (!progress_.Cancelled()) {
        Visit(*task.node, task.fd, local, entries);
      } else if (task.fd >= 0) {
        ::close(task.fd);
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
        shared_.insert(shared_.end(), local.begin(), local.begin() + give);
        local.erase(local.begin(), local.begin() + give);
        ready_.notify_all();
      }
    }
  }

  void Visit(Node& node, int fd, std::vector<Task>& found, std::vector<FolderEntry>& entries) {
    if (fd < 0) fd = dup::OpenFolder(AT_FDCWD, node.path.c_str());
    if (fd < 0) return;  // a subfolder that cannot be entered has no rows
    node.has_id = dup::IdOfFolder(fd, node.id);
    if (node.has_id && OnOwnPath(node)) {  // a link back up the walk's own path
      ::close(fd);
      return;
    }
    if (dup::ListFolder(fd, entries)) {
      node.size = FolderSize(fd, entries);
      node.has_row = true;
      uint64_t files = 0;
      for (const FolderEntry& entry : entries) {
        if (entry.kind == EntryKind::kFile) ++files;
        if (entry.kind != EntryKind::kFolder) continue;
        std::string path = dup::JoinPath(node.path, entry.name);
        if (path.size() >= PATH_MAX) continue;  // beyond the path limit: not entered
        auto child = std::make_unique<Node>();
        child->path = std::move(path);
        child->parent = &node;
        found.push_back({child.get(), -1});
        node.children.push_back(std::move(child));
      }
      progress_.files.fetch_add(files, std::memory_order_relaxed);
      if ((progress_.folders.fetch_add(1, std::memory_order_relaxed) & 63) == 0) progress_.SetCurrent(node.path);
    }
    ::close(fd);
  }

  static bool OnOwnPath(const Node& node) {
    for (const Node* up = node.parent; up; up = up->parent) {
      if (up->has_id && up->id == node.id) return true;
    }
    return false;
  }

  dup::Progress& progress_;
  const unsigned threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Task> shared_;
  size_t pending_ = 0;  // tasks not yet finished, queued or running
  unsigned idle_ = 0;
};

void AppendRow(dup::RowStore& rows, const Node& node) {
  // Both cells are slices of the folder's full path: the name is its last
  // component, the folder cell the part before it.
  const dup::TextRef whole = rows.texts.Add(node.path);
  const size_t name_length = NamePart(node.path).size();
  dup::Row row;
  row.folder = whole;
  row.folder.length = DirectoryPart(node.path).size();
  row.name = whole;
  row.name.offset = whole.offset + (node.path.size() - name_length);
  row.name.length = name_length;
  row.size = node.size;
  rows.rows.push_back(row);
}

void AppendRows(dup::RowStore& rows, const Node& root) {
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (!node->has_row) continue;
    AppendRow(rows, *node);
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) stack.push_back(child->get());
  }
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

void ScanPath(const std::string& path, dup::ScanCursor& cursor, dup::RowStore& rows, dup::Progress& progress) {
  const std::string absolute = cursor.Resolve(path);
  struct stat st;
  if (::stat(absolute.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  const int fd = dup::OpenFolder(AT_FDCWD, absolute.c_str());
  if (fd < 0) throw IoErrorFromErrno(errno);
  cursor.MoveTo(absolute);
  Node root;
  root.path = absolute;
  Walk(progress, dup::ChecksumThreads()).Run(root, fd);
  AppendRows(rows, root);
}

}  // namespace kit::foldertwin
