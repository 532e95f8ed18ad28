/*
 * Tests ReplaceWithLinks on real files. Each test builds a RowStore by hand, with every row's crc
 * and digest set to a partner group number as a duplicate pass would leave them. It then runs the
 * replacement with hard links allowed or not, and checks statuses, inodes, bytes, freed space and
 * the failure text. LoopVolume mounts a throwaway ext4 or btrfs image, so a test can count on a
 * known file system and measure its free space. Tests that need tools, root or mount rights skip,
 * or fall back, where these are missing.
 */
#include "bytetwin/link_replace.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "bytetwin/file_kind.hpp"
#include "bytetwin/link_report.hpp"
#include "dupfinder/tests/bind_mount.hpp"
#include "platform/tests/file_bytes.hpp"

namespace kit::bytetwin {
namespace {

namespace fs = std::filesystem;
using kit::test_files::ReadBytes;
using kit::test_files::WriteBytes;

// Uses lstat, so a symlink row reports the link itself; on failure the zeroed struct comes back,
// with inode 0.
struct stat StatOf(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

// Every extended attribute of `path` (the access list among them), by name.
std::map<std::string, std::string> Attributes(const fs::path& path) {
  std::map<std::string, std::string> attributes;
  char names[4096];
  // llistxattr fills the buffer with NUL-separated names; a negative size skips the loop and
  // leaves the map empty.
  const ssize_t size = ::llistxattr(path.c_str(), names, sizeof names);
  // Each step reads one name up to its NUL and moves past it: "user.a\0user.b\0" gives offsets 0,
  // then 7.
  for (ssize_t at = 0; at < size;) {
    const std::string name(names + at);
    at += static_cast<ssize_t>(name.size()) + 1;
    char value[4096];
    const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
    // A failed read (n < 0) stores an empty value instead of a negative length, so the name still
    // takes part in the comparison.
    attributes[name] = std::string(value, static_cast<size_t>(std::max<ssize_t>(n, 0)));
  }
  return attributes;
}

// A fixed seed gives the same bytes on every run, and two seeds give files of one size with other
// bytes.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  // Each byte keeps the low 8 bits of one 32-bit draw.
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A file system of its own in an image file, loop-mounted for the life of the object;
// `ok()` is false where the tools are missing or mounting is not permitted.
class LoopVolume {
 public:
  // truncate, mkfs and the loop mount run as one shell chain joined by &&, so any failing step
  // leaves ok_ false. The image lies beside the mount point as "<at>.img".
  LoopVolume(const fs::path& at, const std::string& type, const std::string& size) : at_(at) {
    fs::create_directories(at);
    image_ = at.string() + ".img";
    const std::string command = "truncate -s " + size + " '" + image_ + "' && mkfs." + type + " -q '" + image_ +
                                "' >/dev/null 2>&1 && mount -o loop '" + image_ + "' '" + at.string() + "' 2>/dev/null";
    ok_ = std::system(command.c_str()) == 0;
  }
  ~LoopVolume() {
    // A lazy unmount detaches the volume even while something still holds it; the image is
    // unlinked whether or not the mount succeeded.
    if (ok_) ::umount2(at_.c_str(), MNT_DETACH);
    ::unlink(image_.c_str());
  }
  bool ok() const { return ok_; }
  // Free bytes once everything written is on the disk.
  uint64_t FreeBytes() const {
    ::sync();
    struct statvfs vfs {};
    ::statvfs(at_.c_str(), &vfs);
    // f_bavail counts the blocks free to an unprivileged user, in units of f_frsize: 1000 blocks
    // of 4096 bytes give 4096000.
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  }

 private:
  fs::path at_;
  std::string image_;
  bool ok_ = false;
};

// What came free on the volume since it had `before` free bytes.
int64_t Freed(const LoopVolume& volume, uint64_t before) {
  // Taken as a signed difference, so a volume that lost space shows a negative number instead of
  // wrapping.
  return static_cast<int64_t>(volume.FreeBytes()) - static_cast<int64_t>(before);
}

class LinkReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid in the folder name keeps concurrent test processes apart; a leftover from an earlier
    // run is removed first.
    root_ = fs::temp_directory_path() / ("kit-link-replace-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    // Volumes go first, so their mounts are detached before the tree under them is removed.
    volumes_.clear();
    // Clears the immutable flag that one test sets, which would otherwise stop remove_all.
    std::system(("chattr -R -i '" + root_.string() + "' 2>/dev/null").c_str());
    fs::remove_all(root_);
  }

  // A file row in partner group `group` (0: none), as a duplicate pass leaves it.
  fs::path Add(const fs::path& path, const std::string& bytes, uint32_t group, bool checked) {
    fs::create_directories(path.parent_path());
    WriteBytes(path, bytes);
    // AddFileRow appends the path's row; the fields below are then set as a duplicate pass would
    // set them.
    AddFileRow(path.string(), store_);
    dup::Row& row = store_.rows.back();
    // Group 0 leaves the row without a checksum, so it has no partner. Any other number serves as
    // the crc and as both halves of the digest, so rows sharing a number are partners.
    row.has_crc = group != 0;
    row.crc = group;
    row.digest = {group, group};
    row.checked = checked;
    return path;
  }

  LoopVolume* Volume(const std::string& name, const std::string& type, const std::string& size) {
    // A volume that failed to mount still stays in volumes_, so its destructor removes the image;
    // the caller gets null and must fall back or skip.
    volumes_.push_back(std::make_unique<LoopVolume>(root_ / name, type, size));
    return volumes_.back()->ok() ? volumes_.back().get() : nullptr;
  }

  // When places is given, a first run fills it and a second run with the same object acts on what
  // it recorded, as the swapped-folder test shows.
  LinkReplacement Run(bool hard_links, LinkPlaces* places = nullptr) {
    kit::JobProgress progress;
    return ReplaceWithLinks(store_, hard_links, progress, places);
  }

  // Statuses are listed in the order of replacement.rows, one for each checked row.
  static std::vector<LinkStatus> Statuses(const LinkReplacement& replacement) {
    std::vector<LinkStatus> statuses;
    for (const LinkResult& result : replacement.rows) statuses.push_back(result.status);
    return statuses;
  }

  fs::path root_;
  dup::RowStore store_;
  std::vector<std::unique_ptr<LoopVolume>> volumes_;
};

using enum LinkStatus;

// On a file system without shared extents: nothing happens until hard links are
// allowed; then each copy becomes a name of the kept file, and the space comes free.
TEST_F(LinkReplaceTest, HardLinksFreeTheSpaceAndKeepEveryPath) {
  // Without a mountable ext4 the links are made in the temporary folder, and the free-space check
  // is left out.
  LoopVolume* volume = Volume("ext4", "ext4", "64M");
  const fs::path base = volume ? root_ / "ext4" : root_;
  if (!volume) std::cout << "no loop-mounted ext4 here: on the temporary folder, without df\n";
  // 4 << 20 is 4194304 bytes of pseudo-random data.
  const std::string bytes = RandomBytes(4 << 20, 1);
  const fs::path kept = Add(base / "keep/a", bytes, 1, false);
  const fs::path b = Add(base / "x/b", bytes, 1, true);
  const fs::path c = Add(base / "y/c", bytes, 1, true);
  const ino_t kept_inode = StatOf(kept).st_ino;

  // While hard links are not allowed, both checked rows report kNeedsHardLink and keep their own
  // inodes.
  LinkReplacement replacement = Run(false);
  EXPECT_EQ(Statuses(replacement), (std::vector<LinkStatus>{kNeedsHardLink, kNeedsHardLink}));
  EXPECT_NE(StatOf(b).st_ino, kept_inode);

  const uint64_t free_before = volume ? volume->FreeBytes() : 0;
  replacement = Run(true);
  EXPECT_EQ(Statuses(replacement), (std::vector<LinkStatus>{kLinked, kLinked}));
  for (const fs::path& path : {kept, b, c}) {
    EXPECT_EQ(StatOf(path).st_ino, kept_inode) << path;
    EXPECT_EQ(ReadBytes(path), bytes) << path;
  }
  // kept_row is the index of the unchecked partner, row 0 here.
  EXPECT_EQ(replacement.rows[0].kept_row, 0u);
  // Each of the two copies frees its full size, so at least 2 × 4194304 = 8388608 bytes.
  EXPECT_GE(replacement.bytes_freed, 2u * bytes.size());
  if (volume) {
    EXPECT_GE(Freed(*volume, free_before), 2 * static_cast<int64_t>(bytes.size()));
  }
  // No temporary names are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(base / "x"), {}), 1);

  // UncheckReplaced clears checked on the replaced rows, so the next run has no checked row and
  // returns no result.
  UncheckReplaced(store_, replacement);
  EXPECT_FALSE(store_.rows[1].checked || store_.rows[2].checked);
  EXPECT_EQ(Statuses(Run(true)), std::vector<LinkStatus>{});
  // Checking again a row that is already a name of the kept inode yields kAlreadyOne, not a second
  // link.
  store_.rows[1].checked = true;
  EXPECT_EQ(Statuses(Run(true)), std::vector<LinkStatus>{kAlreadyOne});
}

// Shared extents: each path stays a file of its own (its own inode, mode and
// times), reads the same bytes, and the space comes free.
TEST_F(LinkReplaceTest, SharedExtentsKeepEachPathAFileOfItsOwn) {
  LoopVolume* volume = Volume("btrfs", "btrfs", "160M");
  if (!volume) GTEST_SKIP() << "cannot mount a btrfs image here (mkfs.btrfs missing or mounting not permitted)";
  const fs::path base = root_ / "btrfs";
  // 8 << 20 is 8388608 bytes.
  const std::string bytes = RandomBytes(8 << 20, 2);
  const fs::path kept = Add(base / "a", bytes, 1, false);
  const fs::path b = Add(base / "sub/b", bytes, 1, true);
  const fs::path c = Add(base / "c", bytes, 1, true);
  // A mode of its own on b shows that sharing extents keeps each path's mode, which a hard link
  // would replace.
  ASSERT_EQ(::chmod(b.c_str(), 0600), 0);
  const struct stat b_before = StatOf(b);
  const uint64_t free_before = volume->FreeBytes();

  const LinkReplacement replacement = Run(false);  // no hard link needed here
  EXPECT_EQ(Statuses(replacement), (std::vector<LinkStatus>{kShared, kShared}));
  // bytes_freed counts each shared copy's full size: 2 × 8388608 = 16777216.
  EXPECT_EQ(replacement.bytes_freed, 2u * bytes.size());
  const struct stat b_after = StatOf(b);
  EXPECT_EQ(b_after.st_ino, b_before.st_ino);
  EXPECT_EQ(b_after.st_mode, b_before.st_mode);
  // A link count of 1 shows b did not become another name of the kept file.
  EXPECT_EQ(b_after.st_nlink, 1u);
  for (const fs::path& path : {kept, b, c}) EXPECT_EQ(ReadBytes(path), bytes) << path;
  // The volume's own count needs only rise by one and a half copies, 12582912 bytes, a looser
  // bound than bytes_freed.
  EXPECT_GE(Freed(*volume, free_before), 3 * static_cast<int64_t>(bytes.size()) / 2);

  // Sharing them again frees nothing, and says so.
  const LinkReplacement again = Run(false);
  EXPECT_EQ(Statuses(again), (std::vector<LinkStatus>{kShared, kShared}));
  // A zero here shows copies that already share their extents are not counted a second time.
  EXPECT_EQ(again.bytes_freed, 0u);
}

// Rows that cannot be replaced stay as they are on disk, each with its reason.
TEST_F(LinkReplaceTest, RowsThatCannotBeReplacedKeepTheirFiles) {
  LoopVolume* volume = Volume("ext4", "ext4", "32M");
  if (!volume) GTEST_SKIP() << "cannot mount an ext4 image here";
  const fs::path base = root_ / "ext4";
  const std::string bytes = RandomBytes(100000, 3);
  Add(base / "k1", bytes, 1, false);
  // changed shares group 1 with k1 but gets other bytes of the same length, so only reading the
  // contents can tell them apart.
  const fs::path changed = Add(base / "changed", bytes, 1, true);
  WriteBytes(changed, RandomBytes(100000, 4));  // same size, other bytes since the pass
  // lonely is alone in group 2, and group 3 has both of its copies checked, so none of these has
  // an unchecked partner.
  const fs::path lonely = Add(base / "lonely", bytes, 2, true);
  Add(base / "all-checked", bytes, 3, true);
  Add(base / "all-checked2", bytes, 3, true);
  // This copy lies outside the volume, while its only kept partner, k4, lies on it.
  const fs::path elsewhere = Add(root_ / "other-fs" / "e", bytes, 4, true);  // the kept copy is on the volume
  Add(base / "k4", bytes, 4, false);
  // locked/i is made immutable below, so linking over it fails for lack of permission.
  const fs::path immutable = Add(base / "locked/i", bytes, 5, true);
  Add(base / "k5", bytes, 5, false);
  const fs::path link = base / "link";
  fs::create_symlink(base / "k1", link);
  // A symlink to k1, checked in group 1, which is to report kNotAFile.
  AddFileRow(link.string(), store_);
  store_.rows.back().has_crc = true;
  store_.rows.back().crc = 1;
  store_.rows.back().digest = {1, 1};
  store_.rows.back().checked = true;
  // gone keeps its row after its file is removed, which ends as kFailed with ENOENT.
  Add(base / "gone", bytes, 1, true);
  fs::remove(base / "gone");
  ASSERT_EQ(std::system(("chattr +i '" + immutable.string() + "'").c_str()), 0);
  const std::vector<fs::path> untouched = {changed, lonely, elsewhere, immutable};
  std::vector<struct stat> before;
  for (const fs::path& path : untouched) before.push_back(StatOf(path));

  const LinkReplacement replacement = Run(true);
  // Results follow the checked rows in store order: changed, lonely, all-checked, all-checked2, e,
  // i, link, gone.
  EXPECT_EQ(Statuses(replacement), (std::vector<LinkStatus>{kChanged, kNoKeptCopy, kNoKeptCopy, kNoKeptCopy,
                                                            kOtherFileSystem, kNoPermission, kNotAFile, kFailed}));
  EXPECT_EQ(replacement.rows.back().error, ENOENT);
  EXPECT_EQ(replacement.bytes_freed, 0u);
  // An unchanged inode shows each of these paths is still the file it was.
  for (size_t i = 0; i < untouched.size(); ++i) EXPECT_EQ(StatOf(untouched[i]).st_ino, before[i].st_ino);
  EXPECT_EQ(ReadBytes(immutable), bytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(base / "locked"), {}), 1);  // no temporary name left
  EXPECT_TRUE(fs::is_symlink(link));

