#include "dupfinder/content/content_stamp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <vector>

#include "dupfinder/scan/folder_listing.hpp"
#include "platform/unique_fd.hpp"

namespace kit::dup {
namespace {

int64_t Nanoseconds(const timespec& time) { return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

// Times are kept at the file system's grain: a change within the same tick as the
// one seen leaves them as they were. Only changes older than that are sure.
constexpr int64_t kSettled = 2'000'000'000;

class Stamp {
 public:
  bool Add(const struct stat& st) {
    if (WallClockNs() - Nanoseconds(st.st_ctim) < kSettled) return false;
    for (const uint64_t value : {uint64_t(st.st_mode), uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                                 uint64_t(Nanoseconds(st.st_mtim)), uint64_t(Nanoseconds(st.st_ctim))}) {
      hash_ = (hash_ ^ value) * 0x100000001b3u;
      hash_ ^= hash_ >> 29;
    }
    return true;
  }
  uint64_t Value() const { return hash_ == 0 ? 1 : hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325u;
};

// Calls `each` with the stat of the row's entry, its end when a link, and for a
// folder every file directly in it; false as soon as one cannot be had or `each` says no.
template <typename Each>
bool ForEachPart(const std::string& row_path, Each each) {
  struct stat own, st;
  if (::lstat(row_path.c_str(), &own) != 0 || !each(own)) return false;
  if (::stat(row_path.c_str(), &st) != 0 || !each(st)) return false;
  if (!S_ISDIR(st.st_mode)) return true;
  const UniqueFd folder(OpenFolderHandle(AT_FDCWD, row_path.c_str()));
  if (!folder) return false;
  std::vector<FolderEntry> entries;
  ListFolder(folder.get(), entries);
  for (const FolderEntry& entry : entries) {
    if (entry.kind != EntryKind::kFile) continue;
    struct stat file;
    if (::fstatat(folder.get(), entry.name.c_str(), &file, 0) != 0 || !each(file)) return false;
  }
  return true;
}

}  // namespace

int64_t WallClockNs() {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

bool UnchangedSince(const std::string& row_path, int64_t since_ns) {
  if (since_ns <= 0) return false;
  return ForEachPart(row_path, [&](const struct stat& st) { return Nanoseconds(st.st_ctim) < since_ns - kSettled; });
}

uint64_t ContentStamp(const std::string& row_path) {
  Stamp stamp;
  return ForEachPart(row_path, [&](const struct stat& st) { return stamp.Add(st); }) ? stamp.Value() : 0;
}

}  // namespace kit::dup
