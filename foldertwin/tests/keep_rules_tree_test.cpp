// The keep rules on a real tree of copies of one folder, scanned and passed as
// foldertwin does: a folder's time is that of its newest file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "dupfinder/content/duplicate_pass.hpp"
#include "dupfinder/rows/keep_rules.hpp"
#include "dupfinder/tests/temp_tree_test.hpp"
#include "foldertwin/folder_kind.hpp"

namespace kit::foldertwin {
namespace {

class KeepRulesOnTree : public dup::testing::TempTreeTest {
 protected:
  KeepRulesOnTree() : TempTreeTest("keep_rules_tree_") {}

  void WriteDated(const std::string& relative, const std::string& bytes, time_t modified) {
    Write(relative, bytes);
    const timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / relative).c_str(), times, 0), 0);
  }

  void SetUp() override {
    TempTreeTest::SetUp();
    // Three copies of one folder; their newest files are from 500, 300 and 900.
    const std::map<std::string, std::pair<time_t, time_t>> copies = {
        {"one/copy", {100, 500}}, {"two/deeper/copy", {300, 200}}, {"three/copy", {50, 900}}};
    for (const auto& [folder, times] : copies) {
      WriteDated(folder + "/x", "xxx", times.first);
      WriteDated(folder + "/y", "yy", times.second);
    }
    FolderKind kind;
    kit::JobProgress progress;
    kind.ScanPath(root_.string(), cursor_, store_, progress);
    dup::PassOutcome out = dup::DuplicatePass(store_, dup::SortState{}, kind, progress, 1);
    ASSERT_TRUE(out.ok());
    store_.rows = std::move(out.rows);
  }

  // The folders of the checked rows, below the root, sorted.
  std::vector<std::string> Checked() const {
    std::vector<std::string> checked;
    for (const dup::Row& row : store_.rows) {
      if (row.checked) checked.push_back(store_.RowPath(row).substr(root_.string().size() + 1));
    }
    std::sort(checked.begin(), checked.end());
    return checked;
  }

  size_t RowAt(const std::string& relative) const {
    for (size_t i = 0; i < store_.size(); ++i) {
      if (store_.RowPath(store_.rows[i]) == (root_ / relative).string()) return i;
    }
    ADD_FAILURE() << relative;
    return 0;
  }

  dup::ScanCursor cursor_{"/"};
  dup::RowStore store_;
};

TEST_F(KeepRulesOnTree, EachRuleLeavesItsCopy) {
  FolderKind kind;
  dup::ScanCursor elsewhere(cursor_.Current());
  const auto times = dup::ReadRowTimes(store_, kind, elsewhere, dup::ReadModTime);
  EXPECT_EQ(times[RowAt("three/copy")], 900'000'000'000);

  dup::KeepByTime(store_, dup::KeepAge::kOldest, times);
  EXPECT_EQ(Checked(), (std::vector<std::string>{"one/copy", "three/copy"}));
  dup::KeepByTime(store_, dup::KeepAge::kNewest, times);
  EXPECT_EQ(Checked(), (std::vector<std::string>{"one/copy", "two/deeper/copy"}));
  dup::KeepInFoldersOf(store_, {RowAt("two/deeper")});  // the folder that holds "deeper": two
  EXPECT_EQ(Checked(), (std::vector<std::string>{"one/copy", "three/copy"}));
  dup::KeepShortestPath(store_);
  EXPECT_EQ(Checked(), (std::vector<std::string>{"three/copy", "two/deeper/copy"}));
}

}  // namespace
}  // namespace kit::foldertwin
