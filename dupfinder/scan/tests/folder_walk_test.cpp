#include "dupfinder/scan/folder_walk.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>

#include "dupfinder/tests/temp_tree_test.hpp"

namespace kit::dup {
namespace {

namespace fs = std::filesystem;

// A row per entry that is no folder (its full path as the name), each folder
// entered where it is met: the shape of the file finder's walk.
void RowPerEntry(const WalkedFolder& folder, FolderRows& out) {
  for (const FolderEntry& entry : folder.entries) {
    const std::string path = JoinPath(folder.path, entry.name);
    if (entry.kind == EntryKind::kFolder) {
      out.Enter(path);
      continue;
    }
    Row row;
    row.name = out.rows.texts.Add(path);
    out.rows.rows.push_back(row);
  }
}

class FolderWalkTest : public testing::TempTreeTest {
 protected:
  FolderWalkTest() : TempTreeTest("folder_walk_test_") {}

  std::vector<std::string> Walk(unsigned threads) {
    RowStore rows;
    WalkFolders(OpenFolderHandle(AT_FDCWD, root_.string().c_str()), root_.string(), rows, progress_, threads,
                RowPerEntry);
    std::vector<std::string> names;
    for (const Row& row : rows.rows) names.emplace_back(rows.Name(row));
    return names;
  }

  JobProgress progress_;
};

TEST_F(FolderWalkTest, WorkersWalkInTheOrderOfOneWalker) {
  char name[32];
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 5; ++b) {
      for (int f = 0; f < 4; ++f) {
        std::snprintf(name, sizeof name, "t%d/s%d/f%d", a, b, f);
        Write(name, "x");
      }
      std::snprintf(name, sizeof name, "t%d/g%d", a, b);
      Write(name, "y");
    }
  }
  const std::vector<std::string> one = Walk(1);
  ASSERT_EQ(one.size(), 150u);
  // A subfolder's rows stand together, where its entry was met.
  const auto sub = (root_ / "t2" / "s3" / "").string();
  const auto first = std::find_if(one.begin(), one.end(), [&](const std::string& p) { return p.starts_with(sub); });
  ASSERT_LE(first + 4, one.end());
  EXPECT_EQ(std::count_if(first, first + 4, [&](const std::string& p) { return p.starts_with(sub); }), 4);
  EXPECT_EQ(Walk(2), one);
  EXPECT_EQ(Walk(4), one);
}

TEST_F(FolderWalkTest, ALinkBackUpThePathIsPassedOverAndASideLinkIsWalked) {
  Write("a/b/f", "x");
  std::error_code no_links;
  fs::create_directory_symlink(root_ / "a", root_ / "a/b/up", no_links);
  if (no_links) GTEST_SKIP() << "no symbolic links here: " << no_links.message();
  fs::create_directory_symlink(root_ / "a/b", root_ / "side");
  std::vector<std::string> rows = Walk(2);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{(root_ / "a/b/f").string(), (root_ / "side/f").string()}));
}

TEST_F(FolderWalkTest, ACancelledWalkAddsNothingAndLeavesNoFolderOpen) {
  Write("a/f", "x");
#ifdef _WIN32  // no list of open handles to count there
  progress_.Cancel();
  EXPECT_TRUE(Walk(2).empty());
#else
  const auto open_descriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
  const auto before = open_descriptors();
  progress_.Cancel();
  EXPECT_TRUE(Walk(2).empty());
  EXPECT_EQ(open_descriptors(), before);
#endif
}

// Out of memory in one folder ends the whole walk with that error on the calling
// thread, whichever worker met it, and the other workers stop and close what they hold.
TEST_F(FolderWalkTest, AFailingFolderEndsTheWalkWithItsError) {
  for (const char* name : {"a/f", "a/b/f", "c/f", "c/d/f", "e/f"}) Write(name, "x");
  const auto failing = [](const WalkedFolder& folder, FolderRows& out) {
    RowPerEntry(folder, out);
    const fs::path name = fs::path(folder.path).filename();
    if (name == "b" || name == "d") throw std::bad_alloc();
  };
#ifndef _WIN32
  const auto open_descriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
  const auto before = open_descriptors();
#endif
  for (const unsigned threads : {1u, 2u, 4u}) {
    RowStore rows;
    EXPECT_THROW(WalkFolders(OpenFolderHandle(AT_FDCWD, root_.string().c_str()), root_.string(), rows, progress_,
                             threads, failing),
                 std::bad_alloc)
        << threads;
  }
#ifndef _WIN32
  EXPECT_EQ(open_descriptors(), before);
#endif
}

// The limit counts what the system counts: bytes on Linux, UTF-16 units on
// Windows, where a Cyrillic letter is two bytes of UTF-8 but one unit.
TEST(PathLimitTest, CountsInTheSystemsOwnUnits) {
  const auto repeat = [](std::string_view piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
#ifdef _WIN32
  const size_t limit = 260;
  EXPECT_TRUE(WithinPathLimit(repeat("\xD0\xB6", limit - 1)));  // "ж": two bytes, one unit
  EXPECT_FALSE(WithinPathLimit(repeat("\xD0\xB6", limit)));
  EXPECT_TRUE(WithinPathLimit(repeat("\xF0\x9F\x98\x80", (limit - 1) / 2)));  // two units each
  EXPECT_FALSE(WithinPathLimit(repeat("\xF0\x9F\x98\x80", limit / 2)));
#else
  const size_t limit = PATH_MAX;
  EXPECT_TRUE(WithinPathLimit(repeat("\xD0\xB6", (limit - 1) / 2)));
  EXPECT_FALSE(WithinPathLimit(repeat("\xD0\xB6", limit / 2)));
#endif
  EXPECT_TRUE(WithinPathLimit(repeat("a", limit - 1)));
  EXPECT_FALSE(WithinPathLimit(repeat("a", limit)));
}

}  // namespace
}  // namespace kit::dup
