#include "platform/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/io_error.hpp"
#include "platform/path_parts.hpp"
#include "platform/temp_name.hpp"

namespace kit {
namespace {

// How far the disk may lag behind the writes.
constexpr uint64_t kWriteBehind = 64 << 20;

[[noreturn]] void ThrowErrno(int err) { throw IoErrorFromErrno(err); }

std::function<void()>& BeforeReplace() {
  static std::function<void()> hook;
  return hook;
}

// The file a write to `path` lands in: the end of its chain of symbolic links, so that
// replacing it keeps the links. A link that points to nothing yet leads to a new file
// there, as a write through it would, but only into a folder that is there.
std::string ResolvedTarget(const std::string& path) {
  std::string at = path;
  struct stat st;
  bool there = false;
  for (int hops = 0; (there = lstat(at.c_str(), &st) == 0) && S_ISLNK(st.st_mode); ++hops) {
    if (hops == 40) ThrowErrno(ELOOP);  // as the kernel counts
    char link[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), link, sizeof link);
    if (n < 0) ThrowErrno(errno);
    if (static_cast<size_t>(n) == sizeof link) ThrowErrno(ENAMETOOLONG);
    const std::string_view points_to(link, static_cast<size_t>(n));
    // A relative link is read from the link's own folder.
    if (points_to.starts_with('/')) {
      at = points_to;
    } else {
      std::string folder = FolderOf(at);
      if (!folder.ends_with('/')) folder += '/';
      at = folder.append(points_to);
    }
  }
  if (at != path && !there && errno == ENOENT) {
    const std::string folder = FolderOf(at);
    // Any other reason not to reach the folder is told by the write itself.
    if (stat(folder.c_str(), &st) != 0 ? errno == ENOENT || errno == ENOTDIR : !S_ISDIR(st.st_mode))
      throw IoError(2, ENOENT, "ссылка ведёт в папку «" + folder + "», которой нет");
  }
  return at;
}

constexpr char kAccessList[] = "system.posix_acl_access";

// The entry `name` of the open folder `folder` as a path that reaches it through the
// descriptor, for the calls that take no descriptor.
std::string Anchored(int folder, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

// The replacement gets the access list and the extended attributes of the file it replaces,
// not those a new file inherits from the folder: the access rights must stay as they were,
// and the mode alone would hand the access list's mask to the owning group. Capabilities
// stay behind, as a write drops them from the file itself.
void CopyAttributes(const std::string& from, int to) {
  if (fremovexattr(to, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP) ThrowErrno(errno);
  std::vector<char> names;
  ssize_t size = 0;
  do {
    size = llistxattr(from.c_str(), nullptr, 0);
    if (size <= 0) return;  // none, or not kept by this file system
    names.resize(static_cast<size_t>(size));
    size = llistxattr(from.c_str(), names.data(), names.size());
  } while (size < 0 && errno == ERANGE);
  if (size < 0) ThrowErrno(errno);
  std::vector<char> value;
  for (size_t at = 0; at < static_cast<size_t>(size);) {
    const std::string_view name(&names[at]);
    at += name.size() + 1;
    if (name == "security.capability") continue;
    const bool needed = name == kAccessList;
    ssize_t length = 0;
    do {
      length = lgetxattr(from.c_str(), name.data(), nullptr, 0);
      if (length < 0) break;
      value.resize(static_cast<size_t>(length));
      length = lgetxattr(from.c_str(), name.data(), value.data(), value.size());
    } while (length < 0 && errno == ERANGE);
    if (length < 0 && errno == ENODATA) continue;  // removed meanwhile
    if ((length < 0 || fsetxattr(to, name.data(), value.data(), static_cast<size_t>(length), 0) != 0) && needed)
      ThrowErrno(errno);
  }
}

// Tries `take` on fresh temporary names beside `target` until one is free, and keeps
// that name (in the target's folder) in `name`. `take` returns false with errno set;
// EEXIST means try another.
template <typename Take>
void TakeTempName(const std::string& target, const std::string& prefix, std::string& name, Take take) {
  TempNames names(target, prefix);
  for (int attempt = 0;; ++attempt) {
    name = NamePart(names.Next(), kPosixPaths);
    if (take(name)) return;
    const int err = errno;
    name.clear();
    if (err != EEXIST || attempt == 100) ThrowErrno(err);
  }
}

// Gives the unnamed file `fd` the name `name` in `folder`.
bool LinkUnnamed(int fd, int folder, const std::string& name) {
  char own[32];
  std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, own, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
         (errno != EEXIST && linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0);
}

// Why a file that is there is not replaced: nothing when it may be.
void RefuseToReplace(const struct stat& existing, int folder, const std::string& name) {
  if (!S_ISREG(existing.st_mode)) ThrowErrno(EACCES);
  // A file its owner may not write is read-only, and is not replaced even by root,
  // who passes every access check.
  if ((existing.st_mode & S_IWUSR) == 0) ThrowErrno(EACCES);
  // Nor is one this user may not write.
  if (faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) ThrowErrno(errno);
  if (existing.st_nlink > 1) {
    throw IoError(5, EMLINK,
                  "у файла есть другие имена (жёсткие ссылки), и под ними осталось бы прежнее содержимое; "
                  "файл не заменён");
  }
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target, std::string temp_prefix)
    : target_(ResolvedTarget(target)), temp_prefix_(std::move(temp_prefix)), name_(NamePart(target_, kPosixPaths)) {
  const std::optional<FolderStamp> folder = StampFolder(FolderOf(target_));
  if (!folder) ThrowErrno(errno);
  if (const int error = folder_.Open(*folder)) ThrowErrno(error);
  struct stat existing;
  const int looked = folder_.Stat(name_, existing);
  if (looked != 0 && looked != ENOENT) ThrowErrno(looked);
  const bool exists = looked == 0;
  if (exists) {
    RefuseToReplace(existing, folder_.fd(), name_);
    replaces_ = StampFromStat(existing);
  }

  // Without a name while it is written, so that a run that is killed leaves nothing
  // behind; where the file system cannot do that, under a name of its own.
  fd_.reset(openat(folder_.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!fd_) {
    TakeTempName(target_, temp_prefix_, temp_, [this](const std::string& name) {
      fd_.reset(openat(folder_.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
      return static_cast<bool>(fd_);
    });
  }

  if (exists) {
    // The replacement keeps the owner, the group and the access rights of the file it
    // replaces; where it could not (only root hands a file to another owner), the file
    // is not replaced, rather than left with rights nobody chose.
    try {
      if (fchown(fd_.get(), existing.st_uid, existing.st_gid) != 0) {
        throw IoError(5, errno,
                      "файл принадлежит другому пользователю или группе, и замена не сохранила бы их; "
                      "файл не заменён");
      }
      CopyAttributes(Anchored(folder_.fd(), name_), fd_.get());
    } catch (...) {
      Discard();
      throw;
    }
    fchmod(fd_.get(), existing.st_mode & 07777);
  }
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Discard() {
  fd_.reset();
  if (!temp_.empty()) unlinkat(folder_.fd(), temp_.c_str(), 0);
  temp_.clear();
}

void ReplacingFile::Write(const uint8_t* data, size_t n) {
  const uint64_t start = written_;
  const size_t length = n;
  while (n > 0) {
    const ssize_t done = write(fd_.get(), data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    data += done;
    n -= static_cast<size_t>(done);
    written_ += static_cast<uint64_t>(done);
  }
  // Start writing this block to the disk, and wait for what was written well before it:
  // the unwritten data stays bounded, progress follows the disk, and Commit's flush is short.
  sync_file_range(fd_.get(), static_cast<off_t>(start), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  if (written_ > kWriteBehind) {
    const uint64_t settled = written_ - kWriteBehind;
    sync_file_range(fd_.get(), static_cast<off_t>(flushed_), static_cast<off_t>(settled - flushed_),
                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    flushed_ = settled;
  }
}

bool ReplacingFile::Commit() {
  if (fsync(fd_.get()) != 0) ThrowErrno(errno);
  if (temp_.empty()) {
    TakeTempName(target_, temp_prefix_, temp_,
                 [this](const std::string& name) { return LinkUnnamed(fd_.get(), folder_.fd(), name); });
  }
  // Closed here, not by the owner, as only the close tells whether the writes failed.
  if (close(fd_.release()) != 0) ThrowErrno(errno);
  if (BeforeReplace()) BeforeReplace()();
  // The folder again by its path, as late as can be: one swapped for a link or another
  // folder meanwhile is not written into.
  VerifiedFolder now;
  if (const int error = now.Open(folder_.stamp())) {
    if (error != ELOOP && error != ENOENT && error != ENOTDIR && error != ESTALE) ThrowErrno(error);
    Discard();
    return false;
  }
  const int error = now.ReplaceEntry(temp_, name_, replaces_);
  if (error == ESTALE) {
    Discard();
    return false;
  }
  if (error) ThrowErrno(error);
  temp_.clear();
  // Make the new name itself durable; the data already is.
  now.Sync();
  return true;
}

void SetBeforeReplaceForTesting(std::function<void()> hook) { BeforeReplace() = std::move(hook); }

}  // namespace kit
