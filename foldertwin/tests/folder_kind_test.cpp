/*
 * Tests the folder finder against real trees built in a temporary root: the rows ScanFolderTree
 * produces, their sizes, FolderCrc and FolderFiles, how the duplicate pass marks folders, and how
 * delete planning treats one folder seen under two paths, trash copies and hard links. Scan runs
 * one tree walk into a fresh store. ScanAndPass runs FolderKind::ScanPath over several paths into
 * one store and then runs the duplicate pass on it. The fixture's cursor_ persists across calls
 * within a test, so a relative path resolves against the folder scanned last.
 */
#include "foldertwin/folder_kind.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "checksum/crc32.hpp"
#include "dupfinder/content/duplicate_pass.hpp"
#include "dupfinder/delete/delete_plan.hpp"
#include "dupfinder/delete/delete_undo.hpp"
#include "dupfinder/rows/list_commands.hpp"
#include "dupfinder/rows/partner_groups.hpp"
#include "dupfinder/tests/bind_mount.hpp"
#include "dupfinder/tests/crc_forge.hpp"
#include "dupfinder/tests/scoped_env.hpp"
#include "dupfinder/tests/temp_tree_test.hpp"
#include "platform/io_error.hpp"

namespace kit::foldertwin {
namespace {

namespace fs = std::filesystem;
using dup::RowStore;
using dup::testing::ForgeCrc;

class FolderKindTest : public dup::testing::TempTreeTest {
 protected:
  FolderKindTest() : TempTreeTest("folder_kind_") {}
  // Each call gets its own store and progress, but shares cursor_.
  RowStore Scan(const std::string& path) {
    RowStore rows;
    kit::JobProgress progress;
    ScanFolderTree(path, cursor_, rows, progress);
    return rows;
  }
  // "name|folder|size" per row.
  static std::vector<std::string> Cells(const RowStore& rows) {
    std::vector<std::string> cells;
    for (const dup::Row& row : rows.rows) {
      // One string per row, for example "photos|<root>|7" for a folder named photos directly under
      // the root holding 7 bytes.
      cells.push_back(std::string(rows.Name(row)) + "|" + std::string(rows.Folder(row)) + "|" +
                      dup::SizeText(row.size));
    }
    return cells;
  }
  std::string R() const { return root_.string(); }
  // One batch over `paths`, its pass run.
  RowStore ScanAndPass(const std::vector<std::string>& paths) {
    FolderKind kind;
    RowStore store;
    kit::JobProgress progress;
    for (const std::string& path : paths) kind.ScanPath(path, cursor_, store, progress);
    dup::SortState sort;
    dup::PassOutcome out = dup::DuplicatePass(store, sort, kind, progress, 2);
    EXPECT_TRUE(out.ok());
    store.rows = std::move(out.rows);
    return store;
  }
  // Returns indexes rather than rows, so callers can set checked on store.rows directly.
  static std::vector<size_t> RowsNamed(const RowStore& store, const std::string& name) {
    std::vector<size_t> found;
    for (size_t i = 0; i < store.size(); ++i) {
      if (store.Name(store.rows[i]) == name) found.push_back(i);
    }
    return found;
  }