  const std::string text = LinkFailureText(store_, replacement);
  // Eight rows fail; the blank line after the count comes from the first row's own leading
  // newline.
  EXPECT_TRUE(text.starts_with("Не удалось заменить ссылками файлов: 8\n\n")) << text;
  // A newline follows the reason because this row is not the last line of the text.
  EXPECT_NE(text.find(changed.string() + ": содержимое изменилось\n"), std::string::npos) << text;
  EXPECT_NE(text.find(immutable.string() + ": нет прав\n"), std::string::npos) << text;

  dup::RowStore copy = store_;
  // No row was replaced, so UncheckReplaced leaves every checked flag as it was.
  UncheckReplaced(copy, replacement);
  for (size_t i = 0; i < copy.rows.size(); ++i) EXPECT_EQ(copy.rows[i].checked, store_.rows[i].checked);
}

// A hard link would hand the checked path the kept copy's owner, rights, access list
// and extended attributes. Where they differ the path stays the file it was, with all
// of its own, and the report names what differs; where they match it is linked.
TEST_F(LinkReplaceTest, HardLinksOnlyWhereOwnerRightsAndAttributesMatch) {
  // run silences stderr and reports whether the shell command exited with 0.
  const auto run = [](const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; };
  const auto set = [](const fs::path& path, const char* name, const char* value) {
    return ::setxattr(path.c_str(), name, value, std::strlen(value), 0) == 0;
  };
  struct Case {
    const char* name;
    mode_t kept_mode, checked_mode;
    // Gives the pair the rest of what tells them apart; false where this system cannot.
    std::function<bool(const fs::path& kept, const fs::path& checked)> differ;
    LinkStatus status;
  };
  const auto same = [](const fs::path&, const fs::path&) { return true; };
  // The first two cases differ in mode bits alone; the access-list case keeps equal mode bits and
  // still expects kOtherRights.
  const Case cases[] = {
      {"private against shared", 0666, 0600, same, kOtherRights},
      {"plain against setuid", 04755, 0644, same, kOtherRights},
      {"access list for another user", 0640, 0640,
       [&](const fs::path&, const fs::path& checked) {
         return run("setfacl -m u:nobody:- '" + checked.string() + "'");
       },
       kOtherRights},
      {"a user attribute", 0640, 0640,
       [&](const fs::path&, const fs::path& checked) { return set(checked, "user.origin", "camera"); },
       kOtherAttributes},
      {"a user attribute's value", 0640, 0640,
       [&](const fs::path& kept, const fs::path& checked) {
         return set(kept, "user.origin", "scanner") && set(checked, "user.origin", "camera");
       },
       kOtherAttributes},
      {"another owner", 0644, 0644,
       [](const fs::path& kept, const fs::path&) { return ::geteuid() == 0 && ::chown(kept.c_str(), 65534, -1) == 0; },
       kOtherOwner},
      {"another group", 0644, 0644,
       [](const fs::path& kept, const fs::path&) { return ::geteuid() == 0 && ::chown(kept.c_str(), -1, 65534) == 0; },
       kOtherOwner},
      {"everything the same", 0640, 0640,
       [&](const fs::path& kept, const fs::path& checked) {
         return set(kept, "user.origin", "camera") && set(checked, "user.origin", "camera") &&
                run("setfacl -m u:nobody:r '" + kept.string() + "' '" + checked.string() + "'");
       },
       kLinked},
  };
  const std::string bytes = RandomBytes(70000, 5);
  std::vector<LinkStatus> expected, first;
  std::vector<fs::path> checked_paths;
  std::vector<std::string> names;
  uint32_t group = 0;
  // Each case gets its own folder and group number, counting from 1, so every pair is a partner
  // group of its own.
  for (const Case& c : cases) {
    const fs::path folder = root_ / std::to_string(++group);
    const fs::path kept = Add(folder / "kept", bytes, group, false);
    const fs::path checked = Add(folder / "checked", bytes, group, true);
    ASSERT_EQ(::chmod(kept.c_str(), c.kept_mode), 0);
    ASSERT_EQ(::chmod(checked.c_str(), c.checked_mode), 0);
    // A case that cannot be set up has its checked row unchecked, so the run leaves it out and the
    // expected lists stay aligned with the results.
    if (!c.differ(kept, checked)) {
      std::cout << "[ SKIPPED  ] " << c.name << ": not possible here (setfacl, user attributes, or root missing)\n";
      store_.rows.back().checked = false;
      continue;
    }
    expected.push_back(c.status);
    // Before hard links are allowed, the pair that would be linked reports kNeedsHardLink, while a
    // mismatched pair reports its mismatch at once.
    first.push_back(c.status == kLinked ? kNeedsHardLink : c.status);
    checked_paths.push_back(checked);
    names.push_back(c.name);
  }
  std::vector<struct stat> before;
  std::vector<std::map<std::string, std::string>> attributes_before;
  for (const fs::path& path : checked_paths) {
    before.push_back(StatOf(path));
    attributes_before.push_back(Attributes(path));
  }

  // Rows a hard link would change are not even offered to one.
  const LinkReplacement offered = Run(false);
  // kShared on the last row means the temporary folder clones extents, and none of the hard-link
  // checks apply there.
  if (!offered.rows.empty() && offered.rows.back().status == kShared) {
    GTEST_SKIP() << "the temporary folder shares extents: no hard links needed there";
  }
  EXPECT_EQ(Statuses(offered), first);

  const LinkReplacement replacement = Run(true);
  ASSERT_EQ(Statuses(replacement), expected);
  for (size_t i = 0; i < checked_paths.size(); ++i) {
    // Each pair left alone must keep its inode, mode, owner, group, attributes and bytes.
    if (expected[i] == kLinked) continue;
    const struct stat after = StatOf(checked_paths[i]);
    EXPECT_EQ(after.st_ino, before[i].st_ino) << names[i];
    EXPECT_EQ(after.st_mode, before[i].st_mode) << names[i];
    EXPECT_EQ(after.st_uid, before[i].st_uid) << names[i];
    EXPECT_EQ(after.st_gid, before[i].st_gid) << names[i];
    EXPECT_EQ(Attributes(checked_paths[i]), attributes_before[i]) << names[i];
    EXPECT_EQ(ReadBytes(checked_paths[i]), bytes) << names[i];
  }
  EXPECT_NE(StatOf(checked_paths.back()).st_ino, before.back().st_ino);  // the matching pair was linked

  const std::string text = LinkFailureText(store_, replacement);
  // The first case runs everywhere, so checked_paths[0] always carries kOtherRights.
  EXPECT_NE(text.find(checked_paths[0].string() + ": у оставленной копии другие права\n"), std::string::npos) << text;
  dup::RowStore copy = store_;
  UncheckReplaced(copy, replacement);
  // The bound i + 1 leaves out the last result; each earlier row stays checked.
  for (size_t i = 0; i + 1 < replacement.rows.size(); ++i) EXPECT_TRUE(copy.rows[replacement.rows[i].row].checked);
}

// Two paths of the same file system through different mounts (a bind mount): no hard
// link between them, the file stays, and the report says why.
// Between the question and the hard links, another user swaps the folder of a checked
// copy (or of the kept one) for a link to a folder of theirs, or for another folder.
// Nothing is linked there: the command acts on the folders it stamped when it began.
TEST_F(LinkReplaceTest, AFolderSwappedAfterTheQuestionIsNeverLinkedInto) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& root)> swap;
    LinkStatus status;
  };
  const std::string bytes = RandomBytes(5000, 3);
  // decoy places a file with the same bytes in root/evil, where a swapped folder link would point.
  const auto decoy = [&](const fs::path& root) {
    fs::create_directories(root / "evil");
    WriteBytes(root / "evil" / "x", bytes);
  };
  const Case cases[] = {
      {"untouched", [](const fs::path&) {}, LinkStatus::kLinked},
      {"checked copy's folder now a link to another user's folder",
       [&](const fs::path& root) {
         decoy(root);
         // The original folder survives as a.old, so its file can be checked for an unchanged link
         // count.
         fs::rename(root / "share" / "a", root / "share" / "a.old");
         fs::create_directory_symlink(root / "evil", root / "share" / "a");
       },
       LinkStatus::kFolderChanged},
      {"checked copy's folder now a link to itself, moved",
       [&](const fs::path& root) {
         fs::rename(root / "share" / "a", root / "share" / "a.old");
         // A relative link to a.old still reaches the same file, yet it is not the folder recorded
         // in places.
         fs::create_directory_symlink("a.old", root / "share" / "a");
       },
       LinkStatus::kFolderChanged},
      {"checked copy's folder now another folder with the same file",
       [&](const fs::path& root) {
         fs::rename(root / "share" / "a", root / "share" / "a.old");
         // A fresh folder holding a file with the same bytes still counts as changed.
         fs::create_directories(root / "share" / "a");
         WriteBytes(root / "share" / "a" / "x", bytes);
       },
       LinkStatus::kFolderChanged},
      {"kept copy's folder now a link to another user's folder",
       [&](const fs::path& root) {
         decoy(root);
         // When the kept side is swapped, the row finds no kept copy, since the kept copy's
         // recorded folder is gone.
         fs::rename(root / "priv" / "k", root / "priv" / "k.old");
         fs::create_directory_symlink(root / "evil", root / "priv" / "k");
       },
       LinkStatus::kNoKeptCopy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path root = root_ / "case";
    fs::remove_all(root);
    // The store starts empty for each case, so every run sees only this case's two rows.
    store_ = {};
    const fs::path kept = Add(root / "priv" / "k" / "x", bytes, 1, false);
    const fs::path checked = Add(root / "share" / "a" / "x", bytes, 1, true);
    LinkPlaces places;
    const LinkReplacement asked = Run(false, &places);
    // The first run, without hard links, stands for the moment the question is put.
    ASSERT_EQ(Statuses(asked), std::vector<LinkStatus>{LinkStatus::kNeedsHardLink});
    c.swap(root);
    const LinkReplacement done = Run(true, &places);
    EXPECT_EQ(Statuses(done), std::vector<LinkStatus>{c.status});
    // The decoy must gain no link: still one name and its original bytes.
    if (fs::exists(root / "evil" / "x")) {
      EXPECT_EQ(StatOf(root / "evil" / "x").st_nlink, 1u);
      EXPECT_EQ(ReadBytes(root / "evil" / "x"), bytes);
    }
    // Once its folder is swapped, the real kept file lives under k.old; it has two names only in
    // the untouched case.
    EXPECT_EQ(StatOf(root / "priv" / (c.status == LinkStatus::kNoKeptCopy ? "k.old" : "k") / "x").st_nlink,
              c.status == LinkStatus::kLinked ? 2u : 1u);
    if (fs::exists(root / "share" / "a.old")) {
      // The moved original of the checked copy must keep its single name.
      EXPECT_EQ(StatOf(root / "share" / "a.old" / "x").st_nlink, 1u);
    }
  }
}

