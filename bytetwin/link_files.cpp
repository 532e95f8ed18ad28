#include "bytetwin/link_files.hpp"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/path_parts.hpp"
#include "platform/temp_name.hpp"
#include "platform/verified_folder.hpp"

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
  stamp.changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  stamp.links = static_cast<uint64_t>(st.st_nlink);
  stamp.allocated = static_cast<uint64_t>(st.st_blocks) * 512;
  return stamp;
}

// Where a file's bytes lie on the disk, one extent at a time.
struct Extent {
  uint64_t logical = 0;
  uint64_t physical = 0;
  uint64_t length = 0;
};

// The extents of the first `size` bytes whose place is plainly known; empty where the
// file system does not tell.
std::vector<Extent> ExtentsOf(int fd, uint64_t size) {
  constexpr unsigned kBatch = 256;
  // Extents whose place on the disk does not map byte for byte to the file's.
  constexpr uint32_t kUnclear = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_ENCODED |
                                FIEMAP_EXTENT_NOT_ALIGNED | FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL;
  std::vector<Extent> extents;
  std::vector<uint64_t> buffer((sizeof(fiemap) + kBatch * sizeof(fiemap_extent)) / sizeof(uint64_t) + 1);
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  for (uint64_t at = 0; at < size;) {
    std::fill(buffer.begin(), buffer.end(), 0);
    map->fm_start = at;
    map->fm_length = size - at;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kBatch;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return {};
    if (map->fm_mapped_extents == 0) break;
    bool last = false;
    const uint64_t asked = at;
    for (uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& extent = map->fm_extents[i];
      if (!(extent.fe_flags & kUnclear)) extents.push_back({extent.fe_logical, extent.fe_physical, extent.fe_length});
      last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
      at = extent.fe_logical + extent.fe_length;
    }
    if (last || at <= asked) break;
  }
  return extents;
}

// The bytes of `file` that already lie where the same bytes of `kept` lie: sharing
// them again frees nothing.
uint64_t BytesAlreadyShared(int kept, int file, uint64_t size) {
  const std::vector<Extent> a = ExtentsOf(kept, size);
  const std::vector<Extent> b = a.empty() ? std::vector<Extent>{} : ExtentsOf(file, size);
  uint64_t shared = 0;
  for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    const uint64_t from = std::max(a[i].logical, b[j].logical);
    const uint64_t to = std::min({a[i].logical + a[i].length, b[j].logical + b[j].length, size});
    if (from < to && a[i].physical - a[i].logical == b[j].physical - b[j].logical) shared += to - from;
    if (a[i].logical + a[i].length < b[j].logical + b[j].length) {
      ++i;
    } else {
      ++j;
    }
  }
  return shared;
}

constexpr char kAccessList[] = "system.posix_acl_access";

// Every extended attribute of the open file that can be listed, by name; empty where the
// file system keeps none.
bool AttributesOf(int fd, std::map<std::string, std::string>& attributes) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    names.resize(static_cast<size_t>(size));
    const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // grew meanwhile: ask again
  }
  for (size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    std::string value;
    for (;;) {
      const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
      if (size < 0 && errno == ENODATA) break;  // removed since the listing
      if (size < 0) return false;
      value.resize(static_cast<size_t>(size));
      const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<size_t>(got));
        attributes[name] = value;
        break;
      }
      if (errno != ERANGE) return false;
    }
  }
  return true;
}

// The folder of `place` again, only while it is the one stamped; false with errno
// ESTALE when it is not (a step a link, gone, no folder, or another folder now).
bool OpenFolder(const FilePlace& place, VerifiedFolder& folder) {
  const int error = folder.Open(place.folder);
  if (error == 0) return true;
  errno = error == ELOOP || error == ENOENT || error == ENOTDIR ? ESTALE : error;
  return false;
}

}  // namespace

