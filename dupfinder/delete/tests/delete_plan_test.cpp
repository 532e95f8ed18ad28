#include "dupfinder/delete/delete_plan.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "dupfinder/delete/delete_undo.hpp"
#include "dupfinder/tests/bind_mount.hpp"
#include "dupfinder/tests/fake_kind.hpp"
#include "dupfinder/tests/temp_tree_test.hpp"
#include "platform/io_error.hpp"

namespace kit::dup {
namespace {

namespace fs = std::filesystem;
using testing::AddRow;
using testing::AddSummed;
using testing::FakeKind;
using testing::Names;

// Rows "/d/<name>" whose files the fake kind maps onto a real tree.
class DeletePlanTest : public testing::TempTreeTest {
 protected:
  DeletePlanTest() : TempTreeTest("delete_plan_") {}
  std::string P(const std::string& relative) const { return (root_ / relative).string(); }
  void CheckOnly(const std::vector<std::string>& names) {
    for (Row& row : store_.rows) {
      row.checked = std::find(names.begin(), names.end(), store_.Name(row)) != names.end();
    }
  }
  DeletePlan Plan() { return PlanDelete(store_, kind_, cursor_); }

  FakeKind kind_;
  RowStore store_;
  ScanCursor cursor_{"/"};
};

TEST_F(DeletePlanTest, EachFileOnceAndOnlyRowsWhoseFilesAllWentLeave) {
  for (const char* name : {"f1", "f2", "f3", "f4", "f5", "f6"}) Write(name, "12345");  // as big as z was
  AddSummed(store_, "x", 5, 0x11).checked = true;
  AddSummed(store_, "y", 5, 0x11).checked = true;
  AddSummed(store_, "z", 5, 0x11);
  AddSummed(store_, "u", 5, 0x33).checked = true;   // a group of one
  AddSummed(store_, "v1", 4, 0x44).checked = true;  // a group wholly checked
  AddSummed(store_, "v2", 4, 0x44).checked = true;
  AddRow(store_, "empty", 0).checked = true;
  kind_.files["/d/x"] = {P("f1"), P("f2")};
  kind_.files["/d/y"] = {P("f3")};
  kind_.files["/d/z"] = {P("f6")};
  kind_.files["/d/u"] = {P("f2")};  // the same file twice goes once
  kind_.files["/d/v1"] = {P("f4")};
  kind_.files["/d/v2"] = {P("f5")};
  kind_.files["/d/empty"] = {};
  const DeletePlan plan = Plan();
  EXPECT_EQ(plan.paths, (std::vector<std::string>{P("f1"), P("f2"), P("f3"), P("f4"), P("f5")}));
  EXPECT_EQ(plan.groups_losing_every_copy, 1);

  // f2 stayed: x and u keep their rows.
  const size_t removed = TakeDeletedRows(store_, plan, {true, false, true, true, true}, {}).rows.positions.size();
  EXPECT_EQ(removed, 4u);
  EXPECT_EQ(Names(store_), (std::vector<std::string>{"x", "z", "u"}));
}

// A copy that changed since the scan (a file gone from it, or of another size) holds
// other contents now: no copy to count on. A checked row that changed is told apart.
TEST_F(DeletePlanTest, RowsChangedSinceTheScanAreToldAndAreNoCopyThatStays) {
  AddSummed(store_, "x", 5, 0x11).checked = true;
  AddSummed(store_, "kept", 5, 0x11);
  kind_.files["/d/x"] = {P("x/f")};
  struct Case {
    const char* what;
    std::string checked;                                    // the checked row's file now
    std::vector<std::pair<std::string, std::string>> kept;  // the kept row's files now
    int64_t losing;
    int64_t changed;
  };
  const Case cases[] = {
      {"unchanged", "12345", {{"k/a", "123"}, {"k/b", "45"}}, 0, 0},
      {"a kept file gone", "12345", {{"k/a", "123"}}, 1, 0},
      {"a kept file grown", "12345", {{"k/a", "123"}, {"k/b", "456"}}, 1, 0},
      {"the checked file grown", "123456", {{"k/a", "123"}, {"k/b", "45"}}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("x/f", c.checked);
    fs::remove_all(root_ / "k");
    kind_.files["/d/kept"].clear();
    for (const auto& [file, bytes] : c.kept) {
      Write(file, bytes);
      kind_.files["/d/kept"].push_back(P(file));
    }
    const DeletePlan plan = Plan();
    EXPECT_EQ(plan.groups_losing_every_copy, c.losing);
    EXPECT_EQ(plan.checked_rows_changed, c.changed);
  }
}

TEST_F(DeletePlanTest, FailsWholeWhenACheckedRowsFilesCannotBeCollected) {
  AddRow(store_, "gone", 5).checked = true;
  EXPECT_THROW(Plan(), IoError);
}

// Two names are one file when the folders holding them are one folder and the
// names are equal; a hard link is a name of its own, a link to a file reads
// another name's contents.
TEST_F(DeletePlanTest, NamesOfOneFileGoOnceAndAreNoCopyThatStays) {
  Write("real/f", "data");
  fs::create_directories(root_ / "mnt");
  std::error_code no_links;
  fs::create_directory_symlink(root_ / "real", root_ / "alias", no_links);
  if (no_links) GTEST_SKIP() << "no symbolic links here: " << no_links.message();
  fs::create_hard_link(root_ / "real/f", root_ / "real/hard");
  fs::create_symlink(root_ / "real/f", root_ / "real/soft");
  testing::BindMount mount(P("real"), P("mnt"));
  std::map<std::string, std::string> file_of = {{"plain", "real/f"},
                                                {"via_link", "alias/f"},
                                                {"twice", "real/./f"},
                                                {"hard", "real/hard"},
                                                {"soft", "real/soft"}};
  if (mount.ok()) file_of["bound"] = "mnt/f";
  for (const auto& [name, file] : file_of) {
    AddSummed(store_, name, 4, 0x55);
    kind_.files["/d/" + name] = {P(file)};
  }
  struct Case {
    std::vector<std::string> checked;
    size_t queued;
    int64_t losing;
  };
  const Case cases[] = {
      {{"plain"}, 1, 0},                                // the hard link keeps the contents
      {{"plain", "via_link", "bound", "twice"}, 1, 0},  // one file by several names goes once
      {{"plain", "hard"}, 2, 1},                        // no name left that holds the contents
      {{"via_link", "soft", "hard"}, 3, 1},             // the link goes, and so does what it read
      {{"soft", "hard"}, 2, 0},                         // plain still holds what soft pointed to
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.checked));
    CheckOnly(c.checked);
    const DeletePlan plan = Plan();
    EXPECT_EQ(plan.paths.size(), c.queued);
    EXPECT_EQ(plan.groups_losing_every_copy, c.losing);
  }

  // Once the file went, every row that named it or read it leaves the list;
  // the hard link stays.
  CheckOnly({"via_link"});
  const DeletePlan plan = Plan();
  ASSERT_EQ(plan.paths, std::vector<std::string>{P("alias/f")});
  RowStore kept = store_;
  EXPECT_EQ(TakeDeletedRows(kept, plan, {false}, {}).rows.positions.size(), 0u);
  TakeDeletedRows(store_, plan, {true}, {});
  EXPECT_EQ(Names(store_), std::vector<std::string>{"hard"});
}

}  // namespace
}  // namespace kit::dup
