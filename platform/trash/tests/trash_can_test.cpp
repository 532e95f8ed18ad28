#include "platform/trash/trash_can.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "platform/tests/file_bytes.hpp"
#include "platform/trash/mount_point.hpp"
#include "platform/trash/tests/trash_reader.hpp"

namespace kit {
namespace {

namespace fs = std::filesystem;
using kit::test_files::ReadBytes;
using kit::test_files::WriteBytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode;
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  return names;
}

std::vector<std::string> Originals(const std::vector<test::TrashedEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.original);
  return out;
}

// In a plain chroot the mounts are those of the outer root, and none is listed for "/".
bool MountInfoShowsRoot() {
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    if (fields >> id >> parent >> device >> root >> point && point == "/") return true;
  }
  return false;
}

// Each test works in a temporary folder and points XDG_DATA_HOME into it, so the
// user's own trash is never touched.
class TrashCanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/trash-can-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    if (const char* data = std::getenv("XDG_DATA_HOME")) saved_data_ = data;
    UseDataFolder(root_ + "/data");
  }
  void TearDown() override {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    fs::remove_all(root_);
    if (saved_data_) {
      ::setenv("XDG_DATA_HOME", saved_data_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  void UseDataFolder(const std::string& path) {
    data_ = path;
    ::setenv("XDG_DATA_HOME", path.c_str(), 1);
  }

  std::string File(const std::string& relative, const std::string& text = "contents") {
    const std::string path = root_ + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    WriteBytes(path, text);
    return path;
  }

  // A file system of its own under the test folder: an ext2 image when loop devices
  // work (the reader lists such volumes' trashes), else a tmpfs (the reader skips those).
  // False where mounting is not permitted.
  bool MountVolume(const std::string& relative) {
    const std::string path = root_ + "/" + relative, image = root_ + "/" + relative + ".img";
    fs::create_directories(path);
    const std::string command = "truncate -s 8M " + test::ShellQuoted(image) + " && mkfs.ext2 -q -F " +
                                test::ShellQuoted(image) + " && mount -o loop " + test::ShellQuoted(image) + " " +
                                test::ShellQuoted(path) + " 2>/dev/null";
    reader_sees_volume_ = std::system(command.c_str()) == 0;
    if (!reader_sees_volume_ && ::mount("none", path.c_str(), "tmpfs", 0, "mode=0755") != 0) return false;
    mounts_.push_back(path);
    return true;
  }

  std::string root_, data_;
  std::optional<std::string> saved_data_;
  std::vector<std::string> mounts_;
  bool reader_sees_volume_ = false;
};

TEST(TrashInfoPath, EscapesEveryByteButUnreservedOnes) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a-b._~/AZaz09", "/a-b._~/AZaz09"},
      {"/d/pct%41x", "/d/pct%2541x"},
      {"/d/line\nbreak", "/d/line%0Abreak"},
      {"/d/a b+c?#&;=", "/d/a%20b%2Bc%3F%23%26%3B%3D"},
      {"/d/дом", "/d/%D0%B4%D0%BE%D0%BC"},
      {"/d/bad\xff\x80", "/d/bad%FF%80"},
      {"rel/\\x", "rel/%5Cx"},
  };
  for (const auto& [path, escaped] : cases) EXPECT_EQ(EscapeTrashInfoPath(path), escaped) << path;
}

TEST(MountInfo, OctalEscapesAreUndone) {
  EXPECT_EQ(DecodeMountInfoField("/mnt/a\\040b\\012c\\134d\\011"), "/mnt/a b\nc\\d\t");
  EXPECT_EQ(DecodeMountInfoField("/plain\\09"), "/plain\\09");
}

