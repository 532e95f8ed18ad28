/*
 * Tests taking rows out of a list and putting them back: TakeRows removes the rows flagged 1, and
 * PutBackRows returns all of them or only the chosen ones to their old places.
 */
#include "dupfinder/rows/removed_rows.hpp"

#include <gtest/gtest.h>

#include "dupfinder/tests/fake_kind.hpp"

namespace kit::dup {
namespace {

using testing::AddRow;
using testing::AddSummed;
using testing::Names;

TEST(RemovedRows, PutBackRestoresCellsChecksAndPlaces) {
  RowStore store;
  AddRow(store, "a", 1);
  AddSummed(store, "b", 2, 0xBB).checked = true;
  AddRow(store, "c", 3);
  AddSummed(store, "d", 4, 0xDD).checked = true;
  AddRow(store, "e", 5).checked = true;
  const RowStore before = store;

  // The flags 0,1,0,1,1 remove b, d and e, leaving a and c.
  RemovedRows removed = TakeRows(store, {0, 1, 0, 1, 1});
  EXPECT_EQ(Names(store), (std::vector<std::string>{"a", "c"}));
  store.texts.Clear();  // the list's texts may go: the removed rows keep their own
  store.rows.clear();
  AddRow(store, "a", 1);
  AddRow(store, "c", 3);

  PutBackRows(store, removed);
  ASSERT_EQ(Names(store), Names(before));
  for (size_t i = 0; i < store.rows.size(); ++i) {
    for (int column = 0; column < kColumnCount; ++column)
      EXPECT_EQ(store.CellText(store.rows[i], column), before.CellText(before.rows[i], column));
    EXPECT_EQ(store.rows[i].checked, before.rows[i].checked);
    EXPECT_EQ(store.rows[i].digest, before.rows[i].digest);
  }
}

TEST(RemovedRows, OnlyTheChosenComeBackIntoAChangedList) {
  RowStore store;
  for (const char* name : {"a", "b", "c", "d"}) AddRow(store, name, 1);
  const RemovedRows removed = TakeRows(store, {1, 0, 1, 1});
  RowStore copy = store;
  // The choice flags follow the removed rows a, c and d: a stays out, giving b, c, d in order.
  PutBackRows(copy, removed, {0, 1, 1});
  EXPECT_EQ(Names(copy), (std::vector<std::string>{"b", "c", "d"}));

  store.rows.clear();  // the list was cleared meanwhile
  // Into an emptied list every removed row comes back, in its old order.
  PutBackRows(store, removed);
  EXPECT_EQ(Names(store), (std::vector<std::string>{"a", "c", "d"}));
}

}  // namespace
}  // namespace kit::dup
