/*
 * Tests the list commands on rows built in memory: checking duplicates, the simple check toggles,
 * keeping only duplicates, and planning and applying a delete. A row's CRC together with its
 * digest decides its group. A FakeKind's `files` table says which files each row stands for when a
 * delete is planned.
 */
#include "dupfinder/list_commands.hpp"

#include <gtest/gtest.h>

#include "fake_kind.hpp"
#include "platform/io_error.hpp"

namespace kit::dup {
namespace {

using testing::AddRow;
using testing::FakeKind;
using testing::Names;

// Gives a row a CRC cell and sets both halves of its digest to `digest`. Rows with the same CRC
// but different digests stand for different content.
Row& AddSummed(RowStore& store, const std::string& name, int64_t size, uint32_t crc, uint64_t digest = 1) {
  Row& row = AddRow(store, name, size);
  row.has_crc = true;
  row.crc = crc;
  row.digest = {digest, digest};
  return row;
}

// The checked flags of all rows, in store order.
std::vector<bool> Checks(const RowStore& store) {
  std::vector<bool> checks;
  for (const Row& row : store.rows) checks.push_back(row.checked);
  return checks;
}

TEST(ListCommands, CheckDuplicatesLeavesTheLastOfEachGroup) {
  RowStore store;
  AddSummed(store, "p1", 9, 0xAA);
  AddSummed(store, "q1", 9, 0xBB);
  AddSummed(store, "p2", 9, 0xAA);
  AddSummed(store, "p3", 9, 0xAA);
  AddSummed(store, "q2", 9, 0xBB);
  AddSummed(store, "alone", 9, 0xCC).checked = true;
  AddRow(store, "nocrc", 9).checked = true;
  AddSummed(store, "collides", 9, 0xAA, 2);  // same CRC, other content
  CheckDuplicates(store);
  // Group 0xAA is p1, p2, p3: all but the last end up checked, so p3 is unchecked. Group 0xBB
  // checks q1 and leaves q2. "alone" is a group of one and loses its check. "nocrc" has no cell
  // and is unchecked. "collides" shares 0xAA but has another digest, so it stands alone and is
  // unchecked.
  EXPECT_EQ(Checks(store), (std::vector<bool>{true, true, true, false, false, false, false, false}));

  RowStore empty;
  CheckDuplicates(empty);
  EXPECT_TRUE(empty.rows.empty());
}

TEST(ListCommands, SimpleChecks) {
  RowStore store;
  AddRow(store, "a", 1).selected = true;
  AddRow(store, "b", 1).checked = true;
  AddRow(store, "c", 1);
  InvertChecks(store);
  // Invert flips all three. UncheckSelected then clears only a, the selected row, and
  // CheckSelected sets it again.
  EXPECT_EQ(Checks(store), (std::vector<bool>{true, false, true}));
  UncheckSelected(store);
  EXPECT_EQ(Checks(store), (std::vector<bool>{false, false, true}));
  CheckSelected(store);
  EXPECT_EQ(Checks(store), (std::vector<bool>{true, false, true}));
  CheckAll(store);
  EXPECT_EQ(Checks(store), (std::vector<bool>{true, true, true}));
  UncheckAll(store);
  EXPECT_EQ(Checks(store), (std::vector<bool>{false, false, false}));
}

TEST(ListCommands, KeepOnlyDuplicatesUsesCellsNotMarks) {
  for (bool drop_zero : {true, false}) {
    RowStore store;
    AddSummed(store, "a1", 5, 0x11);  // partner a2, not marked
    AddSummed(store, "b1", 5, 0x22);  // its equal-CRC row differs in size
    AddSummed(store, "a2", 5, 0x11);
    AddSummed(store, "b2", 6, 0x22).marked = true;
    AddSummed(store, "z1", 7, 0);
    AddSummed(store, "z2", 7, 0);
    AddRow(store, "nocrc", 5);
    // a1 and a2 pair up. b1 and b2 share a CRC but differ in size, and b2's mark does not make it
    // a duplicate. z1 and z2 pair on CRC 0, which is dropped only when `drop_zero` is set.
    KeepOnlyDuplicates(store, drop_zero);
    const std::vector<std::string> expected =
        drop_zero ? std::vector<std::string>{"a1", "a2"} : std::vector<std::string>{"a1", "a2", "z1", "z2"};
    EXPECT_EQ(Names(store), expected);
  }
}

TEST(ListCommands, DeletePlanCollectsEachFileOnceAndRemovesOnlyRowsThatWentWhole) {
  FakeKind kind;
  RowStore store;
  AddSummed(store, "x", 5, 0x11).checked = true;
  AddSummed(store, "y", 5, 0x11).checked = true;
  AddSummed(store, "z", 5, 0x11);
  AddSummed(store, "u", 5, 0x33).checked = true;   // a group of one
  AddSummed(store, "v1", 4, 0x44).checked = true;  // a group wholly checked
  AddSummed(store, "v2", 4, 0x44).checked = true;
  AddRow(store, "empty", 0).checked = true;
  kind.files["/d/x"] = {"/f/1", "/f/2"};
  kind.files["/d/y"] = {"/f/3"};
  kind.files["/d/u"] = {"/f/2"};  // the same file twice goes once
  kind.files["/d/v1"] = {"/f/4"};
  kind.files["/d/v2"] = {"/f/5"};
  kind.files["/d/empty"] = {};
  ScanCursor cursor("/");
  const DeletePlan plan = PlanDelete(store, kind, cursor);
  // Paths are gathered in row order with /f/2 listed once, and "empty" adds none. Only the v group
  // loses every copy: z keeps a copy of x and y, and u is a group of one.
  EXPECT_EQ(plan.paths, (std::vector<std::string>{"/f/1", "/f/2", "/f/3", "/f/4", "/f/5"}));
  EXPECT_EQ(plan.groups_losing_every_copy, 1);

  // /f/2 stayed: x and u keep their rows.
  const size_t removed = RemoveDeletedRows(store, plan, {true, false, true, true, true});
  EXPECT_EQ(removed, 4u);
  EXPECT_EQ(Names(store), (std::vector<std::string>{"x", "z", "u"}));
}

TEST(ListCommands, DeletePlanFailsWholeWhenAFolderCannotBeRead) {
  FakeKind kind;
  RowStore store;
  AddRow(store, "gone", 5).checked = true;
  ScanCursor cursor("/");
  // "gone" has no entry in the kind's `files`, so DeletePaths throws IoError, and PlanDelete
  // passes it on instead of planning the other rows.
  EXPECT_THROW(PlanDelete(store, kind, cursor), IoError);
}

}  // namespace
}  // namespace kit::dup