// Names a trash reader used to restore under another name, a link (the link goes, not
// its target) and a folder; into a data folder that does not exist yet and one that does.
TEST_F(TrashCanTest, EntriesReadBackAsTheExactOriginalPaths) {
  const std::string names[] = {"pct%41x",
                               "line\nbreak",
                               "with space",
                               "кириллица",
                               "bad\xff\xfe",
                               "back\\slash",
                               std::string(240, 'n') + "ёжик",
                               std::string(250, '\x80')};
  for (const bool fresh : {true, false}) {
    SCOPED_TRACE(fresh ? "fresh data folder" : "existing data folder");
    const std::string run = fresh ? "fresh" : "existing";
    UseDataFolder(root_ + "/" + run + "/share/data");
    if (!fresh) fs::create_directories(data_);
    const std::string source = root_ + "/" + run + "/src";
    std::vector<std::string> originals;
    for (const std::string& name : names) originals.push_back(File(run + "/src/" + name, name));
    const std::string target = File(run + "/kept/target");
    ASSERT_EQ(::symlink(target.c_str(), (source + "/link").c_str()), 0);
    originals.push_back(source + "/link");
    File(run + "/src/folder/inner");
    originals.push_back(source + "/folder");

    for (const std::string& original : originals) {
      const TrashMove move = MoveToTrashCan(original);
      ASSERT_EQ(move.error, 0) << original;
      EXPECT_FALSE(Exists(original)) << original;
      EXPECT_EQ(move.trashed_file.rfind(data_ + "/Trash/files/", 0), 0u) << move.trashed_file;
      EXPECT_EQ(move.info_file.rfind(data_ + "/Trash/info/", 0), 0u) << move.info_file;
      // Its name in the trash: the original one, cut short where too long.
      const std::string kept = move.trashed_file.substr(move.trashed_file.rfind('/') + 1);
      EXPECT_FALSE(kept.empty());
      EXPECT_EQ(original.substr(source.size() + 1).rfind(kept, 0), 0u) << kept;
      EXPECT_EQ(ReadBytes(move.info_file).rfind("[Trash Info]\nPath=" + EscapeTrashInfoPath(original) + "\n", 0), 0u);
    }
    EXPECT_TRUE(S_ISLNK(ModeOf(data_ + "/Trash/files/link")));
    EXPECT_TRUE(Exists(target));
    EXPECT_TRUE(Exists(data_ + "/Trash/files/folder/inner"));
    EXPECT_EQ(ModeOf(data_ + "/Trash") & 07777, 0700u);
    if (fresh) {
      EXPECT_EQ(ModeOf(root_ + "/fresh/share") & 07777, 0700u);
    }
    // Nothing beside the data folder: the trash is made where it belongs.
    EXPECT_THAT(Listing(root_ + "/" + run + "/share"), ElementsAre("data"));
    EXPECT_THAT(Listing(data_), ElementsAre("Trash"));
    EXPECT_THAT(Listing(source), IsEmpty());

    const auto entries = test::ReadTrash(root_);
    EXPECT_THAT(Originals(entries), UnorderedElementsAreArray(originals));
    for (const auto& entry : entries) {
      if (entry.original == originals[1]) {
        EXPECT_EQ(test::OriginalPathOf(entry.uri), originals[1]);
      }
    }
    // The reader puts back names it can spell (it re-encodes other bytes when restoring).
    test::InTrashSession("gio trash --restore trash:///pct%2541x; gio trash --restore trash:///with%20space");
    EXPECT_EQ(ReadBytes(source + "/pct%41x"), "pct%41x");
    EXPECT_EQ(ReadBytes(source + "/with space"), "with space");
  }
}

TEST_F(TrashCanTest, TakenNamesAreSkippedAndEveryEntryKeepsItsOrigin) {
  const std::string first = File("a/same", "first"), second = File("b/same", "second");
  const TrashMove one = MoveToTrashCan(first);
  ASSERT_EQ(one.error, 0);
  EXPECT_EQ(one.trashed_file, data_ + "/Trash/files/same");
  EXPECT_EQ(one.info_file, data_ + "/Trash/info/same.trashinfo");
  // An info file without its file and a file without its info file both keep their names.
  WriteBytes(data_ + "/Trash/info/same.2.trashinfo", "left by someone");
  WriteBytes(data_ + "/Trash/files/same.3", "left by someone");
  const TrashMove two = MoveToTrashCan(second);
  ASSERT_EQ(two.error, 0);
  EXPECT_EQ(two.trashed_file, data_ + "/Trash/files/same.4");
  EXPECT_EQ(two.info_file, data_ + "/Trash/info/same.4.trashinfo");
  EXPECT_EQ(ReadBytes(data_ + "/Trash/files/same"), "first");
  EXPECT_EQ(ReadBytes(data_ + "/Trash/files/same.4"), "second");
  EXPECT_EQ(ReadBytes(data_ + "/Trash/info/same.2.trashinfo"), "left by someone");
  const std::string info = ReadBytes(two.info_file);
  EXPECT_THAT(info, ::testing::MatchesRegex("\\[Trash Info\\]\nPath=" + second +
                                            "\nDeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n"));
  std::set<std::string> seen;
  for (const auto& entry : test::ReadTrash(root_)) seen.insert(entry.original);
  EXPECT_TRUE(seen.count(first) && seen.count(second));
}

TEST_F(TrashCanTest, FailedMoveLeavesNoEntryBehind) {
  EXPECT_EQ(MoveToTrashCan(root_ + "/missing").error, ENOENT);
  EXPECT_EQ(MoveToTrashCan(root_ + "/.").error, EINVAL);
  // The trash inside the folder being trashed: rename(2) refuses, the info file goes again.
  File("holder/x");
  UseDataFolder(root_ + "/holder/data");
  const TrashMove move = MoveToTrashCan(root_ + "/holder");
  EXPECT_EQ(move.error, EINVAL);
  EXPECT_TRUE(move.info_file.empty());
  EXPECT_TRUE(Exists(root_ + "/holder/x"));
  EXPECT_THAT(Listing(data_ + "/Trash/info"), IsEmpty());
  EXPECT_THAT(Listing(data_ + "/Trash/files"), IsEmpty());
}

