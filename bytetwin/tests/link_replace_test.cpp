#include "bytetwin/link_replace.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "bytetwin/file_kind.hpp"
#include "bytetwin/link_report.hpp"
#include "platform/tests/file_bytes.hpp"

namespace kit::bytetwin {
namespace {

namespace fs = std::filesystem;
using kit::test_files::ReadBytes;

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A file system of its own in an image file, loop-mounted for the life of the object;
// `ok()` is false where the tools are missing or mounting is not permitted.
class LoopVolume {
 public:
  LoopVolume(const fs::path& at, const std::string& type, const std::string& size) : at_(at) {
    fs::create_directories(at);
    image_ = at.string() + ".img";
    const std::string command = "truncate -s " + size + " '" + image_ + "' && mkfs." + type + " -q '" + image_ +
                                "' >/dev/null 2>&1 && mount -o loop '" + image_ + "' '" + at.string() + "' 2>/dev/null";
    ok_ = std::system(command.c_str()) == 0;
  }
  ~LoopVolume() {
    if (ok_) ::umount2(at_.c_str(), MNT_DETACH);
    ::unlink(image_.c_str());
  }
  bool ok() const { return ok_; }
  // Free bytes once everything written is on the disk.
  uint64_t FreeBytes() const {
    ::sync();
    struct statvfs vfs {};
    ::statvfs(at_.c_str(), &vfs);
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  }

 private:
  fs::path at_;
  std::string image_;
  bool ok_ = false;
};

// What came free on the volume since it had `before` free bytes.
int64_t Freed(const LoopVolume& volume, uint64_t before) {
  return static_cast<int64_t>(volume.FreeBytes()) - static_cast<int64_t>(before);
}

class LinkReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kit-link-replace-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    volumes_.clear();
    std::system(("chattr -R -i '" + root_.string() + "' 2>/dev/null").c_str());
    fs::remove_all(root_);
  }

  // A file row in partner group `group` (0: none), as a duplicate pass leaves it.
  fs::path Add(const fs::path& path, const std::string& bytes, uint32_t group, bool checked) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    AddFileRow(path.string(), store_);
    dup::Row& row = store_.rows.back();
    row.has_crc = group != 0;
    row.crc = group;
    row.digest = {group, group};
    row.checked = checked;
    return path;
  }

  LoopVolume* Volume(const std::string& name, const std::string& type, const std::string& size) {
    volumes_.push_back(std::make_unique<LoopVolume>(root_ / name, type, size));
    return volumes_.back()->ok() ? volumes_.back().get() : nullptr;
  }

  LinkReplacement Run(bool hard_links) {
    dup::Progress progress;
    return ReplaceWithLinks(store_, hard_links, progress);
  }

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
  LoopVolume* volume = Volume("ext4", "ext4", "64M");
  const fs::path base = volume ? root_ / "ext4" : root_;
  if (!volume) std::cout << "no loop-mounted ext4 here: on the temporary folder, without df\n";
  const std::string bytes = RandomBytes(4 << 20, 1);
  const fs::path kept = Add(base / "keep/a", bytes, 1, false);
  const fs::path b = Add(base / "x/b", bytes, 1, true);
  const fs::path c = Add(base / "y/c", bytes, 1, true);
  const ino_t kept_inode = StatOf(kept).st_ino;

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
  EXPECT_EQ(replacement.rows[0].kept_row, 0u);
  EXPECT_GE(replacement.bytes_freed, 2u * bytes.size());
  if (volume) {
    EXPECT_GE(Freed(*volume, free_before), 2 * static_cast<int64_t>(bytes.size()));
  }
  // No temporary names are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(base / "x"), {}), 1);

  UncheckReplaced(store_, replacement);
  EXPECT_FALSE(store_.rows[1].checked || store_.rows[2].checked);
  EXPECT_EQ(Statuses(Run(true)), std::vector<LinkStatus>{});
  store_.rows[1].checked = true;
  EXPECT_EQ(Statuses(Run(true)), std::vector<LinkStatus>{kAlreadyOne});
}

