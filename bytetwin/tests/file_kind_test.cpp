#include "bytetwin/file_kind.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "checksum/crc32.hpp"
#include "dupfinder/content/duplicate_pass.hpp"
#include "dupfinder/delete/delete_check.hpp"
#include "dupfinder/delete/delete_plan.hpp"
#include "dupfinder/delete/delete_undo.hpp"
#include "dupfinder/rows/list_commands.hpp"
#include "dupfinder/scan/folder_listing.hpp"
#include "dupfinder/tests/bind_mount.hpp"
#include "dupfinder/tests/crc_forge.hpp"
#include "dupfinder/tests/scoped_env.hpp"
#include "dupfinder/tests/temp_tree_test.hpp"
#include "platform/tests/file_bytes.hpp"

namespace kit::bytetwin {
namespace {

using kit::test_files::WriteBytes;

namespace fs = std::filesystem;
using dup::RowStore;
using dup::testing::blocked;
using dup::testing::ForgeCrc;

// Removes a tree through folder handles, so paths past PATH_MAX go too.
void RemoveTree(int dir_fd, const char* name) {
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    ::unlinkat(dir_fd, name, 0);
    return;
  }
  std::vector<dup::FolderEntry> entries;
  dup::ListFolder(fd, entries);
  for (const dup::FolderEntry& entry : entries) RemoveTree(fd, entry.name.c_str());
  ::close(fd);
  ::unlinkat(dir_fd, name, AT_REMOVEDIR);
}

class FileKindTest : public dup::testing::TempTreeTest {
 protected:
  FileKindTest() : TempTreeTest("file_kind_") {}
  std::string Path(const fs::path& relative) const { return (root_ / relative).string(); }
  void Scan(const std::string& path) { kind_.ScanPath(path, cursor_, rows_, progress_); }
  dup::PassOutcome Pass() {
    dup::PassOutcome outcome = dup::DuplicatePass(rows_, sort_, kind_, progress_, 2);
    rows_.rows = outcome.rows;
    if (outcome.ok()) rows_.checksums_taken_ns = outcome.started_ns;
    sort_ = outcome.sort;
    return outcome;
  }
  // Row paths in list order.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const dup::Row& row : rows_.rows) paths.push_back(rows_.RowPath(row));
    return paths;
  }
  const dup::Row& RowOf(const std::string& path) const {
    return *std::find_if(rows_.rows.begin(), rows_.rows.end(),
                         [&](const dup::Row& row) { return rows_.RowPath(row) == path; });
  }

  const FileKind kind_;
  RowStore rows_;
  dup::ScanCursor cursor_;
  kit::JobProgress progress_;
  dup::SortState sort_;
};

TEST_F(FileKindTest, TraitsAreThoseOfTheFileFinder) {
  const dup::KindTraits& traits = kind_.Traits();
  EXPECT_FALSE(traits.checksum_skips_zero);
  EXPECT_FALSE(traits.only_dup_drops_zero_crc);
}

