#include "platform/trash/trash_restore.hpp"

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

#include "platform/path_parts.hpp"
#include "platform/verified_folder.hpp"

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

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsTheEntryTrashed(const struct stat& st, const TrashMove& move) {
  return static_cast<uint64_t>(st.st_dev) == move.trashed_device &&
         static_cast<uint64_t>(st.st_ino) == move.trashed_inode &&
         static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec == move.trashed_modified_ns;
}

RestoreResult Failed(int error) { return {RestoreStatus::kFailed, error, false}; }

int RealRenameNoReplace(const char* from, int to_folder, const char* to) {
  return ::renameat2(AT_FDCWD, from, to_folder, to, RENAME_NOREPLACE);
}

RenameNoReplaceFunction rename_no_replace = RealRenameNoReplace;

// rename(2) into `folder` that never replaces; a file system without that takes link
// and unlink, which refuse a taken name as well (and folders, which link cannot name
// twice).
int MoveBack(const std::string& from, const VerifiedFolder& folder, const std::string& name) {
  if (rename_no_replace(from.c_str(), folder.fd(), name.c_str()) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::linkat(AT_FDCWD, from.c_str(), folder.fd(), name.c_str(), 0) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(folder.fd(), name.c_str(), 0);  // one entry, one name: back to the trash's alone
    return error;
  }
  return 0;
}

}  // namespace

void SetRenameNoReplaceForTesting(RenameNoReplaceFunction function) {
  rename_no_replace = function ? function : RealRenameNoReplace;
}

RestoreResult RestoreFromTrashCan(const TrashMove& move, const std::string& original) {
  if (move.trashed_file.empty() || move.info_file.empty() || move.from.path.empty() || original.empty())
    return Failed(EINVAL);
  std::string name = original;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  name = NamePart(name, kPosixPaths);
  // Back only into the very folder it left, reached by the path it left from with no
  // link on the way: a folder swapped for a link or for another folder gets nothing.
  VerifiedFolder folder;
  const int opened = folder.Open(move.from);
  struct stat st;
  if (::lstat(move.trashed_file.c_str(), &st) != 0 || (move.trashed_inode != 0 && !IsTheEntryTrashed(st, move))) {
    // Put back already, by the user or the desktop: the very entry is at its place.
    struct stat there;
    if (opened == 0 && move.trashed_inode != 0 && folder.Stat(name, there) == 0 && IsTheEntryTrashed(there, move))
      return {RestoreStatus::kRestored, 0, false};
    return {RestoreStatus::kNotInTrash, 0, false};
  }
  std::string recorded;
  if (!RecordedPath(move.info_file, recorded)) return {RestoreStatus::kNotInTrash, 0, false};
  if (!Names(recorded, original) && !Names(recorded, JoinPath(move.from.path, name, kPosixPaths)))
    return {RestoreStatus::kNotInTrash, 0, false};
  if (opened == ELOOP || opened == ENOENT || opened == ENOTDIR || opened == ESTALE)
    return {RestoreStatus::kFolderGone, 0, false};
  if (opened) return Failed(opened);
  if (const int error = MoveBack(move.trashed_file, folder, name)) {
    if (error == EEXIST || error == ENOTEMPTY) return {RestoreStatus::kPlaceTaken, 0, false};
    if (error == ENOENT && !Exists(move.trashed_file)) return {RestoreStatus::kNotInTrash, 0, false};
    return Failed(error);
  }
  RestoreResult result{RestoreStatus::kRestored, 0, false};
  result.info_left = ::unlink(move.info_file.c_str()) != 0 && errno != ENOENT;
  return result;
}

}  // namespace kit
