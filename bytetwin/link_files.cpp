#include "bytetwin/link_files.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kit::bytetwin {
namespace {

// Most file systems share at most this much per request.
constexpr uint64_t kDedupeStep = 16 << 20;

FileStamp StampFrom(const struct stat& st) {
  FileStamp stamp;
  stamp.volume = static_cast<uint64_t>(st.st_dev);
  stamp.index = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.links = static_cast<uint64_t>(st.st_nlink);
  stamp.allocated = static_cast<uint64_t>(st.st_blocks) * 512;
  return stamp;
}

}  // namespace

bool OpenPlainFile(const std::string& path, PlainFile& file) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = ELOOP;  // read as "not a plain file"
    return false;
  }
  file.fd = std::move(fd);
  file.stamp = StampFrom(st);
  return true;
}

int64_t ReadAt(int fd, char* buffer, size_t size, uint64_t at) {
  return ::pread(fd, buffer, size, static_cast<off_t>(at));
}

Dedupe ShareExtents(const PlainFile& kept, const std::string& path, const PlainFile& file, uint64_t& shared,
                    int& error) {
  // The target may need to be open for writing; nothing is written through it.
  UniqueFd writable(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat writable_st;
  if (writable && (::fstat(writable.get(), &writable_st) != 0 || !SameFile(StampFrom(writable_st), file.stamp))) {
    writable.reset();
  }
  const int target = writable ? writable.get() : file.fd.get();
  alignas(file_dedupe_range) char buffer[sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info)] = {};
  auto* range = reinterpret_cast<file_dedupe_range*>(buffer);
  for (uint64_t at = 0; at < file.stamp.size;) {
    std::memset(buffer, 0, sizeof buffer);
    range->src_offset = at;
    range->src_length = std::min(kDedupeStep, file.stamp.size - at);
    range->dest_count = 1;
    range->info[0].dest_fd = target;
    range->info[0].dest_offset = at;
    if (::ioctl(kept.fd.get(), FIDEDUPERANGE, range) != 0) {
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

// Linked through the open descriptor, so the name is the file that was compared.
bool MakeHardLink(const PlainFile& kept, const std::string&, const std::string& link) {
  char own[32];
  std::snprintf(own, sizeof own, "/proc/self/fd/%d", kept.fd.get());
  return ::linkat(AT_FDCWD, own, AT_FDCWD, link.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool StampOf(const std::string& path, FileStamp& stamp) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  stamp = StampFrom(st);
  return true;
}

bool RenameOver(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

void RemoveName(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace kit::bytetwin
