#include "platform/trash/trash_restore.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/tests/file_bytes.hpp"

namespace kit {
namespace {

namespace fs = std::filesystem;
using kit::test_files::ReadBytes;
using kit::test_files::WriteBytes;

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Each test works in a temporary folder and points XDG_DATA_HOME into it, so the
// user's own trash is never touched.
class TrashRestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/trash-restore-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    if (const char* data = std::getenv("XDG_DATA_HOME")) saved_data_ = data;
    ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  }
  void TearDown() override {
    SetRenameNoReplaceForTesting(nullptr);
    for (const std::string& mount : mounts_) ::umount2(mount.c_str(), MNT_DETACH);
    fs::remove_all(root_);
    if (saved_data_) {
      ::setenv("XDG_DATA_HOME", saved_data_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  std::string File(const std::string& relative, const std::string& text) {
    const std::string path = root_ + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    WriteBytes(path, text);
    return path;
  }

  TrashMove Trash(const std::string& path) {
    TrashMove move = MoveToTrashCan(path);
    EXPECT_EQ(move.error, 0) << path;
    EXPECT_FALSE(Exists(path));
    return move;
  }

  std::string root_;
  std::optional<std::string> saved_data_;
  std::vector<std::string> mounts_;
};

// Home trash (absolute Path=) and a volume's own trash (Path= below its top), names
// whose Path= is escaped: each file comes back with its bytes, times and mode.
TEST_F(TrashRestoreTest, EntriesComeBackExactly) {
  fs::create_directories(root_ + "/vol");
  const bool volume = ::mount("none", (root_ + "/vol").c_str(), "tmpfs", 0, "mode=0755") == 0;
  if (volume) mounts_.push_back(root_ + "/vol");
  for (const std::string folder : {"home", "vol/sub"}) {
    if (folder.starts_with("vol") && !volume) continue;
    for (const std::string name : {"plain", "pct%41 space", "line\nbreak", "кириллица", "bad\xff\xfe"}) {
      const std::string bytes = "bytes of " + name + std::string(5000, '\0');
      const std::string path = File(folder + "/" + name, bytes);
      ASSERT_EQ(::chmod(path.c_str(), 0641), 0);
      const timespec times[2] = {{1'500'000'000, 1}, {1'600'000'000, 123'456'789}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      struct stat before {};
      ASSERT_EQ(::lstat(path.c_str(), &before), 0);

      const TrashMove move = Trash(path);
      const RestoreResult result = RestoreFromTrashCan(move, path);
      EXPECT_EQ(result.status, RestoreStatus::kRestored) << folder << "/" << name;
      EXPECT_FALSE(result.info_left);
      EXPECT_EQ(ReadBytes(path), bytes);
      struct stat after {};
      ASSERT_EQ(::lstat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_FALSE(Exists(move.trashed_file));
      EXPECT_FALSE(Exists(move.info_file));
    }
  }
}

TEST_F(TrashRestoreTest, ATakenPlaceIsNeverOverwritten) {
  const std::string path = File("d/f", "old");
  const TrashMove move = Trash(path);
  WriteBytes(path, "new");
  EXPECT_EQ(RestoreFromTrashCan(move, path).status, RestoreStatus::kPlaceTaken);
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(ReadBytes(move.trashed_file), "old");
  EXPECT_TRUE(Exists(move.info_file));

  // A folder or a dangling link in its place counts as taken too.
  ::unlink(path.c_str());
  fs::create_symlink(root_ + "/nowhere", path);
  EXPECT_EQ(RestoreFromTrashCan(move, path).status, RestoreStatus::kPlaceTaken);
  ::unlink(path.c_str());
  fs::create_directory(path);
  EXPECT_EQ(RestoreFromTrashCan(move, path).status, RestoreStatus::kPlaceTaken);
  EXPECT_EQ(ReadBytes(move.trashed_file), "old");
}

// Under a bind mount of a part of a file system an entry goes to the trash by the
// whole file system's mount, which rename(2) cannot cross back to the bind mount: it
// still comes back, from the home trash and from a volume's own, and still never
// over a taken place.
TEST_F(TrashRestoreTest, EntriesUnderABindMountComeBack) {
  fs::create_directories(root_ + "/vol");
  const bool volume = ::mount("none", (root_ + "/vol").c_str(), "tmpfs", 0, "mode=0755") == 0;
  if (volume) mounts_.push_back(root_ + "/vol");
  for (const std::string part : {"home/part", "vol/part"}) {
    if (part.starts_with("vol") && !volume) continue;
    SCOPED_TRACE(part);
    fs::create_directories(root_ + "/" + part);
    const std::string bound = root_ + "/bound-" + part.substr(0, part.find('/'));
    fs::create_directories(bound);
    if (::mount((root_ + "/" + part).c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
      GTEST_SKIP() << "mounting is not permitted here";
    mounts_.insert(mounts_.begin(), bound);  // unmounted before the volume under it
    const std::string path = File(bound.substr(root_.size() + 1) + "/f", "bytes");

    const TrashMove taken = Trash(path);
    WriteBytes(path, "new");
    EXPECT_EQ(RestoreFromTrashCan(taken, path).status, RestoreStatus::kPlaceTaken);
    EXPECT_EQ(ReadBytes(path), "new");
    ::unlink(path.c_str());

    const RestoreResult result = RestoreFromTrashCan(taken, path);
    EXPECT_EQ(result.status, RestoreStatus::kRestored) << result.error;
    EXPECT_EQ(ReadBytes(path), "bytes");
    EXPECT_FALSE(Exists(taken.trashed_file));
    EXPECT_FALSE(Exists(taken.info_file));
  }
}

TEST_F(TrashRestoreTest, EntriesThatLeftTheTrashOrItsNameStayWhereTheyAre) {
  // Renamed in the trash by the user.
  const std::string renamed = File("d/renamed", "r");
  const TrashMove first = Trash(renamed);
  fs::rename(first.trashed_file, first.trashed_file + ".moved");
  EXPECT_EQ(RestoreFromTrashCan(first, renamed).status, RestoreStatus::kNotInTrash);
  EXPECT_FALSE(Exists(renamed));
  EXPECT_TRUE(Exists(first.info_file));

  // The trash emptied, and another file of the same name trashed since: it takes
  // the same name in the trash, and is not ours to put back.
  const std::string ours = File("a/x", "ours");
  const TrashMove move = Trash(ours);
  fs::remove(move.trashed_file);
  fs::remove(move.info_file);
  const std::string other = File("b/x", "other");
  const TrashMove later = Trash(other);
  ASSERT_EQ(later.trashed_file, move.trashed_file);
  EXPECT_EQ(RestoreFromTrashCan(move, ours).status, RestoreStatus::kNotInTrash);
  EXPECT_FALSE(Exists(ours));
  EXPECT_EQ(ReadBytes(later.trashed_file), "other");

  // Its folder gone.
  fs::remove_all(root_ + "/b");
  EXPECT_EQ(RestoreFromTrashCan(later, other).status, RestoreStatus::kFolderGone);
  EXPECT_EQ(ReadBytes(later.trashed_file), "other");
  EXPECT_TRUE(Exists(later.info_file));

  // The trash emptied again, and a new file from our very place trashed since: its
  // record names our path too, but the user threw that one away on purpose.
  fs::remove(later.trashed_file);
  fs::remove(later.info_file);
  const TrashMove newer = Trash(File("a/x", "new at our place"));
  ASSERT_EQ(newer.trashed_file, move.trashed_file);
  EXPECT_EQ(RestoreFromTrashCan(move, ours).status, RestoreStatus::kNotInTrash);
  EXPECT_FALSE(Exists(ours));
  EXPECT_EQ(ReadBytes(newer.trashed_file), "new at our place");
}

// The folder an entry left, changed before the undo: nothing goes anywhere but into
// that very folder reached by the path it left from, so every entry stays in the trash.
TEST_F(TrashRestoreTest, EntriesGoBackOnlyIntoTheVeryFolderTheyLeft) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::string a = root_ + "/t/a";
  const Case cases[] = {
      {"the folder swapped for a link elsewhere",
       [&] {
         fs::remove_all(a);
         fs::create_directories(root_ + "/elsewhere");
         fs::create_directory_symlink(root_ + "/elsewhere", a);
       }},
      {"the folder swapped for a link to itself, moved",
       [&] {
         fs::rename(a, root_ + "/t/a.old");
         fs::create_directory_symlink("a.old", a);
       }},
      {"a folder further up swapped for a link to itself, moved",
       [&] {
         fs::rename(root_ + "/t", root_ + "/t.old");
         fs::create_directory_symlink(root_ + "/t.old", root_ + "/t");
       }},
      {"the folder swapped for another folder",
       [&] {
         fs::rename(a, root_ + "/t/a.old");
         fs::create_directories(a);
       }},
      {"the folder swapped for a file", [&] { fs::remove_all(a), WriteBytes(a, "file"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* leftover : {"/t", "/t.old", "/elsewhere", "/data"}) fs::remove_all(root_ + leftover);
    const std::string f1 = File("t/a/f1", "one"), f2 = File("t/a/f2", "two");
    const TrashMove moves[] = {Trash(f1), Trash(f2)};
    c.change();
    for (const TrashMove& move : moves) {
      EXPECT_EQ(RestoreFromTrashCan(move, &move == moves ? f1 : f2).status, RestoreStatus::kFolderGone);
      EXPECT_TRUE(Exists(move.trashed_file));
      EXPECT_TRUE(Exists(move.info_file));
    }
    EXPECT_TRUE(!fs::exists(root_ + "/elsewhere") || fs::is_empty(root_ + "/elsewhere"));
    EXPECT_TRUE(!fs::exists(root_ + "/t.old/a/f1") && !fs::exists(root_ + "/t/a.old/f1"));
  }
}

// Put back by the user (or the desktop) before the undo: the very entry is at its
// place, which is what the undo was to do.
TEST_F(TrashRestoreTest, AnEntryPutBackAlreadyCountsAsRestored) {
  const std::string path = File("d/f", "bytes");
  const TrashMove move = Trash(path);
  fs::rename(move.trashed_file, path);
  fs::remove(move.info_file);
  EXPECT_EQ(RestoreFromTrashCan(move, path).status, RestoreStatus::kRestored);
  EXPECT_EQ(ReadBytes(path), "bytes");

  // Another file there is not the entry trashed.
  const TrashMove again = Trash(path);
  File("d/f", "other");
  fs::remove(again.trashed_file);
  EXPECT_EQ(RestoreFromTrashCan(again, path).status, RestoreStatus::kNotInTrash);
}

// A file system that cannot rename without replacing: files go back by link and
// unlink, which refuse a taken place as well.
TEST_F(TrashRestoreTest, WithoutNoReplaceRenameFilesGoBackByLink) {
  SetRenameNoReplaceForTesting([](const char*, int, const char*) {
    errno = EINVAL;
    return -1;
  });
  const std::string path = File("d/f", "old");
  const struct stat before = [&] {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
  }();
  const TrashMove move = Trash(path);
  WriteBytes(path, "new");
  EXPECT_EQ(RestoreFromTrashCan(move, path).status, RestoreStatus::kPlaceTaken);
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(ReadBytes(move.trashed_file), "old");

  ::unlink(path.c_str());
  EXPECT_EQ(RestoreFromTrashCan(move, path).status, RestoreStatus::kRestored);
  EXPECT_EQ(ReadBytes(path), "old");
  struct stat after {};
  ::lstat(path.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_FALSE(Exists(move.trashed_file));
  EXPECT_FALSE(Exists(move.info_file));
}

// Two windows undoing the same Delete at once: the entry comes back once, and the
// other learns it is no longer in the trash, or finds it back at its place.
TEST_F(TrashRestoreTest, TwoRestoresAtOnceRestoreOnce) {
  for (int round = 0; round < 20; ++round) {
    const std::string path = File("race/f" + std::to_string(round), "bytes");
    const TrashMove move = Trash(path);
    RestoreResult a, b;
    std::thread one([&] { a = RestoreFromTrashCan(move, path); });
    std::thread two([&] { b = RestoreFromTrashCan(move, path); });
    one.join();
    two.join();
    // The second may find the entry back already, which counts as restored.
    EXPECT_GE((a.status == RestoreStatus::kRestored) + (b.status == RestoreStatus::kRestored), 1);
    for (const RestoreResult& r : {a, b})
      EXPECT_TRUE(r.status == RestoreStatus::kRestored || r.status == RestoreStatus::kNotInTrash);
    EXPECT_FALSE(Exists(move.trashed_file));
    EXPECT_EQ(ReadBytes(path), "bytes");
  }
}

}  // namespace
}  // namespace kit