  // The cursor starts at "/". A scan of something that is not a folder leaves it there.
  dup::ScanCursor cursor_{"/"};
};

// photos holds a.jpg (5 bytes) and .hidden (2 bytes), so its size is 7, and hidden files count.
// 2004 holds 3 bytes and empty holds 0. The rows come in pre-order, and the trailing slash is
// dropped from both the name and the cursor.
TEST_F(FolderKindTest, RowsInPreOrderWithNameFolderAndOwnFileSizes) {
  Write("photos/a.jpg", "12345");
  Write("photos/.hidden", "xy");
  Write("photos/2004/b.jpg", "abc");
  fs::create_directories(root_ / "photos/2004/empty");
  const RowStore rows = Scan(R() + "/photos/");
  EXPECT_EQ(Cells(rows), (std::vector<std::string>{"photos|" + R() + "|7", "2004|" + R() + "/photos|3",
                                                   "empty|" + R() + "/photos/2004|0"}));
  EXPECT_EQ(cursor_.Current(), R() + "/photos");
}

TEST_F(FolderKindTest, PathsThatAreNoFolderAddNothing) {
  Write("file", "abc");
  // Neither a plain file nor a missing path throws. ScanFolderTree returns before MoveTo, so the
  // cursor stays at "/".
  EXPECT_TRUE(Scan(R() + "/file").rows.empty());
  EXPECT_TRUE(Scan(R() + "/missing").rows.empty());
  EXPECT_EQ(cursor_.Current(), "/");
}

TEST_F(FolderKindTest, RelativePathsResolveAgainstTheLastScannedFolder) {
  Write("a/sub/f", "1");
  Scan(R() + "/a");
  // "sub" resolves to <root>/a/sub because the previous scan moved the cursor to <root>/a.
  const RowStore rows = Scan("sub");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.Folder(rows.rows[0]), R() + "/a");
  EXPECT_EQ(cursor_.Current(), R() + "/a/sub");
}

TEST_F(FolderKindTest, ScanningTwiceListsEveryFolderTwice) {
  Write("d/x/f", "1");
  RowStore rows = Scan(R() + "/d");
  // Rows are not merged across scans: d and x, twice each, give 4.
  rows.Append(Scan(R() + "/d"));
  EXPECT_EQ(rows.size(), 4u);
}

TEST_F(FolderKindTest, UnopenableFilesCountMinusOneAndSizesDoNotWrap) {
  Write("m/small", "abc");
  Write("m/locked", "whatever");
  Write("only/locked", "x");
  std::filesystem::create_directories(root_ / "big");
  for (const char* name : {"big/a", "big/b"}) {
    std::ofstream(root_ / name);
    fs::resize_file(root_ / name, uint64_t{3} << 30);  // sparse
  }
  Block("locked");
  // m holds small (3) plus an unopenable file (-1), which gives 2. only holds just the unopenable
  // file, which gives -1. big holds two sparse files of 3<<30 = 3221225472 bytes each, summing to
  // 6442450944, a value past 32 bits.
  EXPECT_EQ(Cells(Scan(R() + "/m")), (std::vector<std::string>{"m|" + R() + "|2"}));
  EXPECT_EQ(Cells(Scan(R() + "/only")), (std::vector<std::string>{"only|" + R() + "|-1"}));
  EXPECT_EQ(Cells(Scan(R() + "/big")), (std::vector<std::string>{"big|" + R() + "|6442450944"}));
}

TEST_F(FolderKindTest, AFolderThatCannotBeEntered) {
  Write("top/shut/inner/f", "1");
  Write("top/open/f", "1");
  Block("shut");
  // Below the given folder it just has no rows...
  EXPECT_EQ(Scan(R() + "/top").size(), 2u);
  // ...but as the given folder it is an error.
  try {
    Scan(R() + "/top/shut");
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 5);
  }
}