// Another file system: the trash at its top, with the path recorded relative to it.
TEST_F(TrashCanTest, OtherFileSystemUsesTheTrashAtItsTop) {
  if (!MountVolume("vol")) GTEST_SKIP() << "mounting is not permitted here";
  const std::string top = root_ + "/vol", uid = std::to_string(::geteuid());
  fs::create_directories(top + "/.Trash");
  ::chmod((top + "/.Trash").c_str(), 0777);  // no sticky bit: not to be used
  const std::string first = File("vol/sub/pct%41x", "first");
  const TrashMove one = MoveToTrashCan(first);
  ASSERT_EQ(one.error, 0);
  EXPECT_EQ(one.trashed_file, top + "/.Trash-" + uid + "/files/pct%41x");
  EXPECT_EQ(ModeOf(top + "/.Trash-" + uid) & 07777, 0700u);
  EXPECT_EQ(ReadBytes(one.info_file).rfind("[Trash Info]\nPath=sub/pct%2541x\n", 0), 0u);
  EXPECT_FALSE(Exists(data_ + "/Trash"));

  ::chmod((top + "/.Trash").c_str(), 01777);
  const std::string second = File("vol/line\nbreak", "second");
  const TrashMove two = MoveToTrashCan(second);
  ASSERT_EQ(two.error, 0);
  EXPECT_EQ(two.trashed_file, top + "/.Trash/" + uid + "/files/line\nbreak");
  EXPECT_EQ(ModeOf(top + "/.Trash/" + uid) & 07777, 0700u);

  if (reader_sees_volume_) {
    EXPECT_THAT(Originals(test::ReadTrash(root_)), UnorderedElementsAreArray({first, second}));
  }

  // A link in place of our own trash folder is refused, not followed.
  fs::remove_all(top + "/.Trash");
  fs::remove_all(top + "/.Trash-" + uid);
  fs::create_directories(root_ + "/elsewhere");
  ASSERT_EQ(::symlink((root_ + "/elsewhere").c_str(), (top + "/.Trash-" + uid).c_str()), 0);
  const std::string third = File("vol/third");
  EXPECT_EQ(MoveToTrashCan(third).error, ENOTDIR);
  EXPECT_TRUE(Exists(third));
  EXPECT_THAT(Listing(root_ + "/elsewhere"), IsEmpty());
}