bool PlaceOf(const std::string& path, FolderStamper& folders, FilePlace& place) {
  const std::optional<FolderStamp> folder = folders.Stamp(DirectoryPart(path, kPosixPaths));
  if (!folder) return false;
  place = {path, *folder, NamePart(path, kPosixPaths)};
  return true;
}

bool OpenPlainFile(const FilePlace& place, PlainFile& file) {
  VerifiedFolder folder;
  if (!OpenFolder(place, folder)) return false;
  UniqueFd fd(::openat(folder.fd(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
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

Dedupe ShareExtents(const PlainFile& kept, const FilePlace& place, const PlainFile& file, uint64_t& shared,
                    int& error) {
  // The target may need to be open for writing; nothing is written through it.
  VerifiedFolder folder;
  UniqueFd writable;
  if (OpenFolder(place, folder))
    writable.reset(::openat(folder.fd(), place.name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat writable_st;
  if (writable && (::fstat(writable.get(), &writable_st) != 0 || !SameFile(StampFrom(writable_st), file.stamp))) {
    writable.reset();
  }
  const int target = writable ? writable.get() : file.fd.get();
  const uint64_t already = BytesAlreadyShared(kept.fd.get(), file.fd.get(), file.stamp.size);
  uint64_t deduped = 0;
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
    deduped += info.bytes_deduped;
  }
  shared += deduped > already ? deduped - already : 0;
  return Dedupe::kDone;
}

bool CompareMetadata(const PlainFile& kept, const PlainFile& file, OwnMetadata& differs) {
  struct stat a, b;
  std::map<std::string, std::string> a_attributes, b_attributes;
  if (::fstat(kept.fd.get(), &a) != 0 || ::fstat(file.fd.get(), &b) != 0 ||
      !AttributesOf(kept.fd.get(), a_attributes) || !AttributesOf(file.fd.get(), b_attributes)) {
    return false;
  }
  const auto access_list = [](const std::map<std::string, std::string>& attributes) {
    const auto it = attributes.find(kAccessList);
    return it == attributes.end() ? std::string() : it->second;
  };
  if (a.st_uid != b.st_uid || a.st_gid != b.st_gid) {
    differs = OwnMetadata::kOwner;
  } else if ((a.st_mode & 07777) != (b.st_mode & 07777) || access_list(a_attributes) != access_list(b_attributes)) {
    differs = OwnMetadata::kRights;
  } else if (a_attributes != b_attributes) {
    differs = OwnMetadata::kAttributes;
  } else {
    differs = OwnMetadata::kSame;
  }
  return true;
}

bool ReplaceByHardLink(const PlainFile& kept, const std::string&, const FilePlace& place, PlainFile& file) {
  VerifiedFolder folder;
  if (!OpenFolder(place, folder)) return false;
  // A new name of the kept file, linked through its open descriptor so that it is the
  // file that was compared, beside the path under a name of its own.
  char own[32];
  std::snprintf(own, sizeof own, "/proc/self/fd/%d", kept.fd.get());
  TempNames names(place.path, ".bytetwin-link-");
  std::string temp;
  for (int attempt = 0;; ++attempt) {
    temp = NamePart(names.Next(), kPosixPaths);
    if (::linkat(AT_FDCWD, own, folder.fd(), temp.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST || attempt == 100) return false;
  }
  // The kept file still as compared: a write to it since would show under the path.
  struct stat linked;
  if (folder.Stat(temp, linked) != 0 || !Unchanged(StampFrom(linked), kept.stamp)) {
    ::unlinkat(folder.fd(), temp.c_str(), 0);
    errno = ESTALE;
    return false;
  }
  const kit::FileStamp expected{file.stamp.volume, file.stamp.index, file.stamp.size, file.stamp.modified,
                                file.stamp.changed};
  if (const int error = folder.ReplaceEntry(temp, place.name, expected)) {
    ::unlinkat(folder.fd(), temp.c_str(), 0);
    errno = error;
    return false;
  }
  return true;
}

}  // namespace kit::bytetwin
