#include "bytetwin/link_replace.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dupfinder/partner_groups.hpp"
#include "platform/path_parts.hpp"
#include "platform/unique_fd.hpp"

namespace kit::bytetwin {
namespace {

constexpr size_t kBlock = 1 << 20;
// Most file systems share at most this much per request.
constexpr uint64_t kDedupeStep = 16 << 20;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Still the file that was compared: same inode, size and modification time.
bool Unchanged(const struct stat& a, const struct stat& b) {
  return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

LinkStatus StatusOf(int error) {
  if (error == EACCES || error == EPERM || error == EROFS) return LinkStatus::kNoPermission;
  if (error == ELOOP) return LinkStatus::kNotAFile;
  return LinkStatus::kFailed;
}

// A plain file opened for reading, never through a link.
int OpenFile(const std::string& path, int flags, struct stat& st) {
  UniqueFd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return -1;
  if (::fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = ELOOP;  // read as "not a plain file"
    return -1;
  }
  return fd.release();
}

// Whether both files hold the same bytes; -1 with errno on a read error or Cancel.
int SameBytes(int a, int b, uint64_t size, dup::Progress& progress) {
  std::unique_ptr<char[]> one(new char[kBlock]), two(new char[kBlock]);
  for (uint64_t at = 0;;) {
    if (progress.Cancelled()) {
      errno = ECANCELED;
      return -1;
    }
    const ssize_t n = ::pread(a, one.get(), kBlock, static_cast<off_t>(at));
    if (n < 0) return -1;
    size_t got = 0;
    while (got < static_cast<size_t>(n)) {
      const ssize_t m = ::pread(b, two.get() + got, static_cast<size_t>(n) - got, static_cast<off_t>(at + got));
      if (m < 0) return -1;
      if (m == 0) return 0;  // the other one ends first
      got += static_cast<size_t>(m);
    }
    if (n == 0) {
      char extra;
      const ssize_t m = ::pread(b, &extra, 1, static_cast<off_t>(at));
      if (m < 0) return -1;
      return m == 0 && at == size;
    }
    if (std::memcmp(one.get(), two.get(), static_cast<size_t>(n)) != 0) return 0;
    at += static_cast<uint64_t>(n);
    progress.bytes_done += static_cast<uint64_t>(n);
  }
}

enum class Dedupe { kDone, kUnsupported, kDiffers, kError };

// Asks the file system to share `source`'s bytes with `target`'s, comparing them as
// it goes. Adds what it shared to `shared`.
Dedupe ShareExtents(int source, int target, uint64_t size, uint64_t& shared, int& error) {
  alignas(file_dedupe_range) char buffer[sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info)] = {};
  auto* range = reinterpret_cast<file_dedupe_range*>(buffer);
  for (uint64_t at = 0; at < size;) {
    std::memset(buffer, 0, sizeof buffer);
    range->src_offset = at;
    range->src_length = std::min(kDedupeStep, size - at);
    range->dest_count = 1;
    range->info[0].dest_fd = target;
    range->info[0].dest_offset = at;
    if (::ioctl(source, FIDEDUPERANGE, range) != 0) {
      error = errno;
      if (error == EOPNOTSUPP || error == ENOTTY || error == EINVAL || error == EXDEV) return Dedupe::kUnsupported;
      return Dedupe::kError;
    }
    const file_dedupe_range_info& info = range->info[0];
    if (info.status == FILE_DEDUPE_RANGE_DIFFERS) return Dedupe::kDiffers;
    if (info.status < 0) {
      error = -info.status;
      if (at == 0 && (error == EOPNOTSUPP || error == EINVAL)) return Dedupe::kUnsupported;
      return Dedupe::kError;
    }
    if (info.bytes_deduped == 0) break;
    at += info.bytes_deduped;
    shared += info.bytes_deduped;
  }
  return Dedupe::kDone;
}

std::string FolderOf(const std::string& path) {
  const std::string folder = DirectoryPart(path);
  return folder.empty() ? "." : folder;
}

// A fresh name beside `path` that `make` can create; false with errno when none.
template <typename Make>
bool TempBeside(const std::string& path, std::string& temp, Make make) {
  std::random_device random;
  const std::string folder = FolderOf(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    temp = folder + "/.bytetwin-link-" + suffix;
    if (make(temp)) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

class Replacer {
 public:
  Replacer(const dup::RowStore& store, bool hard_links_allowed, dup::Progress& progress)
      : store_(store), hard_links_(hard_links_allowed), progress_(progress) {
    const dup::PartnerGroups groups = dup::GroupPartners(store.rows);
    members_.resize(groups.count);
    group_of_.assign(store.rows.size(), SIZE_MAX);
    for (size_t i = 0; i < store.rows.size(); ++i) {
      if (!groups.Duplicated(i)) continue;
      group_of_[i] = groups.id_of[i];
      members_[groups.id_of[i]].push_back(i);
    }
  }

  LinkReplacement Run() {
    LinkReplacement out;
    for (size_t i = 0; i < store_.rows.size() && !progress_.Cancelled(); ++i) {
      if (!store_.rows[i].checked) continue;
      LinkResult result = Replace(i);
      if (result.error == ECANCELED) break;
      out.bytes_freed += result.bytes_freed;
      out.rows.push_back(result);
    }
    return out;
  }

 private:
  LinkResult Replace(size_t i) {
    LinkResult result;
    result.row = i;
    const std::string path = store_.RowPath(store_.rows[i]);
    progress_.SetCurrent(path);
    struct stat st;
    const UniqueFd fd(OpenFile(path, O_RDONLY, st));
    if (!fd) return Fail(result, errno);

    // The first unchecked partner on this file system with the same bytes stays.
    bool other_file_system = false, changed = false;
    struct stat kept_st;
    UniqueFd kept;
    static const std::vector<size_t> kNoPartners;
    const std::vector<size_t>& partners = group_of_[i] == SIZE_MAX ? kNoPartners : members_[group_of_[i]];
    for (const size_t k : partners) {
      if (kept) break;
      if (k == i || store_.rows[k].checked) continue;
      UniqueFd candidate(OpenFile(store_.RowPath(store_.rows[k]), O_RDONLY, kept_st));
      if (!candidate) continue;
      if (kept_st.st_dev != st.st_dev) {
        other_file_system = true;
        continue;
      }
      result.kept_row = k;
      if (SameFile(kept_st, st)) {
        result.status = LinkStatus::kAlreadyOne;
        return result;
      }
      const int same = kept_st.st_size == st.st_size
                           ? SameBytes(candidate.get(), fd.get(), static_cast<uint64_t>(st.st_size), progress_)
                           : 0;
      if (same < 0) return Fail(result, errno);
      if (same) {
        kept = std::move(candidate);
      } else {
        changed = true;
      }
    }
    if (!kept) {
      result.kept_row = SIZE_MAX;
      result.status = changed             ? LinkStatus::kChanged
                      : other_file_system ? LinkStatus::kOtherFileSystem
                                          : LinkStatus::kNoKeptCopy;
      return result;
    }

    // Shared extents first: each path stays a file of its own. The target may need
    // to be open for writing; nothing is written through it.
    UniqueFd writable(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat writable_st;
    if (writable && (::fstat(writable.get(), &writable_st) != 0 || !SameFile(writable_st, st))) writable.reset();
    uint64_t shared = 0;
    int error = 0;
    const Dedupe dedupe = ShareExtents(kept.get(), writable ? writable.get() : fd.get(),
                                       static_cast<uint64_t>(st.st_size), shared, error);
    if (dedupe == Dedupe::kDone) {
      result.status = LinkStatus::kShared;
      result.bytes_freed = shared;
      return result;
    }
    if (dedupe == Dedupe::kDiffers) {
      result.status = LinkStatus::kChanged;
      return result;
    }
    if (dedupe == Dedupe::kError) return Fail(result, error);
    if (!hard_links_) {
      result.status = LinkStatus::kNeedsHardLink;
      return result;
    }
    return HardLink(result, path, kept.get(), kept_st, st);
  }

  // A hard link to the compared kept file under a temporary name, renamed over the
  // path once the path is known to be the file compared.
  LinkResult HardLink(LinkResult& result, const std::string& path, int kept, const struct stat& kept_st,
                      const struct stat& st) {
    char own[32];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", kept);
    std::string temp;
    const bool made = TempBeside(path, temp, [&](const std::string& name) {
      return ::linkat(AT_FDCWD, own, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (!made) return Fail(result, errno);
    struct stat temp_st, now;
    // Both files still as compared: a write to either since would be lost.
    const bool linked_kept = ::lstat(temp.c_str(), &temp_st) == 0 && Unchanged(temp_st, kept_st);
    const bool path_same = ::lstat(path.c_str(), &now) == 0 && Unchanged(now, st);
    if (!linked_kept || !path_same) {
      ::unlink(temp.c_str());
      result.status = LinkStatus::kChanged;
      return result;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      const int error = errno;
      ::unlink(temp.c_str());
      return Fail(result, error);
    }
    result.status = LinkStatus::kLinked;
    // Space comes free only where the path was the file's last name.
    if (now.st_nlink == 1) result.bytes_freed = static_cast<uint64_t>(now.st_blocks) * 512;
    return result;
  }

  static LinkResult Fail(LinkResult& result, int error) {
    result.status = StatusOf(error);
    result.error = error;
    result.kept_row = SIZE_MAX;
    return result;
  }

  const dup::RowStore& store_;
  const bool hard_links_;
  dup::Progress& progress_;
  std::vector<std::vector<size_t>> members_;  // per partner group, in list order
  std::vector<size_t> group_of_;              // per row; SIZE_MAX without partners
};

}  // namespace

LinkReplacement ReplaceWithLinks(const dup::RowStore& store, bool hard_links_allowed, dup::Progress& progress) {
  return Replacer(store, hard_links_allowed, progress).Run();
}

}  // namespace kit::bytetwin
