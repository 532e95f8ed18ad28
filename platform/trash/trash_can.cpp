#include "platform/trash/trash_can.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "platform/trash/mount_point.hpp"
#include "platform/trash/trash_folder.hpp"
#include "platform/verified_folder.hpp"

namespace kit {
namespace {

constexpr size_t kNameMax = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";

std::string Join(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::optional<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

// The entry as an absolute path through its folder's real path, with the name as given.
struct Entry {
  std::string path;
  std::string name;
  std::string folder;
  bool whole_mount = false;  // `folder` is on the whole file system's mount, not the bind mount given
};

int ResolveEntry(const std::string& given, Entry& entry) {
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (entry.name.empty() || entry.name == "." || entry.name == ".." || path == "/") return EINVAL;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno;
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const auto real_folder = RealPath(folder);
  if (!real_folder) return errno;
  entry.folder = *real_folder;
  entry.path = Join(entry.folder, entry.name);
  return 0;
}

std::string HomeTrash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return Join(data, "Trash");
  std::string home;
  if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
    home = env;
  } else {
    std::vector<char> buffer(16384);
    passwd pw, *found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  return home.empty() ? std::string() : Join(home, ".local/share/Trash");
}

// The file system a folder is on: its device and the mount point rename(2) stays within.
struct Place {
  dev_t device = 0;
  std::string top;
};

std::optional<Place> PlaceOf(const std::string& real_folder) {
  struct stat st;
  if (::stat(real_folder.c_str(), &st) != 0) return std::nullopt;
  return Place{st.st_dev, MountPointOf(real_folder, st.st_dev)};
}

// Where the home trash is, or would be once made: its nearest existing folder.
std::optional<Place> PlaceOfMissing(std::string path) {
  while (true) {
    if (auto real = RealPath(path)) return PlaceOf(*real);
    if (path == "/" || path.empty()) return std::nullopt;
    path = ParentOf(path);
  }
}

int MakeFolders(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return 0;
  if (errno == EEXIST) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  }
  if (errno != ENOENT || path == "/") return errno;
  if (const int error = MakeFolders(ParentOf(path))) return error;
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
  return errno;
}

// A trash folder of ours on a shared volume: made when missing, and only a real
// folder owned by us counts (anyone may have put something else there).
int OwnFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (st.st_uid != ::geteuid()) return EPERM;
  return 0;
}

int VolumeTrash(const std::string& top, std::string& trash) {
  const std::string uid = std::to_string(::geteuid());
  const std::string shared = Join(top, ".Trash");
  struct stat st;
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    trash = Join(shared, uid);
    if (OwnFolder(trash) == 0) return 0;
  }
  trash = Join(top, ".Trash-" + uid);
  return OwnFolder(trash);
}

// The path the info file records: absolute in the home trash, relative to the top
// of the volume in a volume's own trash (so it survives another mount point).
int ChooseTrash(Entry& entry, std::string& trash, std::string& recorded) {
  auto place = PlaceOf(entry.folder);
  if (!place || place->top.empty()) return place ? EXDEV : errno;
  const std::string home = HomeTrash();
  if (home.empty()) return ENOENT;
  const auto home_place = PlaceOfMissing(home);
  const auto in_home = [&] {
    return home_place && home_place->device == place->device && home_place->top == place->top;
  };
  if (!in_home()) {
    // Under a bind mount the entry goes by the file system's own mount: no file manager
    // lists a trash at the top of a bind mount, and it stays behind, hidden in an
    // ordinary folder, once the bind mount goes.
    if (std::string whole = PathThroughWholeMount(entry.folder, place->device); !whole.empty()) {
      const auto whole_place = PlaceOf(whole);
      if (whole_place && !whole_place->top.empty()) {
        entry.folder = std::move(whole);
        entry.path = Join(entry.folder, entry.name);
        entry.whole_mount = true;
        place = whole_place;
      }
    }
  }
  if (in_home()) {
    trash = home;
    recorded = entry.path;
    return MakeFolders(trash);
  }
  recorded = place->top == "/" ? entry.path.substr(1) : entry.path.substr(place->top.size() + 1);
  return VolumeTrash(place->top, trash);
}

