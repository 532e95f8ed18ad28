/*
 * Tests the list commands that set checks and filter rows: each builds rows with the fake kind's
 * helpers, runs one command and compares the checked flags or the remaining names in row order.
 */
#include "dupfinder/rows/list_commands.hpp"

#include <gtest/gtest.h>

#include "dupfinder/tests/fake_kind.hpp"

namespace kit::dup {
namespace {

using testing::AddRow;
using testing::AddSummed;
using testing::FakeKind;
using testing::Names;

// Collects every row's checked flag in store order, so one vector comparison covers the whole
// list.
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
  // p1, q1 and p2 each have a later equal row and become checked, while p3 and q2 end their
  // groups. alone, nocrc and collides (same CRC, other digest) have no partner, so their earlier
  // checks are cleared.
  EXPECT_EQ(Checks(store), (std::vector<bool>{true, true, true, false, false, false, false, false}));

  RowStore empty;
  CheckDuplicates(empty);
  EXPECT_TRUE(empty.rows.empty());
}

TEST(ListCommands, SimpleChecks) {
  RowStore store;
  AddRow(store, "a", 1);
  AddRow(store, "b", 1).checked = true;
  AddRow(store, "c", 1);
  InvertChecks(store);
  EXPECT_EQ(Checks(store), (std::vector<bool>{true, false, true}));
  // Selection{0} names only the first row, so only row 0 changes in the next two steps.
  const Selection selected{0};
  UncheckSelected(store, selected);
  EXPECT_EQ(Checks(store), (std::vector<bool>{false, false, true}));
  CheckSelected(store, selected);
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
    // b1 and b2 share a CRC but not a size, so both go even though b2 is marked. z1 and z2 stay
    // only when zero CRCs are kept, and nocrc never pairs.
    KeepOnlyDuplicates(store, drop_zero);
    const std::vector<std::string> expected =
        drop_zero ? std::vector<std::string>{"a1", "a2"} : std::vector<std::string>{"a1", "a2", "z1", "z2"};
    EXPECT_EQ(Names(store), expected);
  }
}

}  // namespace
}  // namespace kit::dup
