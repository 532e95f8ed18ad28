/*
 * Lists and probes folders on Linux for the walk. ListFolder reads raw getdents64 records from a
 * folder descriptor the caller opened, and classifies each entry by the type stored in its record.
 * It calls fstatat on the same descriptor only when that type is a link or unknown. The other
 * functions each answer one question by descriptor or path: open a folder, size a file, identify a
 * folder by device and inode, classify or resolve a path, or check a path against PATH_MAX.
 */
#include "dupfinder/scan/folder_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dupfinder/scan/file_access.hpp"
#include "platform/unique_fd.hpp"

namespace kit::dup {
namespace {

EntryKind KindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISREG(mode)) return EntryKind::kFile;
  return EntryKind::kOther;
}

// Layout of a getdents64 record. d_reclen covers the padding after the NUL-terminated name, so
// records are stepped through by d_reclen and not by sizeof.
struct LinuxDirent {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

EntryKind KindOfEntry(int dir_fd, unsigned char type, const char* name) {
  switch (type) {
    case DT_DIR: return EntryKind::kFolder;
    case DT_REG: return EntryKind::kFile;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK: return EntryKind::kOther;
    // Reached for DT_LNK and DT_UNKNOWN. fstatat with flags 0 follows a link, so the entry gets
    // the kind of the link's end.
    default: {  // links and file systems that do not say
      struct stat st;
      if (::fstatat(dir_fd, name, &st, 0) == 0) return KindOfMode(st.st_mode);
      // Nothing at the link's end, or the entry went since it was listed.
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return EntryKind::kDangling;
      // Any other failure, such as EACCES on the end, counts as a file that will later fail to
      // open.
      return EntryKind::kFile;
    }
  }
}

}  // namespace

bool ListFolder(int dir_fd, std::vector<FolderEntry>& entries) {
  entries.clear();
  // getdents64 straight on the folder's descriptor: no second descriptor and
  // no DIR stream per folder.
  alignas(8) char buffer[32768];
  bool listed = false;
  for (;;) {
    // getdents64 reads on from the descriptor's current offset, which is why the descriptor must
    // be freshly opened.
    const long got = ::syscall(SYS_getdents64, dir_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Even an empty folder yields "." and "..", so listed stays false only when the first read
    // fails. An error after some reads keeps the entries gathered and still returns true.
    if (got <= 0) break;  // the end, or a listing that stops early
    listed = true;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const LinuxDirent*>(buffer + at);
      // The offset moves before the skip, so `continue` still steps to the next record.
      at += entry->d_reclen;
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      entries.push_back({entry->d_name, KindOfEntry(dir_fd, entry->d_type, entry->d_name)});
    }
  }
  return listed;
}

int OpenFolderHandle(int dir_fd, const char* path) {
  return OpenAt(dir_fd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
}

int64_t OpenFileSize(int dir_fd, const char* name) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. fstat on the open handle
  // measures the end of a link, not the link.
  const UniqueFd fd(OpenAt(dir_fd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return -1;
  struct stat st;
  return ::fstat(fd.get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool IdOfFolder(int dir_fd, FolderId& id) {
  struct stat st;
  if (::fstat(dir_fd, &st) != 0) return false;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

EntryKind PathKind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return KindOfMode(st.st_mode);
  // stat follows links. When it fails, lstat tells a link whose end is missing or loops apart from
  // a path that is not there, which gets kOther.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? EntryKind::kDangling : EntryKind::kOther;
}

std::string ResolvedPath(const std::string& path) {
  // With nullptr, realpath allocates the result with malloc, hence the free below.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string resolved = real;
  std::free(real);
  return resolved;
}

// PATH_MAX includes the NUL, so with 4096 the longest accepted path is 4095 bytes.
bool WithinPathLimit(std::string_view path) { return path.size() < PATH_MAX; }

}  // namespace kit::dup
