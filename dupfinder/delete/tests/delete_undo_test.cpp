/*
 * Checks the undo record in two ways. The first test uses a hand-built plan and checks which
 * entries and rows TakeDeletedRows records and which rows stay in the store. The second test runs
 * only outside Windows: it moves real files to the trash, then disturbs two of them before
 * restoring. One trashed copy is renamed and one original place is written anew. It then checks
 * the results, the rows put back and the failure message.
 */
#include "dupfinder/delete/delete_undo.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "dupfinder/tests/fake_kind.hpp"
#include "dupfinder/tests/temp_tree_test.hpp"

namespace kit::dup {
namespace {

// Delete's record: only the entries that went, and per row that left the list the
// entries it stood for, shared ones included; rows whose files did not all go stay.
TEST(DeleteRecord, HoldsWhatWentAndTheRowsItTookOut) {
  // Rows "same file" and "untouched" are left unchecked; every other row is checked.
  RowStore store;
  for (const char* name : {"two files", "failed", "same file", "link", "untouched"})
    testing::AddRow(store, name, 1).checked = name[0] != 's' && name[0] != 'u';
  DeletePlan plan;
  plan.paths = {"p0", "p1", "p2", "link", "target"};
  // Each pair is {entry, contents}. File 3 reuses path 0, and file 4 is a link whose own entry is
  // path 3 ("link") and whose contents are path 4 ("target").
  plan.files = {{0, 0}, {1, 1}, {2, 2}, {0, 0}, {3, 4}};
  // Rows 0 to 3 own files 0–1, 2, 3 and 4 in turn; row 4 has no planned files.
  plan.rows = {{0, true, 0, 2}, {1, true, 2, 1}, {2, false, 3, 1}, {3, true, 4, 1}};
  // p2 and link stay, so the entries are p0, p1 and target, with indices 0, 1 and 2.
  const std::vector<bool> moved = {true, true, false, false, true};
  std::vector<TrashMove> moves(plan.paths.size());
  // Only p0 gets a trashed file; the other moves keep an empty trashed_file.
  moves[0].trashed_file = "T/p0";

  const DeleteRecord record = TakeDeletedRows(store, plan, moved, moves);
  ASSERT_EQ(record.entries.size(), 3u);
  EXPECT_EQ(record.entries[0].original, "p0");
  EXPECT_EQ(record.entries[0].move.trashed_file, "T/p0");
  EXPECT_EQ(record.entries[2].original, "target");
  EXPECT_EQ(testing::Names(record.rows.rows), (std::vector<std::string>{"two files", "same file", "link"}));
  EXPECT_EQ(record.rows.positions, (std::vector<size_t>{0, 2, 3}));
  // "same file" shares entry 0 with "two files". "link" lists only entry 2, because its own path
  // never moved and so has no entry.
  EXPECT_EQ(record.row_entries, (std::vector<std::vector<size_t>>{{0, 1}, {0}, {2}}));
  EXPECT_EQ(testing::Names(store), (std::vector<std::string>{"failed", "untouched"}));

  // Nothing moved: nothing to undo, and no row leaves.
  RowStore other;
  testing::AddRow(other, "two files", 1).checked = true;
  // Only row 0 stays planned, matching the one-row store.
  plan.rows.resize(1);
  // With nothing moved there are no entries, so CanUndo is false even though moves[0] still names
  // a trashed file.
  EXPECT_FALSE(TakeDeletedRows(other, plan, std::vector<bool>(5, false), moves).CanUndo());
  EXPECT_EQ(other.size(), 1u);
}

#ifndef _WIN32  // the freedesktop trash
// Points XDG_DATA_HOME into the temporary tree, so that the trash the freedesktop rules place
// under it is created there and is gone with the tree.
class DeleteUndoTest : public testing::TempTreeTest {
 protected:
  DeleteUndoTest() : TempTreeTest("kit-delete-undo-") {}
  void SetUp() override {
    TempTreeTest::SetUp();
    // The optional tells an unset variable apart from one set to an empty value, so TearDown can
    // restore either state.
    if (const char* data = std::getenv("XDG_DATA_HOME")) saved_data_ = data;
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  void TearDown() override {
    // Puts the environment back before the base TearDown removes the tree.
    if (saved_data_) {
      ::setenv("XDG_DATA_HOME", saved_data_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    TempTreeTest::TearDown();
  }
  // Reads a file of the tree as raw bytes; a file that is missing reads as an empty string.
  std::string Read(const std::string& relative) {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::optional<std::string> saved_data_;
};

// Entries come back where nothing took their place; the rows whose entries all
// came back return, and the message names every entry that stayed, with its reason.
TEST_F(DeleteUndoTest, WhatCameBackAndWhatStayed) {
  // "d" is unchecked and gets no file; "empty" is checked and also has no file.
  RowStore store;
  for (const char* name : {"a", "b", "c", "d", "empty"}) {
    testing::AddRow(store, name, 1).checked = name[0] != 'd';
    if (name[0] != 'e' && name[0] != 'd') Write(name, std::string("bytes of ") + name);
  }
  DeleteRecord record;
  for (const char* name : {"a", "b", "c"}) {
    const std::string path = (root_ / name).string();
    record.entries.push_back({path, MoveToTrashCan(path)});
    ASSERT_EQ(record.entries.back().move.error, 0);
  }
  // Rows a, b, c and empty leave, and d stays. record.rows is then a, b, c, empty, which matches
  // row_entries {0}, {1}, {2} and {}.
  record.rows = TakeRows(store, {1, 1, 1, 0, 1});
  record.row_entries = {{0}, {1}, {2}, {}};
  ASSERT_TRUE(record.CanUndo());

  // Renaming b's trashed copy makes its restore report kNotInTrash; the new file "c" makes c's
  // restore report kPlaceTaken.
  std::filesystem::rename(record.entries[1].move.trashed_file, record.entries[1].move.trashed_file + "-renamed");
  Write("c", "new c");

  const std::vector<RestoreResult> results = RestoreEntries(record);
  EXPECT_EQ(Read("a"), "bytes of a");
  EXPECT_EQ(Read("c"), "new c");
  EXPECT_FALSE(std::filesystem::exists(root_ / "b"));
  // Row a returns and rows b and c stay out. Row "empty" has no entries, so its check has nothing
  // to fail and it returns.
  EXPECT_EQ(RowsToPutBack(record, results), (std::vector<char>{1, 0, 0, 1}));
  // The blank line comes from the header's "\n" followed by each entry line's own leading "\n".
  EXPECT_EQ(UndoFailureText(record, results), "Не удалось вернуть на место файлов: 2\n\n" + (root_ / "b").string() +
                                                  ": его больше нет в корзине\n" + (root_ / "c").string() +
                                                  ": его место уже занято");

  // d never left the store, so putting a and empty back gives a, d, empty, and a keeps its check.
  PutBackRows(store, record.rows, RowsToPutBack(record, results));
  EXPECT_EQ(testing::Names(store), (std::vector<std::string>{"a", "d", "empty"}));
  EXPECT_TRUE(store.rows[0].checked);
}
#endif

}  // namespace
}  // namespace kit::dup
