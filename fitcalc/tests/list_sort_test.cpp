#include "fitcalc/list_sort.hpp"

#include <gtest/gtest.h>

namespace kit::fitcalc {
namespace {

// A sort that finished keeps the click; one that did not (cancelled, failed) gives back the
// indicator shown before it, and the next click sorts as that click would have.
TEST(ListSort, UnfinishedSortRollsBackTheClick) {
  ListSort sort;
  const SortIndicator none;
  SortRequest request = sort.Click(0, none);
  EXPECT_EQ(request.column, 0);
  EXPECT_FALSE(request.descending);
  EXPECT_EQ(sort.Ended(true), std::nullopt);

  const SortIndicator ascending_0{true, 0, false};
  request = sort.Click(1, ascending_0);
  EXPECT_EQ(request.column, 1);
  EXPECT_TRUE(request.descending);
  EXPECT_EQ(sort.Ended(false), ascending_0);
  EXPECT_EQ(sort.state().SortColumn, 0);
  EXPECT_TRUE(sort.state().SortDescending);

  request = sort.Click(1, ascending_0);
  EXPECT_EQ(request.column, 1);
  EXPECT_TRUE(request.descending);
  EXPECT_EQ(sort.Ended(false), ascending_0);
  request = sort.Click(0, ascending_0);
  EXPECT_TRUE(request.descending);  // still the direction after the first click
  EXPECT_EQ(sort.Ended(true), std::nullopt);
  EXPECT_FALSE(sort.Click(0, {true, 0, true}).descending);
}

TEST(ListSort, LargeListsSortOnAWorkerThread) {
  EXPECT_FALSE(ListSort::InBackground(0));
  EXPECT_FALSE(ListSort::InBackground(ListSort::kBackgroundRows - 1));
  EXPECT_TRUE(ListSort::InBackground(ListSort::kBackgroundRows));
}

}  // namespace
}  // namespace kit::fitcalc