// loop points at w and sub/up points at "..", which is w, so both lead back onto the walk's own
// path. elsewhere points at other, which is off that path. The tree also holds a FIFO and a Unix
// socket.
TEST_F(FolderKindTest, WalksEndOnLinkLoopsAndPassOverSpecialFiles) {
  Write("w/f", "abcd");
  Write("other/g", "1");
  fs::create_directory_symlink(root_ / "w", root_ / "w/loop");
  fs::create_directories(root_ / "w/sub");
  fs::create_directory_symlink("..", root_ / "w/sub/up");
  fs::create_directory_symlink(root_ / "other", root_ / "w/elsewhere");
  ASSERT_EQ(::mkfifo((root_ / "w/pipe").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (root_ / "w/sock").string();
  // sun_path is zero-initialized and at most size-1 bytes are copied, so the path stays
  // terminated. Binding the socket creates the socket file inside w.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const RowStore rows = Scan(R() + "/w");
  std::vector<std::string> names;
  for (const dup::Row& row : rows.rows) names.emplace_back(rows.Name(row));
  std::sort(names.begin(), names.end());
  // "loop" and "up" lead back onto the walk's own path; "elsewhere" is walked.
  EXPECT_EQ(names, (std::vector<std::string>{"elsewhere", "sub", "w"}));
  // Row 0 is w because the order is pre-order. Its size is 4, from f alone, so the pipe and the
  // socket add nothing.
  EXPECT_EQ(rows.rows[0].size, 4);
  Write("ref/f", "abcd");
  FolderKind kind;
  kit::JobProgress progress;
  // w's checksum equals that of ref, which holds only a 4-byte f. The special files and links
  // therefore leave the checksum unchanged.
  EXPECT_EQ(kind.Checksum(R() + "/w", progress), kind.Checksum(R() + "/ref", progress));
  EXPECT_EQ(FolderFiles(R() + "/w"), std::vector<std::string>{R() + "/w/f"});
  ::close(sock);
}

TEST_F(FolderKindTest, FolderChecksumExamples) {
  Write("one/empty", "");
  Write("two/x", "");
  Write("two/y", "abc");
  fs::create_directories(root_ / "none");
  // One buffer set is reused across calls, as FolderCrc allows.
  FolderCrcBuffers buffers;
  EXPECT_EQ(CrcText(FolderCrc(R() + "/one", buffers).crc), "A52A526A");
  EXPECT_EQ(CrcText(FolderCrc(R() + "/two/", buffers).crc), "4EF8B9C7");
  // An empty folder feeds nothing into the zero register, so its crc is 0.
  EXPECT_EQ(FolderCrc(R() + "/none", buffers).crc, 0u);
  // Unlike ScanFolderTree, FolderCrc throws for a missing path.
  EXPECT_THROW(FolderCrc(R() + "/gone", buffers), IoError);
}

TEST_F(FolderKindTest, FolderFilesTakesOnlyTheFilesDirectlyInIt) {
  Write("del/a", "1");
  Write("del/sub/b", "2");
  Write("subsonly/s/c", "3");
  std::vector<std::string> files = FolderFiles(R() + "/del");
  EXPECT_EQ(files, std::vector<std::string>{R() + "/del/a"});
  // A folder with only subfolders yields no files at all.
  EXPECT_TRUE(FolderFiles(R() + "/subsonly").empty());
  EXPECT_THROW(FolderFiles(R() + "/gone"), IoError);
}

TEST_F(FolderKindTest, PassMarksFoldersWithTheSameFilesAndNotForgedLookAlikes) {
  const std::string original = "the quick brown fox jumps over the lazy dog";
  // ForgeCrc builds a text of the original's length whose CRC-32 matches the original's. The CRC
  // is computed with ~0u as the start value and a final XOR with ~0u.
  const std::string forged = ForgeCrc("THE QUICK BROWN FOX JUMPS OVER THE LAZY",
                                      UpdateCrcBytewise(~0u, original.data(), original.size()) ^ ~0u);
  ASSERT_EQ(forged.size(), original.size());
  ASSERT_NE(forged, original);
  Write("t/a/one", original);
  Write("t/a/two", "");
  Write("t/b/renamed", original);
  Write("t/b/other-name", "");
  // b holds the same two contents as a under other names. Its extra subfolder does not count
  // toward its checksum.
  Write("t/b/sub/extra", "different subfolders do not count");
  Write("t/c/x", forged);
  Write("t/c/y", "");
  Write("t/d/one", original);
  Write("t/d/two", "");
  // The extra empty file keeps d's size equal to a's. Only the checksum tells d apart.
  Write("t/d/three", "");  // one more empty file: same size, other checksum

  FolderKind kind;
  RowStore store;
  kit::JobProgress progress;
  kind.ScanPath(R() + "/t", cursor_, store, progress);
  dup::SortState sort;
  const dup::PassOutcome out = dup::DuplicatePass(store, sort, kind, progress, 2);
  ASSERT_TRUE(out.ok());
  store.rows = out.rows;
  std::map<std::string, const dup::Row*> by_name;
  // The pointers stay valid because store.rows is not changed after this point.
  for (const dup::Row& row : store.rows) by_name[std::string(store.Name(row))] = &row;
  EXPECT_TRUE(by_name["a"]->marked);
  EXPECT_TRUE(by_name["b"]->marked);
  EXPECT_EQ(dup::CrcCellText(*by_name["c"]), dup::CrcCellText(*by_name["a"]));  // the CRC-32 collides...
  EXPECT_FALSE(by_name["c"]->marked);                                           // ...the content does not
  EXPECT_NE(dup::CrcCellText(*by_name["d"]), dup::CrcCellText(*by_name["a"]));
  EXPECT_FALSE(by_name["d"]->marked);
  // t directly holds no files, so its size is 0 and it gets no CRC.
  EXPECT_FALSE(by_name["t"]->has_crc);  // size 0
  EXPECT_EQ(out.duplicates, 2);
  ASSERT_TRUE(out.cursor);
  // The pass leaves the cursor on a folder under t/ whose checksum it read.
  EXPECT_TRUE(out.cursor->starts_with(R() + "/t/"));  // the last folder the checksums read
}

// One folder listed under two paths: a link to it inside the tree, a bind mount,
// the same path given twice, a folder given with its parent. Whichever of its
// rows are checked, each file goes once, the warning counts the group whose only
// copy goes, and both rows leave the list.
TEST_F(FolderKindTest, DeleteSeesOneFolderUnderTwoPaths) {
  // Each tree has a/x, a/y and a/sub/z. Only x and y are directly in a.
  for (const char* tree : {"link", "twice", "parent", "bind"}) {
    Write(std::string(tree) + "/a/x", "one");
    Write(std::string(tree) + "/a/y", "two");
    Write(std::string(tree) + "/a/sub/z", "three");
  }
  fs::create_directory_symlink(root_ / "link/a", root_ / "link/twin");
  fs::create_directories(root_ / "bind/twin");
  // The bind mount makes twin show a's contents under a second path.
  dup::testing::BindMount mount(R() + "/bind/a", R() + "/bind/twin");
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    const char* twin_name;  // the name of a's other row
  };
  // A twin_name of "a" means both rows carry the name a: the same path given twice, or the folder
  // given alone and again under its parent.
  std::vector<Case> cases = {{"link to a folder", {R() + "/link"}, "twin"},
                             {"same path twice", {R() + "/twice/a", R() + "/twice/a"}, "a"},
                             {"folder and its parent", {R() + "/parent", R() + "/parent/a"}, "a"},
                             {"bind mount", {R() + "/bind"}, "twin"}};
  // When the mount failed, the bind case, which is last in the list, is dropped.
  if (!mount.ok()) cases.pop_back();
  for (const Case& c : cases) {
    for (const char* which : {"first", "second", "both"}) {
      SCOPED_TRACE(std::string(c.what) + ", checked: " + which);
      RowStore store = ScanAndPass(c.paths);
      std::vector<size_t> pair = RowsNamed(store, "a");
      // RowsNamed yields both rows when they share the name. Otherwise the twin's row is added to
      // a's.
      if (std::string(c.twin_name) != "a") pair.push_back(RowsNamed(store, c.twin_name).at(0));
      ASSERT_EQ(pair.size(), 2u);
      // The pass must have grouped the two rows as partners before deletion is planned.
      ASSERT_TRUE(dup::Partners(store.rows[pair[0]], store.rows[pair[1]]));
      if (which != std::string("second")) store.rows[pair[0]].checked = true;
      if (which != std::string("first")) store.rows[pair[1]].checked = true;
      const size_t rows_before = store.size();

      // x and y are planned once each, whichever of the two rows are checked. The one group loses
      // every copy. Taking the deleted rows with every path succeeding removes both rows, while
      // the two sub rows stay.
      const dup::DeletePlan plan = dup::PlanDelete(store, FolderKind(), cursor_);
      EXPECT_EQ(plan.paths.size(), 2u);  // x and y, once each
      EXPECT_EQ(plan.groups_losing_every_copy, 1);
      EXPECT_EQ(dup::TakeDeletedRows(store, plan, std::vector<bool>(plan.paths.size(), true), {}).rows.positions.size(),
                2u);
      EXPECT_EQ(store.size(), rows_before - 2);
      EXPECT_EQ(RowsNamed(store, "sub").size(), 2u);  // its files stay
    }
  }
}

// A folder moved to the trash keeps its files there: it is gone already, never
// the copy that stays, whichever order the list is in.
TEST_F(FolderKindTest, AFolderInTheTrashIsNeverTheOneThatStays) {
  // Pointing XDG_DATA_HOME into the root puts the trash under <root>/home/.local/share/Trash. The
  // three names of the own copy place it at different points in the list.
  const dup::testing::ScopedEnv data_home("XDG_DATA_HOME", R() + "/home/.local/share");
  for (const char* own : {"home/Docs", "home/-docs", "home/~docs"}) {
    SCOPED_TRACE(own);
    // The root is cleared each round so rows from the previous name do not linger.
    fs::remove_all(root_);
    for (const std::string& folder : {std::string("home/.local/share/Trash/files/Docs"), std::string(own)}) {
      Write(folder + "/a", "one");
      Write(folder + "/b", "two");
    }
    RowStore store = ScanAndPass({R()});
    // Of the two partners, only the trash copy is checked.
    dup::CheckDuplicates(store);
    const auto row_of = [&](const std::string& path) -> dup::Row& {
      return *std::find_if(store.rows.begin(), store.rows.end(),
                           [&](const dup::Row& row) { return store.RowPath(row) == path; });
    };
    EXPECT_TRUE(row_of(R() + "/home/.local/share/Trash/files/Docs").checked);
    EXPECT_FALSE(row_of(R() + "/" + own).checked);

    for (dup::Row& row : store.rows) row.checked = false;
    row_of(R() + "/" + own).checked = true;
    // With only the own copy checked, its group still counts as losing every copy, because the
    // trash copy does not count as one that stays.
    EXPECT_EQ(dup::PlanDelete(store, FolderKind(), cursor_).groups_losing_every_copy, 1);
  }
}

TEST_F(FolderKindTest, AHardLinkedCopyStays) {
  Write("t/a/x", "one");
  fs::create_directories(root_ / "t/b");
  // b/x is a hard link to a/x, so both names share one file.
  fs::create_hard_link(root_ / "t/a/x", root_ / "t/b/x");
  RowStore store = ScanAndPass({R() + "/t"});
  const size_t a = RowsNamed(store, "a").at(0);
  store.rows[a].checked = true;
  const dup::DeletePlan plan = dup::PlanDelete(store, FolderKind(), cursor_);
  // Deleting a plans only a/x. No group loses every copy because b/x stays.
  EXPECT_EQ(plan.paths, std::vector<std::string>{R() + "/t/a/x"});
  EXPECT_EQ(plan.groups_losing_every_copy, 0);
  dup::TakeDeletedRows(store, plan, {true}, {});
  EXPECT_TRUE(RowsNamed(store, "a").empty());
  EXPECT_EQ(RowsNamed(store, "b").size(), 1u);
}

// A link that points nowhere has no contents: it adds nothing to its folder's
// size and checksum, and Delete leaves it where it is.
TEST_F(FolderKindTest, ALinkThatPointsNowhereIsNoFile) {
  Write("t/with/f", "abc");
  fs::create_symlink(root_ / "t/missing", root_ / "t/with/dead");
  // dead points at a missing path and loop points at itself. Neither resolves to a file.
  fs::create_symlink("loop", root_ / "t/with/loop");
  Write("t/without/g", "abc");
  const RowStore store = ScanAndPass({R() + "/t"});
  const dup::Row& with = store.rows[RowsNamed(store, "with").at(0)];
  const dup::Row& without = store.rows[RowsNamed(store, "without").at(0)];
  // with's size is 3, from f alone. Both folders are marked because each holds one "abc" file.
  // FolderFiles leaves the links out.
  EXPECT_EQ(with.size, 3);
  EXPECT_TRUE(with.marked && without.marked);
  EXPECT_EQ(FolderFiles(R() + "/t/with"), std::vector<std::string>{R() + "/t/with/f"});
}

}  // namespace
}  // namespace kit::foldertwin
