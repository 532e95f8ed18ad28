/*
 * Tests undo of a delete against the freedesktop trash. The fixture points XDG_DATA_HOME into its
 * own temporary tree, so each move to the trash lands under `root_/data`, and it puts the variable
 * back afterwards. The test trashes three files and then disturbs two of them. It checks which
 * files RestoreEntries brings back, which rows RowsToPutBack returns, the text UndoFailureText
 * builds, and the order PutBackRows gives the store.
 */
#include "dupfinder/delete_undo.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "fake_kind.hpp"
#include "temp_tree_test.hpp"

namespace kit::dup {
namespace {

#ifndef _WIN32  // the freedesktop trash
class DeleteUndoTest : public testing::TempTreeTest {
 protected:
  DeleteUndoTest() : TempTreeTest("kit-delete-undo-") {}
  void SetUp() override {
    TempTreeTest::SetUp();
    // Keeps the caller's value so TearDown can put it back. An empty optional means the variable
    // was unset, and TearDown then unsets it again.
    if (const char* data = std::getenv("XDG_DATA_HOME")) saved_data_ = data;
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  // The variable is restored before the base class removes the tree it pointed into.
  void TearDown() override {
    if (saved_data_) {
      ::setenv("XDG_DATA_HOME", saved_data_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    TempTreeTest::TearDown();
  }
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
  RowStore store;
  // Rows a, b, c and "empty" start checked and d does not. Files are written only for a, b and c,
  // so "empty" and d have nothing on disk.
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
  // The mask takes out a, b, c and "empty" and leaves d alone in the store. The row "empty" owns
  // no entries, so nothing can keep it from coming back.
  record.rows = TakeRows(store, {1, 1, 1, 0, 1});
  record.row_entries = {{0}, {1}, {2}, {}};
  ASSERT_TRUE(record.CanUndo());

  // Moves b's trashed copy away, so the restore no longer finds it in the trash.
  std::filesystem::rename(record.entries[1].move.trashed_file, record.entries[1].move.trashed_file + "-renamed");
  // A new file now stands where c was, so c's restore must not overwrite it.
  Write("c", "new c");

  const std::vector<RestoreResult> results = RestoreEntries(record);
  EXPECT_EQ(Read("a"), "bytes of a");
  EXPECT_EQ(Read("c"), "new c");
  EXPECT_FALSE(std::filesystem::exists(root_ / "b"));
  // Each slot is a taken row in order a, b, c, "empty": a came back whole, b and c did not, and
  // "empty" has no entries to fail.
  EXPECT_EQ(RowsToPutBack(record, results), (std::vector<char>{1, 0, 0, 1}));
  EXPECT_EQ(UndoFailureText(record, results), "Не удалось вернуть на место файлов: 2\n\n" + (root_ / "b").string() +
                                                  ": его больше нет в корзине\n" + (root_ / "c").string() +
                                                  ": его место уже занято");

  PutBackRows(store, record.rows, RowsToPutBack(record, results));
  // The put-back rows take their old places around d, giving a, d, "empty".
  EXPECT_EQ(testing::Names(store), (std::vector<std::string>{"a", "d", "empty"}));
  // The returned row keeps the checked state it had before the delete.
  EXPECT_TRUE(store.rows[0].checked);
}
#endif

}  // namespace
}  // namespace kit::dup