// Shared extents: each path stays a file of its own (its own inode, mode and
// times), reads the same bytes, and the space comes free.
TEST_F(LinkReplaceTest, SharedExtentsKeepEachPathAFileOfItsOwn) {
  LoopVolume* volume = Volume("btrfs", "btrfs", "160M");
  if (!volume) GTEST_SKIP() << "cannot mount a btrfs image here (mkfs.btrfs missing or mounting not permitted)";
  const fs::path base = root_ / "btrfs";
  const std::string bytes = RandomBytes(8 << 20, 2);
  const fs::path kept = Add(base / "a", bytes, 1, false);
  const fs::path b = Add(base / "sub/b", bytes, 1, true);
  const fs::path c = Add(base / "c", bytes, 1, true);
  ASSERT_EQ(::chmod(b.c_str(), 0600), 0);
  const struct stat b_before = StatOf(b);
  const uint64_t free_before = volume->FreeBytes();

  const LinkReplacement replacement = Run(false);  // no hard link needed here
  EXPECT_EQ(Statuses(replacement), (std::vector<LinkStatus>{kShared, kShared}));
  EXPECT_EQ(replacement.bytes_freed, 2u * bytes.size());
  const struct stat b_after = StatOf(b);
  EXPECT_EQ(b_after.st_ino, b_before.st_ino);
  EXPECT_EQ(b_after.st_mode, b_before.st_mode);
  EXPECT_EQ(b_after.st_nlink, 1u);
  for (const fs::path& path : {kept, b, c}) EXPECT_EQ(ReadBytes(path), bytes) << path;
  EXPECT_GE(Freed(*volume, free_before), 3 * static_cast<int64_t>(bytes.size()) / 2);

  // Sharing them again frees nothing, and says so.
  const LinkReplacement again = Run(false);
  EXPECT_EQ(Statuses(again), (std::vector<LinkStatus>{kShared, kShared}));
  EXPECT_EQ(again.bytes_freed, 0u);
}

// Rows that cannot be replaced stay as they are on disk, each with its reason.
TEST_F(LinkReplaceTest, RowsThatCannotBeReplacedKeepTheirFiles) {
  LoopVolume* volume = Volume("ext4", "ext4", "32M");
  if (!volume) GTEST_SKIP() << "cannot mount an ext4 image here";
  const fs::path base = root_ / "ext4";
  const std::string bytes = RandomBytes(100000, 3);
  Add(base / "k1", bytes, 1, false);
  const fs::path changed = Add(base / "changed", bytes, 1, true);
  std::ofstream(changed, std::ios::binary) << RandomBytes(100000, 4);  // same size, other bytes since the pass
  const fs::path lonely = Add(base / "lonely", bytes, 2, true);
  Add(base / "all-checked", bytes, 3, true);
  Add(base / "all-checked2", bytes, 3, true);
  const fs::path elsewhere = Add(root_ / "other-fs" / "e", bytes, 4, true);  // the kept copy is on the volume
  Add(base / "k4", bytes, 4, false);
  const fs::path immutable = Add(base / "locked/i", bytes, 5, true);
  Add(base / "k5", bytes, 5, false);
  const fs::path link = base / "link";
  fs::create_symlink(base / "k1", link);
  AddFileRow(link.string(), store_);
  store_.rows.back().has_crc = true;
  store_.rows.back().crc = 1;
  store_.rows.back().digest = {1, 1};
  store_.rows.back().checked = true;
  Add(base / "gone", bytes, 1, true);
  fs::remove(base / "gone");
  ASSERT_EQ(std::system(("chattr +i '" + immutable.string() + "'").c_str()), 0);
  const std::vector<fs::path> untouched = {changed, lonely, elsewhere, immutable};
  std::vector<struct stat> before;
  for (const fs::path& path : untouched) before.push_back(StatOf(path));

  const LinkReplacement replacement = Run(true);
  EXPECT_EQ(Statuses(replacement), (std::vector<LinkStatus>{kChanged, kNoKeptCopy, kNoKeptCopy, kNoKeptCopy,
                                                            kOtherFileSystem, kNoPermission, kNotAFile, kFailed}));
  EXPECT_EQ(replacement.rows.back().error, ENOENT);
  EXPECT_EQ(replacement.bytes_freed, 0u);
  for (size_t i = 0; i < untouched.size(); ++i) EXPECT_EQ(StatOf(untouched[i]).st_ino, before[i].st_ino);
  EXPECT_EQ(ReadBytes(immutable), bytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(base / "locked"), {}), 1);  // no temporary name left
  EXPECT_TRUE(fs::is_symlink(link));

  const std::string text = LinkFailureText(store_, replacement);
  EXPECT_TRUE(text.starts_with("Не удалось заменить ссылками файлов: 8\n\n")) << text;
  EXPECT_NE(text.find(changed.string() + ": содержимое изменилось\n"), std::string::npos) << text;
  EXPECT_NE(text.find(immutable.string() + ": нет прав\n"), std::string::npos) << text;

  dup::RowStore copy = store_;
  UncheckReplaced(copy, replacement);
  for (size_t i = 0; i < copy.rows.size(); ++i) EXPECT_EQ(copy.rows[i].checked, store_.rows[i].checked);
}

}  // namespace
}  // namespace kit::bytetwin