TEST_F(FileKindTest, FileAndFolderOnOneCommandLineListEveryFileInListingOrder) {
  Write("single.txt", "abc");
  Write("tree/top", "12345");
  Write("tree/sub/deeper/leaf", "");
  Write("tree/sub/.hidden", "h");
  ASSERT_EQ(::mkfifo(Path("tree/fifo").c_str(), 0600), 0);  // passed over, never opened
  fs::create_directory_symlink(root_ / "tree", root_ / "tree/sub/loop");
  fs::create_symlink(root_ / "gone", root_ / "tree/dangling");

  Scan(Path("single.txt"));
  Scan(Path("tree"));
  Scan(Path("missing"));

  std::vector<std::string> paths = Paths();
  ASSERT_EQ(paths.size(), 5u);
  EXPECT_EQ(paths[0], Path("single.txt"));
  // The walk takes entries in the file system's order; a subfolder's rows stand
  // together where its entry was met.
  const auto in_sub = [](const std::string& p) { return p.find("/sub/") != std::string::npos; };
  const auto first_sub = std::find_if(paths.begin(), paths.end(), in_sub);
  EXPECT_EQ(std::count_if(first_sub, first_sub + 2, in_sub), 2);
  std::sort(paths.begin() + 1, paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{Path("single.txt"), Path("tree/dangling"), Path("tree/sub/.hidden"),
                                             Path("tree/sub/deeper/leaf"), Path("tree/top")}));

  const dup::Row& single = RowOf(Path("single.txt"));
  EXPECT_EQ(rows_.Name(single), "single.txt");
  EXPECT_EQ(rows_.Folder(single), root_.string());
  EXPECT_EQ(rows_.CellText(single, dup::kSizeColumn), "3");
  EXPECT_EQ(rows_.CellText(single, dup::kCrcColumn), "");
  EXPECT_EQ(rows_.CellText(RowOf(Path("tree/dangling")), dup::kSizeColumn), "-1");
  EXPECT_EQ(cursor_.Current(), Path("tree"));  // the folder scan moved the cursor, the others did not
}

TEST_F(FileKindTest, RelativePathsResolveAgainstTheLastFolderScanned) {
  Write("a/one", "1");
  Write("a/b/two", "2");
  Scan(Path("a"));
  Scan("b");
  Scan("two");
  const std::vector<std::string> paths = Paths();
  ASSERT_EQ(paths.size(), 4u);
  EXPECT_EQ(paths[2], Path("a/b/two"));
  EXPECT_EQ(paths[3], Path("a/b/two"));
  EXPECT_EQ(cursor_.Current(), Path("a/b"));
}

TEST_F(FileKindTest, EmptyFilesAreChecksummedMarkedCountedAndKept) {
  Write("e1", "");
  Write("e2", "");
  Write("solo", "x");
  Scan(Path(""));
  const dup::PassOutcome outcome = Pass();
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.duplicates, 2);
  for (const char* name : {"e1", "e2"}) {
    EXPECT_EQ(rows_.CellText(RowOf(Path(name)), dup::kCrcColumn), "00000000");
    EXPECT_EQ(rows_.CellText(RowOf(Path(name)), dup::kMarkColumn), "True");
  }
  // Both checked: Delete tells that no empty copy stays, as for any other group.
  dup::CheckAll(rows_);
  dup::DeletePlan plan = dup::PlanDelete(rows_, kind_, cursor_);
  dup::CheckKeptCopies(rows_, kind_, plan, progress_);
  EXPECT_EQ(plan.groups_losing_every_copy, 1);
  for (dup::Row& row : rows_.rows) row.checked = rows_.RowPath(row) == Path("e1");
  plan = dup::PlanDelete(rows_, kind_, cursor_);
  dup::CheckKeptCopies(rows_, kind_, plan, progress_);
  EXPECT_EQ(plan.groups_losing_every_copy, 0);

  dup::KeepOnlyDuplicates(rows_, kind_.Traits().only_dup_drops_zero_crc);
  std::vector<std::string> kept = Paths();
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{Path("e1"), Path("e2")}));
}

TEST_F(FileKindTest, TheSameFileDroppedTwiceIsItsOwnDuplicateAndGoesOnce) {
  Write("photo.jpg", "jpeg bytes");
  Scan(Path("photo.jpg"));
  Scan(Path("photo.jpg"));
  const dup::PassOutcome outcome = Pass();
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.duplicates, 2);
  EXPECT_TRUE(rows_.rows[0].marked && rows_.rows[1].marked);

  dup::CheckAll(rows_);
  const dup::DeletePlan plan = dup::PlanDelete(rows_, kind_, cursor_);
  EXPECT_EQ(plan.paths, std::vector<std::string>{Path("photo.jpg")});
  EXPECT_EQ(plan.groups_losing_every_copy, 1);
  EXPECT_EQ(dup::TakeDeletedRows(rows_, plan, {true}, {}).rows.positions.size(), 2u);
}