// Room for ".NNNNNNN" and ".trashinfo" within one file name, cut at a character start.
std::string BaseName(const std::string& name) {
  const size_t room = kNameMax - kInfoSuffix.size() - 8;
  if (name.size() <= room) return name;
  size_t cut = room;
  // A character is at most four bytes: further back there is no start to find.
  while (cut > room - 3 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  if ((static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) cut = room;
  return name.substr(0, cut);
}

std::string InfoText(const std::string& recorded) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + EscapeTrashInfoPath(recorded) + "\nDeletionDate=" + date + "\n";
}

int WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// rename(2) of `name` in the folder `from_fd` that never replaces an entry already in the trash.
int MoveWithoutReplacing(int from_fd, const std::string& name, const std::string& to) {
  if (::renameat2(from_fd, name.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::renameat(from_fd, name.c_str(), AT_FDCWD, to.c_str()) == 0 ? 0 : errno;
}

EntryStamp StampOf(const FolderStamp& folder, const struct stat& entry) {
  EntryStamp stamp;
  stamp.folder = folder;
  stamp.type = static_cast<uint32_t>(entry.st_mode & S_IFMT);
  const FileStamp file = StampFromStat(entry);
  stamp.device = file.device;
  stamp.inode = file.index;
  stamp.size = static_cast<int64_t>(file.size);
  stamp.modified_ns = file.modified_ns;
  stamp.changed_ns = file.changed_ns;
  return stamp;
}

bool IsTheEntry(const struct stat& st, const EntryStamp& expected) {
  return static_cast<uint64_t>(st.st_dev) == expected.device && static_cast<uint64_t>(st.st_ino) == expected.inode;
}

// The folder the entry is renamed out of, opened once; with `expected`, only while it
// is still, by the path stamped and without links, the folder the user was asked
// about, and the entry in it the one stamped.
int OpenSource(const Entry& entry, const EntryStamp* expected, VerifiedFolder& folder, bool& changed) {
  std::optional<FolderStamp> stamp;
  if (!expected) {
    stamp = StampFolder(entry.folder);
    if (!stamp) return errno;
  } else {
    stamp = expected->folder;
    // Under a bind mount the entry goes by the whole file system's mount (ChooseTrash):
    // the folder must still be the one stamped by the stamped path, and is then taken
    // by its identity on that mount.
    if (entry.whole_mount) {
      if (const int error = folder.Open(*stamp)) {
        if (error != ELOOP && error != ENOENT && error != ENOTDIR && error != ESTALE) return error;
        changed = true;
        return ESTALE;
      }
      stamp->path = entry.folder;
    }
  }
  if (const int error = folder.Open(*stamp)) {
    if (!expected || (error != ELOOP && error != ENOENT && error != ENOTDIR && error != ESTALE)) return error;
    changed = true;
    return ESTALE;
  }
  struct stat entry_st;
  if (const int error = folder.Stat(entry.name, entry_st)) {
    if (error != ENOENT || !expected) return error;
    changed = true;
    return ESTALE;
  }
  if (expected && StampOf(expected->folder, entry_st) != *expected) {
    changed = true;
    return ESTALE;
  }
  return 0;
}

// A file system mounted read-only where the entry was given refuses, as rm and mv
// there would, even when another mount of it could write.
int WritableWhereGiven(const std::string& folder) {
  struct statvfs vfs;
  if (::statvfs(folder.c_str(), &vfs) != 0) return errno;
  return (vfs.f_flag & ST_RDONLY) ? EROFS : 0;
}

}  // namespace

std::string HomeTrashFolder() { return HomeTrash(); }

std::string EscapeTrashInfoPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
        byte == '.' || byte == '_' || byte == '~' || byte == '/') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::optional<EntryStamp> StampEntry(const std::string& given, FolderStamper* folders) {
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::optional<FolderStamp> folder_stamp = folders ? folders->Stamp(folder) : StampFolder(folder);
  struct stat st;
  if (!folder_stamp || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return StampOf(*folder_stamp, st);
}

TrashMove MoveToTrashCan(const std::string& path, const EntryStamp* expected) {
  TrashMove move;
  Entry entry;
  if ((move.error = ResolveEntry(path, entry))) {
    if (expected && move.error == ENOENT) {
      move.changed = true;  // gone since the question: nothing of it to leave in place
      move.error = ESTALE;
    }
    return move;
  }
  if ((move.error = WritableWhereGiven(entry.folder))) return move;
  std::string trash, recorded;
  if ((move.error = ChooseTrash(entry, trash, recorded))) return move;
  VerifiedFolder source;
  if ((move.error = OpenSource(entry, expected, source, move.changed))) return move;
  move.from = source.stamp();
  const std::string files = Join(trash, "files"), info = Join(trash, "info");
  for (const std::string& folder : {files, info}) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      move.error = errno;
      return move;
    }
  }
  const std::string text = InfoText(recorded);
  const std::string base = BaseName(entry.name);
  for (unsigned n = 1; n < 10'000'000; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    move.trashed_file = Join(files, name);
    move.info_file = Join(info, name + std::string(kInfoSuffix));
    struct stat st;
    if (::lstat(move.trashed_file.c_str(), &st) == 0) continue;
    if (errno != ENOENT) {
      move.error = errno;
      break;
    }
    const int fd = ::open(move.info_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      move.error = errno;
      break;
    }
    int error = WriteAll(fd, text);
    if (::close(fd) != 0 && !error) error = errno;
    if (!error) error = MoveWithoutReplacing(source.fd(), entry.name, move.trashed_file);
    if (error) ::unlink(move.info_file.c_str());
    if (error == EEXIST) continue;  // taken in the meantime: try the next name
    if (!error) {
      struct stat moved;
      if (::lstat(move.trashed_file.c_str(), &moved) == 0) {
        // Another entry took the name in the instant since the last look: it goes back.
        if (expected && !IsTheEntry(moved, *expected) &&
            ::renameat2(AT_FDCWD, move.trashed_file.c_str(), source.fd(), entry.name.c_str(), RENAME_NOREPLACE) == 0) {
          ::unlink(move.info_file.c_str());
          move.trashed_file.clear();
          move.info_file.clear();
          move.changed = true;
          move.error = ESTALE;
          return move;
        }
        // Its new change time, for other names of the same file still to go.
        const FileStamp now = StampFromStat(moved);
        move.changed_ns = now.changed_ns;
        move.trashed_device = now.device;
        move.trashed_inode = now.index;
        move.trashed_modified_ns = now.modified_ns;
      }
      return move;
    }
    move.error = error;
    break;
  }
  if (!move.error) move.error = EEXIST;  // no free name left
  move.trashed_file.clear();
  move.info_file.clear();
  return move;
}

}  // namespace kit