// A bind mount of a part of a file system: the entry goes by the file system's own
// mount, into the trash a file manager lists, recorded where it lies there.
TEST_F(TrashCanTest, EntriesUnderABindMountGoByTheFileSystemsOwnMount) {
  if (!MountInfoShowsRoot())
    GTEST_SKIP() << "/proc/self/mountinfo shows no mount for / (a plain chroot): no whole mount to go by";
  const bool volume = MountVolume("vol");
  const std::string uid = std::to_string(::geteuid());
  struct Case {
    std::string part, bound, file;  // relative to the test folder
    std::string trashed, recorded;
  };
  std::vector<Case> cases = {{"real/part", "bound", "sub/f", data_ + "/Trash/files/f", root_ + "/real/part/sub/f"}};
  if (volume) cases.push_back({"vol/part", "vbound", "g", root_ + "/vol/.Trash-" + uid + "/files/g", "part/g"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound);
    File(c.part + "/" + c.file, c.file);
    const std::string bound = root_ + "/" + c.bound;
    fs::create_directories(bound);
    if (::mount((root_ + "/" + c.part).c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
      GTEST_SKIP() << "mounting is not permitted here";
    mounts_.push_back(bound);
    const TrashMove move = MoveToTrashCan(bound + "/" + c.file);
    ASSERT_EQ(move.error, 0);
    EXPECT_EQ(move.trashed_file, c.trashed);
    EXPECT_EQ(ReadBytes(move.trashed_file), c.file);
    EXPECT_EQ(ReadBytes(move.info_file).rfind("[Trash Info]\nPath=" + EscapeTrashInfoPath(c.recorded) + "\n", 0), 0u);
    EXPECT_FALSE(Exists(bound + "/.Trash-" + uid));
  }
  const std::string original = root_ + "/real/part/sub/f";
  EXPECT_THAT(Originals(test::ReadTrash(root_)), ::testing::Contains(original));
  test::InTrashSession("gio trash --restore trash:///f");
  EXPECT_EQ(ReadBytes(original), "sub/f");

  // A home trash under the bind mount is the one for what lies beside it there.
  UseDataFolder(root_ + "/bound/data");
  File("real/part/h");
  EXPECT_EQ(MoveToTrashCan(root_ + "/bound/h").trashed_file, data_ + "/Trash/files/h");
}

// Between the question and the move the disk may change under the list. An
// entry moves only while it is the one that was stamped; whatever took its name's
// place stays where it is, and so does everything else.
TEST_F(TrashCanTest, AnEntryMovesOnlyWhileItIsTheOneStamped) {
  struct Case {
    const char* what;
    std::function<void()> change;  // what happens while the question is open
    bool moves;
  };
  const std::string file = root_ + "/t/dir/report.txt";
  const Case cases[] = {
      {"nothing", [] {}, true},
      {"only read", [&] { ReadBytes(file); }, true},
      {"replaced by a folder holding other files",
       [&] {
         fs::remove(file);
         File("t/dir/report.txt/other.txt", "other");
       },
       false},
      {"a folder of the path swapped for a link",
       [&] {
         File("t/elsewhere/report.txt", "unrelated");
         fs::rename(root_ + "/t/dir", root_ + "/t/moved");
         fs::create_directory_symlink(root_ + "/t/elsewhere", root_ + "/t/dir");
       },
       false},
      // The same folder at the end, but no longer by the path the user was asked about.
      {"its folder swapped for a link to itself, moved",
       [&] {
         fs::rename(root_ + "/t/dir", root_ + "/t/moved");
         fs::create_directory_symlink("moved", root_ + "/t/dir");
       },
       false},
      {"a folder further up swapped for a link to itself, moved",
       [&] {
         fs::rename(root_ + "/t", root_ + "/t.old");
         fs::create_directory_symlink(root_ + "/t.old", root_ + "/t");
       },
       false},
      {"replaced by a new file of the same size",
       [&] {
         WriteBytes(file + ".new", "CONTENTS");
         fs::rename(file + ".new", file);
       },
       false},
      {"written to", [&] { std::ofstream(file, std::ios::app) << "more"; }, false},
      {"overwritten with as many bytes, its time set back",
       [&] {
         struct stat before;
         ::stat(file.c_str(), &before);
         std::ofstream(file, std::ios::binary | std::ios::in) << "CONTENTS";
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, file.c_str(), times, 0);
       },
       false},
      {"gone", [&] { fs::remove(file); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ + "/t");
    fs::remove_all(root_ + "/t.old");
    fs::remove_all(data_);
    File("t/dir/report.txt");
    const std::optional<EntryStamp> stamp = StampEntry(file);
    ASSERT_TRUE(stamp);
    c.change();
    const TrashMove move = MoveToTrashCan(file, &*stamp);
    EXPECT_EQ(move.error == 0, c.moves);
    EXPECT_EQ(move.changed, !c.moves);
    if (c.moves) continue;
    EXPECT_EQ(move.error, ESTALE);
    // Nothing went: no entry, no info file, and whatever stands at the path is still there.
    EXPECT_FALSE(Exists(data_ + "/Trash/info") && !Listing(data_ + "/Trash/info").empty());
    EXPECT_TRUE(!Exists(data_ + "/Trash/files") || Listing(data_ + "/Trash/files").empty());
    if (Exists(root_ + "/t/elsewhere/report.txt")) {
      EXPECT_EQ(ReadBytes(root_ + "/t/elsewhere/report.txt"), "unrelated");
    }
    if (Exists(file + "/other.txt")) {
      EXPECT_EQ(ReadBytes(file + "/other.txt"), "other");
    }
  }
}

// A read-only bind mount of a writable folder: what rm and mv refuse through the
// path given, the trash refuses too, rather than going out by the writable mount.
TEST_F(TrashCanTest, AReadOnlyBindMountRefusesAsAReadOnlyFileSystemDoes) {
  const std::string file = File("real/f", "only copy");
  const std::string bound = root_ + "/ro";
  fs::create_directories(bound);
  if (::mount((root_ + "/real").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "mounting is not permitted here";
  mounts_.push_back(bound);
  if (::mount(nullptr, bound.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    GTEST_SKIP() << "read-only remounts are not permitted here";
  ASSERT_NE(::unlink((bound + "/f").c_str()), 0);  // as rm would find it
  ASSERT_EQ(errno, EROFS);
  const std::optional<EntryStamp> stamp = StampEntry(bound + "/f");
  for (const EntryStamp* expected : {static_cast<const EntryStamp*>(nullptr), stamp ? &*stamp : nullptr}) {
    const TrashMove move = MoveToTrashCan(bound + "/f", expected);
    EXPECT_EQ(move.error, EROFS);
    EXPECT_FALSE(move.changed);
  }
  EXPECT_EQ(ReadBytes(file), "only copy");
  EXPECT_TRUE(!Exists(data_ + "/Trash/files") || Listing(data_ + "/Trash/files").empty());
}

}  // namespace
}  // namespace kit