TEST_F(FileKindTest, AFileThatCannotBeOpenedIsMinusOneAndNeverChecksummed) {
  Write("given/locked1", "same");
  Write("walked/locked2", "same");
  Write("walked/open1", "12345");
  Write("walked/open2", "12345");
  Block("locked1");
  Scan(Path("given/locked1"));
  blocked = "locked2";
  Scan(Path("walked"));
  // Still blocked: a checksum attempt would fail the pass.
  const dup::PassOutcome outcome = Pass();
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.duplicates, 2);
  for (const char* name : {"given/locked1", "walked/locked2"}) {
    const dup::Row& row = RowOf(Path(name));
    EXPECT_EQ(rows_.CellText(row, dup::kSizeColumn), "-1");
    EXPECT_FALSE(row.has_crc);
    EXPECT_FALSE(row.marked);
  }
  EXPECT_TRUE(RowOf(Path("walked/open1")).marked);
}

TEST_F(FileKindTest, EqualCrcWithOtherContentIsNoDuplicate) {
  const std::string original = "the first file's own contents";
  const std::string forged = ForgeCrc("another file of this size", UpdateCrc(~0u, original.data(), 29) ^ ~0u);
  ASSERT_EQ(forged.size(), original.size());
  Write("a", original);
  Write("b", forged);
  Write("c", original);
  Scan(Path(""));
  const dup::PassOutcome outcome = Pass();
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(rows_.CellText(RowOf(Path("b")), dup::kCrcColumn), rows_.CellText(RowOf(Path("a")), dup::kCrcColumn));
  EXPECT_EQ(outcome.duplicates, 2);
  EXPECT_TRUE(RowOf(Path("a")).marked);
  EXPECT_TRUE(RowOf(Path("c")).marked);
  EXPECT_FALSE(RowOf(Path("b")).marked);
}

TEST_F(FileKindTest, SizesOfFourGibibytesAndMoreAreTrue) {
  for (const auto& [name, size] :
       std::map<std::string, off_t>{{"four", off_t{1} << 32}, {"ones", (off_t{2} << 32) - 1}}) {
    const int fd = ::open(Path(name).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);  // sparse: no disk space taken
    ::close(fd);
  }
  Scan(Path(""));
  EXPECT_EQ(rows_.CellText(RowOf(Path("four")), dup::kSizeColumn), "4294967296");
  EXPECT_EQ(rows_.CellText(RowOf(Path("ones")), dup::kSizeColumn), "8589934591");
}