TEST_F(LinkReplaceTest, ABindMountOfTheSameFileSystemIsNamed) {
  const std::string bytes = RandomBytes(50000, 6);
  Add(root_ / "tree/kept/x", bytes, 1, false);
  fs::create_directories(root_ / "tree/copy");
  kit::test_files::WriteBytes(root_ / "tree/copy/x", bytes);  // listed only as seen through the bind mount
  fs::create_directories(root_ / "bound");
  const dup::testing::BindMount bound((root_ / "tree/copy").string(), (root_ / "bound").string());
  if (!bound.ok()) GTEST_SKIP() << "cannot bind-mount here (not root)";
  const fs::path checked = root_ / "bound/x";
  // The checked row is listed through the bind mount, while the kept row is reached through the
  // tree.
  AddFileRow(checked.string(), store_);
  store_.rows.back().has_crc = true;
  store_.rows.back().crc = 1;
  store_.rows.back().digest = {1, 1};
  store_.rows.back().checked = true;
  const ino_t inode = StatOf(checked).st_ino;

  const LinkReplacement replacement = Run(true);
  // Where extents are shared, no hard link is tried, and the EXDEV path is not reached.
  if (!replacement.rows.empty() && replacement.rows[0].status == kShared) GTEST_SKIP() << "extents shared here";
  ASSERT_EQ(Statuses(replacement), std::vector<LinkStatus>{kFailed});
  // kFailed carries EXDEV, which Reason turns into the phrase for another mount point of the same
  // file system.
  EXPECT_EQ(replacement.rows[0].error, EXDEV);
  EXPECT_EQ(StatOf(checked).st_ino, inode);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "bound"), {}), 1);  // no temporary name left
  // With a single row, the text is the header, a blank line and the one "path: reason" line.
  EXPECT_EQ(LinkFailureText(store_, replacement),
            "Не удалось заменить ссылками файлов: 1\n\n" + checked.string() +
                ": оставленная копия в другой точке монтирования той же файловой системы");
}

