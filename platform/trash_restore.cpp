#include "platform/trash_restore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/mount_point.hpp"
#include "platform/path_parts.hpp"

namespace kit {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The Path= value of an info file, decoded; false when there is none to read.
bool RecordedPath(const std::string& info_file, std::string& path) {
  std::ifstream in(info_file, std::ios::binary);
  if (!in) return false;
  std::string line;
  bool in_group = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') in_group = line == "[Trash Info]";
    if (in_group && line.starts_with("Path=")) {
      path = Unescape(std::string_view(line).substr(5));
      return true;
    }
  }
  return false;
}

// A recorded path names `candidate` when it is the same absolute path, or (in a
// volume's own trash) the path below the volume's top that `candidate` ends with.
bool Names(const std::string& recorded, const std::string& candidate) {
  if (recorded.empty()) return false;
  if (recorded[0] == '/') return recorded == candidate;
  return candidate.size() > recorded.size() && candidate.ends_with(recorded) &&
         candidate[candidate.size() - recorded.size() - 1] == '/';
}

// The ways the trash may have written `original` down: as given, with its folder
// resolved, and (`whole`, else empty) through the whole file system's mount where
// that folder lies under a bind mount.
struct Spellings {
  std::vector<std::string> all;
  std::string whole;
};

Spellings SpellingsOf(const std::string& original) {
  Spellings spellings{{original}, {}};
  std::string folder = DirectoryPart(original);
  if (folder.empty()) folder = ".";
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  struct stat st;
  if (!real || ::stat(real.get(), &st) != 0) return spellings;
  const auto join = [&](std::string path) {
    if (path != "/") path += '/';
    return path + NamePart(original);
  };
  spellings.all.push_back(join(real.get()));
  if (std::string whole = PathThroughWholeMount(real.get(), st.st_dev); !whole.empty()) {
    spellings.whole = join(std::move(whole));
    spellings.all.push_back(spellings.whole);
  }
  return spellings;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool FolderExists(const std::string& original) {
  std::string folder = DirectoryPart(original);
  if (folder.empty()) folder = ".";
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsTheEntryTrashed(const struct stat& st, const TrashMove& move) {
  return static_cast<uint64_t>(st.st_dev) == move.trashed_device &&
         static_cast<uint64_t>(st.st_ino) == move.trashed_inode &&
         static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec == move.trashed_modified_ns;
}

RestoreResult Failed(int error) { return {RestoreStatus::kFailed, error, false}; }

// What a failed move back means: the entry left the trash, its folder went, or else.
RestoreResult WhyNot(int error, const TrashMove& move, const std::string& original) {
  if (error == EEXIST || error == ENOTEMPTY) return {RestoreStatus::kPlaceTaken, 0, false};
  if (error == ENOENT) {
    if (!Exists(move.trashed_file)) return {RestoreStatus::kNotInTrash, 0, false};
    if (!FolderExists(original)) return {RestoreStatus::kFolderGone, 0, false};
  }
  return Failed(error);
}

int RealRenameNoReplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

RenameNoReplaceFunction rename_no_replace = RealRenameNoReplace;

// rename(2) that never replaces; a file system without that takes link and unlink,
// which refuse a taken name as well (and folders, which link cannot name twice).
int MoveBack(const std::string& from, const std::string& to) {
  if (rename_no_replace(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());  // one entry, one name: back to the trash's alone
    return error;
  }
  return 0;
}

}  // namespace

void SetRenameNoReplaceForTesting(RenameNoReplaceFunction function) {
  rename_no_replace = function ? function : RealRenameNoReplace;
}

RestoreResult RestoreFromTrashCan(const TrashMove& move, const std::string& original) {
  if (move.trashed_file.empty() || move.info_file.empty() || original.empty()) return Failed(EINVAL);
  struct stat in_trash;
  if (::lstat(move.trashed_file.c_str(), &in_trash) != 0) return {RestoreStatus::kNotInTrash, 0, false};
  if (move.trashed_inode != 0 && !IsTheEntryTrashed(in_trash, move)) return {RestoreStatus::kNotInTrash, 0, false};
  std::string recorded;
  if (!RecordedPath(move.info_file, recorded)) return {RestoreStatus::kNotInTrash, 0, false};
  const Spellings spellings = SpellingsOf(original);
  if (std::none_of(spellings.all.begin(), spellings.all.end(),
                   [&](const std::string& s) { return Names(recorded, s); }))
    return {RestoreStatus::kNotInTrash, 0, false};
  if (!FolderExists(original)) return {RestoreStatus::kFolderGone, 0, false};
  int error = MoveBack(move.trashed_file, original);
  // An entry under a bind mount went by the whole file system's mount (MoveToTrashCan),
  // and rename(2) cannot cross from that mount to the bind mount: it comes back the
  // same way, into the same folder.
  if (error == EXDEV && !spellings.whole.empty()) error = MoveBack(move.trashed_file, spellings.whole);
  if (error) return WhyNot(error, move, original);
  RestoreResult result{RestoreStatus::kRestored, 0, false};
  result.info_left = ::unlink(move.info_file.c_str()) != 0 && errno != ENOENT;
  return result;
}

}  // namespace kit
