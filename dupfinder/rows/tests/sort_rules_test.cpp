/*
 * Tests the row order rules: CompareRows per column and direction, ColumnClick's alternating
 * direction, and that equal rows keep their order.
 */
#include "dupfinder/rows/sort_rules.hpp"

#include <gtest/gtest.h>

#include "dupfinder/tests/fake_kind.hpp"

namespace kit::dup {
namespace {

using testing::AddRow;
using testing::Names;

// One comparison: name, folder, size and mark of rows a and b, with the sign expected when
// ascending.
struct CompareCase {
  int column;
  std::string a_name, a_folder;
  int64_t a_size;
  bool a_mark;
  std::string b_name, b_folder;
  int64_t b_size;
  bool b_mark;
  int expected_sign;  // ascending
};

TEST(SortRules, ColumnComparisons) {
  // Folders compare as bytes, so "/B" (0x42) precedes "/a" (0x61). Sizes compare as 64-bit
  // numbers, so 9 precedes 10 and 2^40 follows 5.
  const CompareCase cases[] = {
      {kNameColumn, "abc", "", 0, false, "ABC", "", 0, false, 0},  // ASCII letters folded
      {kNameColumn, "абв", "", 0, false, "АБВ", "", 0, false, 1},  // Cyrillic not folded
      {kNameColumn, "ab", "", 0, false, "abc", "", 0, false, -1},  // prefix first
      {kFolderColumn, "", "/a", 0, false, "", "/B", 0, false, 1},  // exact bytes: capitals first
      {kFolderColumn, "", "/a", 0, false, "", "/a", 0, false, 0},
      {kSizeColumn, "", "", 9, false, "", "", 10, false, -1},  // numeric, not text
      {kSizeColumn, "", "", 100, false, "", "", 10, false, 1},
      {kSizeColumn, "", "", -1, false, "", "", 0, false, -1},
      {kSizeColumn, "", "", int64_t{1} << 40, false, "", "", 5, false, 1},  // beyond 32 bits
      {kMarkColumn, "", "", 0, false, "", "", 0, true, -1},                 // empty before "True"
  };
  for (const CompareCase& c : cases) {
    RowStore store;
    // The added row is copied, and its folder and mark are then set on the copy that CompareRows
    // reads.
    Row a = AddRow(store, c.a_name, c.a_size);
    a.folder = store.texts.Add(c.a_folder);
    a.marked = c.a_mark;
    Row b = AddRow(store, c.b_name, c.b_size);
    b.folder = store.texts.Add(c.b_folder);
    b.marked = c.b_mark;
    const int up = CompareRows(store.texts, a, b, {c.column, true});
    const int down = CompareRows(store.texts, a, b, {c.column, false});
    // Signs reduce to -1, 0 or 1. Descending must give exactly the opposite: 9 against 10 is -1 up
    // and 1 down.
    EXPECT_EQ((up > 0) - (up < 0), c.expected_sign) << "column " << c.column << " " << c.a_name << c.a_folder;
    EXPECT_EQ((down > 0) - (down < 0), -c.expected_sign);
  }
}

TEST(SortRules, CrcCellOrdersEmptyFirstThenByValue) {
  RowStore store;
  Row empty = AddRow(store, "e", 1);
  Row low = AddRow(store, "l", 1);
  low.has_crc = true;
  low.crc = 0x0000000F;
  Row high = AddRow(store, "h", 1);
  high.has_crc = true;
  high.crc = 0xA0000000;
  // A row without a CRC precedes one whose CRC is 0000000F.
  EXPECT_LT(CompareRows(store.texts, empty, low, {kCrcColumn, true}), 0);
  EXPECT_LT(CompareRows(store.texts, low, high, {kCrcColumn, true}), 0);  // "0000000F" < "A0000000"
  EXPECT_GT(CompareRows(store.texts, low, high, {kCrcColumn, false}), 0);
}

TEST(SortRules, ColumnClicksAlternateDirectionWhicheverColumn) {
  RowStore store;
  AddRow(store, "b", 10);
  AddRow(store, "c", 9);
  AddRow(store, "a", 100);
  SortState state;  // as at program start: column 0, descending next
  // The first click sorts names descending (c, b, a) and leaves SortAscending true for the next
  // click, whichever column it hits.
  ColumnClick(store.texts, store.rows, state, kNameColumn);
  EXPECT_EQ(Names(store), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_TRUE(state.SortAscending);
  ColumnClick(store.texts, store.rows, state, kSizeColumn);
  EXPECT_EQ(Names(store), (std::vector<std::string>{"c", "b", "a"}));  // 9, 10, 100 ascending
  // A second size click sorts descending (100, 10, 9) and sets SortAscending back to true.
  ColumnClick(store.texts, store.rows, state, kSizeColumn);
  EXPECT_EQ(Names(store), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(state.SortAscending);

  RowStore empty;
  // Even with no rows, a click flips the direction and takes the clicked column.
  ColumnClick(empty.texts, empty.rows, state, kFolderColumn);
  EXPECT_FALSE(state.SortAscending);
  EXPECT_EQ(state.SortColumn, kFolderColumn);
}

TEST(SortRules, EqualRowsKeepTheirOrder) {
  RowStore store;
  for (const char* name : {"x1", "x2", "x3", "x4"}) AddRow(store, name, 7);
  SortState state{kSizeColumn, false};
  // All sizes are equal, so a descending sort must leave x1 to x4 as they were.
  SortRows(store.texts, store.rows, state);
  EXPECT_EQ(Names(store), (std::vector<std::string>{"x1", "x2", "x3", "x4"}));
}

}  // namespace
}  // namespace kit::dup