TEST_F(FileKindTest, PathsBeyondThePlatformLimitGetNoRow) {
  Write("near", "n");
  // Folders nested past PATH_MAX, made relative to each other.
  const std::string long_name(250, 'd');
  int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
  size_t length = root_.string().size();
  while (length < PATH_MAX) {
    ASSERT_EQ(::mkdirat(fd, long_name.c_str(), 0700), 0);
    const int next = ::openat(fd, long_name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    length += 1 + long_name.size();
  }
  const int file = ::openat(fd, "far", O_CREAT | O_WRONLY, 0600);
  ::close(file);
  ::close(fd);
  Scan(Path(""));
  EXPECT_EQ(Paths(), std::vector<std::string>{Path("near")});
  RemoveTree(AT_FDCWD, root_.c_str());
}

TEST_F(FileKindTest, AFileInTheRootFolderShowsTheRootAsItsFolder) {
  const std::string name = "bytetwin_root_test_" + std::to_string(::getpid());
  const std::string path = "/" + name;
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
  if (fd < 0) GTEST_SKIP() << "the root folder is not writable here";
  ASSERT_EQ(::write(fd, "root", 4), 4);
  ::close(fd);
  Scan(path);
  Scan(path);
  const dup::PassOutcome outcome = Pass();
  ::unlink(path.c_str());
  ASSERT_TRUE(outcome.ok());
  ASSERT_EQ(rows_.size(), 2u);
  EXPECT_EQ(rows_.Folder(rows_.rows[0]), "/");
  EXPECT_EQ(rows_.Name(rows_.rows[0]), name);
  EXPECT_EQ(rows_.CellText(rows_.rows[0], dup::kCrcColumn), CrcText(UpdateCrc(~0u, "root", 4) ^ ~0u));
  EXPECT_EQ(outcome.duplicates, 2);
}

TEST_F(FileKindTest, DeleteSendsTheCheckedFileOnceWhicheverFolderLinkReachedIt) {
  Write("real/f", "data");
  fs::create_directory_symlink(root_ / "real", root_ / "alias");
  fs::create_symlink(root_ / "real/f", root_ / "real/link");
  for (const char* path : {"real/f", "alias/f", "real/link"}) Scan(Path(path));
  dup::CheckAll(rows_);
  const dup::DeletePlan plan = dup::PlanDelete(rows_, kind_, cursor_);
  // The link to the file goes itself, never its target in its place.
  EXPECT_EQ(plan.paths, (std::vector<std::string>{Path("real/f"), Path("real/link")}));
  EXPECT_EQ(dup::TakeDeletedRows(rows_, plan, {false, true}, {}).rows.positions.size(), 1u);
  EXPECT_EQ(Paths(), (std::vector<std::string>{Path("real/f"), Path("alias/f")}));
  EXPECT_EQ(kind_.DeletePaths("/no/such/folder/f", cursor_), std::vector<std::string>{"/no/such/folder/f"});
}

TEST_F(FileKindTest, NamesOfAFileThatGoesAreNoCopyThatStays) {
  Write("real/f", "data");
  Write("other/g", "data");
  fs::create_directory_symlink(root_ / "real", root_ / "alias");
  fs::create_symlink(root_ / "real/f", root_ / "real/link");
  for (const char* path : {"real/f", "alias/f", "real/link", "other/g"}) Scan(Path(path));
  ASSERT_TRUE(Pass().ok());
  const auto check_only = [&](const std::string& path) {
    for (dup::Row& row : rows_.rows) row.checked = rows_.RowPath(row) == path;
  };

  check_only(Path("real/f"));
  EXPECT_EQ(dup::PlanDelete(rows_, kind_, cursor_).groups_losing_every_copy, 0);  // other/g stays
  check_only(Path("other/g"));
  EXPECT_EQ(dup::PlanDelete(rows_, kind_, cursor_).groups_losing_every_copy, 0);  // real/f stays

  rows_.rows.erase(std::find_if(rows_.rows.begin(), rows_.rows.end(),
                                [&](const dup::Row& row) { return rows_.RowPath(row) == Path("other/g"); }));
  check_only(Path("real/f"));
  const dup::DeletePlan plan = dup::PlanDelete(rows_, kind_, cursor_);
  EXPECT_EQ(plan.groups_losing_every_copy, 1);
  // Once the file went, its other names leave the list with it: the next pass
  // would only fail on them.
  EXPECT_EQ(dup::TakeDeletedRows(rows_, plan, {false}, {}).rows.positions.size(), 0u);
  EXPECT_EQ(dup::TakeDeletedRows(rows_, plan, {true}, {}).rows.positions.size(), 3u);
  EXPECT_EQ(rows_.size(), 0u);
}

TEST_F(FileKindTest, ACheckedLinkLeavesWithTheFileItPointedTo) {
  Write("real/f", "data");
  fs::create_symlink(root_ / "real/f", root_ / "real/link");
  Scan(Path("real/f"));
  Scan(Path("real/link"));
  ASSERT_TRUE(Pass().ok());
  dup::CheckAll(rows_);
  const dup::DeletePlan plan = dup::PlanDelete(rows_, kind_, cursor_);
  ASSERT_EQ(plan.paths, (std::vector<std::string>{Path("real/f"), Path("real/link")}));
  // The file went first; its link, pointing nowhere now, could not.
  EXPECT_EQ(dup::TakeDeletedRows(rows_, plan, {true, false}, {}).rows.positions.size(), 2u);
}

// `mount --bind src mnt` and a scan of their parent: mnt/f is src/f under
// another name, so checking one of the two loses the only copy, the file goes
// once, and both rows leave the list.
TEST_F(FileKindTest, ABindMountedFolderHoldsTheSameFiles) {
  Write("src/f", "data");
  fs::create_directories(root_ / "mnt");
  dup::testing::BindMount mount(Path("src"), Path("mnt"));
  if (!mount.ok()) GTEST_SKIP() << "bind mounts are not permitted here";
  Scan(Path(""));
  ASSERT_TRUE(Pass().ok());
  ASSERT_EQ(rows_.size(), 2u);
  for (size_t checked : {0, 1}) {
    SCOPED_TRACE(rows_.RowPath(rows_.rows[checked]));
    RowStore store = rows_;
    store.rows[checked].checked = true;
    const dup::DeletePlan plan = dup::PlanDelete(store, kind_, cursor_);
    EXPECT_EQ(plan.paths.size(), 1u);
    EXPECT_EQ(plan.groups_losing_every_copy, 1);
    EXPECT_EQ(dup::TakeDeletedRows(store, plan, {true}, {}).rows.positions.size(), 2u);
  }
}

// `bytetwin ~` lists what the home trash holds beside the user's own files. A
// copy in any trash folder is gone already: "check duplicate" never keeps it while
// a copy outside exists, whatever the listing order, and Delete counts a group
// whose only other copy lies in a trash as losing every copy.
TEST_F(FileKindTest, ACopyInATrashFolderIsNeverTheOneThatStays) {
  const dup::testing::ScopedEnv data_home("XDG_DATA_HOME", Path("home/.local/share"));
  const std::string uid = std::to_string(::geteuid());
  for (const std::string& trashed :
       {std::string("home/.local/share/Trash/files/report.txt"), "vol/.Trash-" + uid + "/files/report.txt",
        "vol/.Trash/" + uid + "/files/report.txt"}) {
    // Folder names that list before and after the trash's.
    for (const char* own : {"home/Docs/report.txt", "home/-docs/report.txt", "home/~docs/report.txt"}) {
      SCOPED_TRACE(trashed + " beside " + own);
      fs::remove_all(root_);
      Write(trashed, "report");
      Write(own, "report");
      rows_.Clear();
      Scan(Path(""));
      ASSERT_TRUE(Pass().ok());
      ASSERT_EQ(rows_.size(), 2u);
      dup::CheckDuplicates(rows_);
      EXPECT_TRUE(RowOf(Path(trashed)).checked);
      EXPECT_FALSE(RowOf(Path(own)).checked);

      for (dup::Row& row : rows_.rows) row.checked = rows_.RowPath(row) == Path(own);
      EXPECT_EQ(dup::PlanDelete(rows_, kind_, cursor_).groups_losing_every_copy, 1);
    }
  }
}

// The copies a Delete relies on are read again right before the question: a kept
// copy that holds other bytes now, of the same length, counts as no copy (whether
// its time was set back or not), and a checked file that holds other bytes now is
// told as changed. A copy only touched, or put back by a new file with the same
// bytes, still counts.
TEST_F(FileKindTest, KeptCopiesAreReadAgainBeforeTheQuestion) {
  struct Case {
    const char* what;
    const char* changed;  // "kept" or "checked"
    std::function<void(const std::string& path)> change;
    int64_t losing;
    int64_t checked_changed;
  };
  const auto overwrite = [](const std::string& path, bool set_time_back) {
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::ofstream(path, std::ios::binary | std::ios::in) << "REPORT";
    if (set_time_back) {
      const timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
  };
  const Case cases[] = {
      {"same-size overwrite, time set back", "kept", [&](const std::string& p) { overwrite(p, true); }, 1, 0},
      {"same-size overwrite", "kept", [&](const std::string& p) { overwrite(p, false); }, 1, 0},
      {"replaced by another file of that size", "kept",
       [](const std::string& p) {
         WriteBytes(p + ".new", "other!");
         fs::rename(p + ".new", p);
       },
       1, 0},
      {"replaced by the same bytes", "kept",
       [](const std::string& p) {
         WriteBytes(p + ".new", "report");
         fs::rename(p + ".new", p);
       },
       0, 0},
      {"only touched", "kept", [](const std::string& p) { ::utimensat(AT_FDCWD, p.c_str(), nullptr, 0); }, 0, 0},
      {"checked side overwritten, time set back", "checked", [&](const std::string& p) { overwrite(p, true); }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    Write("a/checked", "report");
    Write("b/kept", "report");
    rows_.Clear();
    Scan(Path(""));
    ASSERT_TRUE(Pass().ok());
    for (dup::Row& row : rows_.rows) row.checked = rows_.RowPath(row) == Path("a/checked");
    c.change(Path(c.changed == std::string("kept") ? "b/kept" : "a/checked"));

    dup::DeletePlan plan = dup::PlanDelete(rows_, kind_, cursor_);
    ASSERT_EQ(plan.groups_losing_every_copy, 0);  // the sizes alone tell nothing
    ASSERT_EQ(plan.checked_rows_changed, 0);
    const dup::KeptCopies kept = dup::CheckKeptCopies(rows_, kind_, plan, progress_);
    EXPECT_FALSE(kept.cancelled);
    EXPECT_EQ(plan.groups_losing_every_copy, c.losing);
    EXPECT_EQ(plan.checked_rows_changed, c.checked_changed);
  }
}

// The question may stay open for long: a kept copy that changes meanwhile is read
// again once it is answered, and where it no longer holds the bytes, the checked
// files of its group stay where they are.
TEST_F(FileKindTest, AKeptCopyChangedWhileTheQuestionIsOpenHoldsItsGroupBack) {
  Write("a/checked", "report");
  Write("b/kept", "report");
  Write("c/other", "unique");
  Scan(Path(""));
  ASSERT_TRUE(Pass().ok());
  for (dup::Row& row : rows_.rows) row.checked = rows_.RowPath(row) != Path("b/kept");
  dup::DeletePlan plan = dup::PlanDelete(rows_, kind_, cursor_);
  const dup::KeptCopies kept = dup::CheckKeptCopies(rows_, kind_, plan, progress_);
  ASSERT_EQ(plan.groups_losing_every_copy, 0);
  ASSERT_EQ(plan.paths, (std::vector<std::string>{Path("a/checked"), Path("c/other")}));
  using dup::HoldBack;
  EXPECT_EQ(dup::FilesToHoldBack(rows_, kind_, plan, kept), (std::vector<HoldBack>{HoldBack::kNone, HoldBack::kNone}));

  fs::remove(root_ / "b/kept");
  EXPECT_EQ(dup::FilesToHoldBack(rows_, kind_, plan, kept),
            (std::vector<HoldBack>{HoldBack::kKeptCopyChanged, HoldBack::kNone}));
}

// A file row whose path holds a folder by the time Delete plans (the list is
// older than the disk): the row stood for a file, and Delete moves no folder.
TEST_F(FileKindTest, AFolderThatTookAFileRowsPlaceStays) {
  Write("a/f", "data");
  Write("b/f", "data");
  Scan(Path(""));
  ASSERT_TRUE(Pass().ok());
  fs::remove(root_ / "a/f");
  Write("a/f/inside", "other");
  for (dup::Row& row : rows_.rows) row.checked = rows_.RowPath(row) == Path("a/f");
  dup::DeletePlan plan = dup::PlanDelete(rows_, kind_, cursor_);
  const dup::KeptCopies kept = dup::CheckKeptCopies(rows_, kind_, plan, progress_);
  ASSERT_EQ(plan.paths, std::vector<std::string>{Path("a/f")});
  EXPECT_EQ(dup::FilesToHoldBack(rows_, kind_, plan, kept),
            std::vector<dup::HoldBack>{dup::HoldBack::kFolderInItsPlace});
}

}  // namespace
}  // namespace kit::bytetwin
