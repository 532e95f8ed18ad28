#include "platform/verified_folder.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/path_parts.hpp"

namespace kit {
namespace {

bool walk_by_component = false;
void (*before_replace)() = nullptr;

int64_t Nanoseconds(const struct timespec& time) { return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

// The same file in the same state, but for its change time, which a rename may set anew.
bool SameAsStamped(const struct stat& st, const FileStamp& stamp) {
  const FileStamp now = StampFromStat(st);
  return now.SameFile(stamp) && now.size == stamp.size && now.modified_ns == stamp.modified_ns;
}

// A folder opened by `path` from "/" with no link followed, by openat2(2); -1 with
// errno, ENOSYS where the kernel lacks it.
int OpenWithoutLinks(const std::string& path) {
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

// The same, one component at a time, each opened with O_NOFOLLOW and looked at.
int OpenByComponent(const std::string& path) {
  UniqueFd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at) return -1;
  for (size_t begin = 1; begin < path.size();) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(begin, end - begin);
    begin = end + 1;
    if (name.empty()) continue;
    if (name == "." || name == "..") {
      errno = EINVAL;
      return -1;
    }
    UniqueFd next(::openat(at.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!next || ::fstat(next.get(), &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) {
      errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
      return -1;
    }
    at = std::move(next);
  }
  return at.release();
}

// renameat2(2) in one folder; -1 with errno EINVAL or ENOSYS where the file system
// or the kernel cannot take `flags`.
int RenameIn(int folder, const std::string& from, const std::string& to, unsigned flags) {
  return ::renameat2(folder, from.c_str(), folder, to.c_str(), flags);
}

bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

FileStamp StampFromStat(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
          Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

std::optional<FolderStamp> StampFolder(const std::string& folder) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.empty() ? "." : folder.c_str(), nullptr),
                                                         &std::free);
  struct stat st;
  if (!real || ::stat(real.get(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return std::nullopt;
  }
  return FolderStamp{real.get(), static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<FolderStamp> FolderStamper::Stamp(const std::string& folder) {
  if (!last_stamp_ || folder != last_) {
    last_ = folder;
    last_stamp_ = StampFolder(folder);
  }
  return last_stamp_;
}

int VerifiedFolder::Open(const FolderStamp& stamp) {
  fd_.reset();
  stamp_ = stamp;
  if (stamp.path.empty() || stamp.path[0] != '/') return EINVAL;
  int fd = walk_by_component ? -1 : OpenWithoutLinks(stamp.path);
  if (fd < 0 && (walk_by_component || errno == ENOSYS || errno == EPERM)) fd = OpenByComponent(stamp.path);
  if (fd < 0) return errno;
  fd_.reset(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  if (static_cast<uint64_t>(st.st_dev) != stamp.device || static_cast<uint64_t>(st.st_ino) != stamp.inode) {
    fd_.reset();
    return ESTALE;
  }
  return 0;
}

std::string VerifiedFolder::PathOf(const std::string& name) const { return JoinPath(stamp_.path, name, kPosixPaths); }

int VerifiedFolder::Stat(const std::string& name, struct stat& st) const {
  return ::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int VerifiedFolder::ReplaceEntry(const std::string& temp, const std::string& name,
                                 const std::optional<FileStamp>& expected) {
  struct stat st;
  if (!expected) {
    if (before_replace) before_replace();
    if (RenameIn(fd_.get(), temp, name, RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST) return ESTALE;
    if (!Unsupported(errno)) return errno;
    // Without a rename that refuses a taken name: a last look, then rename(2).
    if (Stat(name, st) == 0) return ESTALE;
    return RenameIn(fd_.get(), temp, name, 0) == 0 ? 0 : errno;
  }
  if (const int error = Stat(name, st)) return error == ENOENT ? ESTALE : error;
  // A change at all (its change time included) since it was stamped.
  if (StampFromStat(st) != *expected) return ESTALE;
  if (before_replace) before_replace();
  if (RenameIn(fd_.get(), temp, name, RENAME_EXCHANGE) == 0) {
    // `temp` holds what was at `name`: it goes only when that was the file expected.
    if (Stat(temp, st) != 0 || !SameAsStamped(st, *expected)) {
      RenameIn(fd_.get(), temp, name, RENAME_EXCHANGE);
      return ESTALE;
    }
    return ::unlinkat(fd_.get(), temp.c_str(), 0) == 0 ? 0 : errno;
  }
  if (errno == ENOENT) return ESTALE;
  if (!Unsupported(errno)) return errno;
  // Without an exchange: nothing keeps another program from taking the name between
  // the look above and this rename.
  return RenameIn(fd_.get(), temp, name, 0) == 0 ? 0 : errno;
}

void VerifiedFolder::Sync() const {
  const UniqueFd readable(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable) ::fsync(readable.get());
}

void SetWalkByComponentForTesting(bool by_component) { walk_by_component = by_component; }

void SetBeforeReplaceEntryForTesting(void (*hook)()) { before_replace = hook; }

}  // namespace kit