// Each reason in the kit's words, with the file's name.
TEST(LinkFailureText, NamesEachFileWithItsReason) {
  dup::RowStore store;
  const struct {
    LinkStatus status;
    int error;
    const char* reason;
  } cases[] = {
      {kFailed, EMLINK, "у оставленной копии уже столько имён, сколько допускает файловая система"},
      {kFailed, EXDEV, "оставленная копия в другой точке монтирования той же файловой системы"},
      {kFailed, ENOSPC, "диск заполнен"},
      {kFailed, ENOENT, "файл не найден"},
      {kFailed, EIO, "ошибка чтения или записи на диске"},
      {kNoPermission, EACCES, "нет прав"},
      {kOtherOwner, 0, "у оставленной копии другой владелец или группа"},
      {kOtherRights, 0, "у оставленной копии другие права"},
      {kOtherAttributes, 0, "у оставленной копии другие атрибуты"},
  };
  for (const auto& c : cases) {
    dup::Row row;
    // Folder and name go into the store's text table, and the row keeps their handles.
    row.folder = store.texts.Add("/d");
    row.name = store.texts.Add("файл");
    store.rows.assign(1, row);
    LinkReplacement replacement;
    // The result names row 0 with the case's status and error; the error number decides the text
    // only for kFailed.
    replacement.rows.push_back({0, c.status, c.error});
    EXPECT_EQ(LinkFailureText(store, replacement),
              std::string("Не удалось заменить ссылками файлов: 1\n\n/d/файл: ") + c.reason);
  }
}

}  // namespace
}  // namespace kit::bytetwin
