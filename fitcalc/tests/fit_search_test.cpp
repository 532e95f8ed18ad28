#include "fitcalc/fit_search.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "fitcalc/tests/maximal_fits.hpp"

namespace kit::fitcalc {
namespace {

struct Row {
  int64_t remainder;
  std::string sizes;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.remainder << " [" << row.sizes << "]"; }

std::vector<Row> Search(const std::vector<int32_t>& sizes, int32_t capacity) {
  FitRows rows(sizes);
  FitSearch search(sizes, capacity);
  EXPECT_TRUE(search.Run(rows, UINT64_MAX));
  std::vector<Row> result;
  for (size_t i = 0; i < rows.size(); ++i) result.push_back({rows.Remainder(i), rows.SizesText(i)});
  return result;
}

TEST(FitSearch, RowsInTheOrderFound) {
  struct Case {
    std::vector<int32_t> sizes;
    int32_t capacity;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {{100, 500, 4100, 0}, 4500, {{300, "0 4100 100 "}, {3900, "0 500 100 "}, {300, "4100 100 "}, {3900, "500 100 "}}},
      {{100, 500, 4100}, 50, {}},  // the capacity is below every item
      {{7}, 10, {{3, "7 "}}},      // a single item that fits
      {{7}, 7, {{0, "7 "}}},       // a remainder of 0 is a row
      {{}, 10, {}},                // no items
      {{3, 5, 4}, 9, {{0, "4 5 "}, {2, "4 3 "}, {1, "5 3 "}}},
      {{-5, 3}, -2, {{0, "3 -5 "}}},  // negative sizes and capacity are numbers like others
      // Hexadecimal $80000000 is -2^31. Taken from a capacity of 0 or more its remainder leaves the
      // 32-bit range, where it reads as negative: the item does not fit, and no remainder above the
      // capacity is listed.
      {{100, INT32_MIN}, 4500, {{4400, "100 "}}},
      {{INT32_MIN, INT32_MIN}, 0, {}},  // in 32 bits the two would leave a remainder of 0
      {{INT32_MAX, INT32_MIN}, 4500, {}},
      // Positive items never fit into a capacity of -2^31, though 32 bits would wrap to a large remainder.
      {{1}, INT32_MIN, {}},
      {{INT32_MAX, INT32_MAX, INT32_MAX}, INT32_MIN, {}},
      // Within the 32-bit range a negative size is a number like others.
      {{INT32_MIN}, -1, {{INT32_MAX, "-2147483648 "}}},
      {{INT32_MIN, INT32_MAX}, 4500, {{4501, "2147483647 -2147483648 "}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Search(c.sizes, c.capacity), c.rows) << c.capacity;
}

// Slices of any length give the rows of one run.
TEST(FitSearch, SlicesGiveTheSameRows) {
  const std::vector<int32_t> sizes = {5, 1, 4, 2, 8, 3, 3, 6, 0, 7};
  const auto whole = Search(sizes, 15);
  ASSERT_GT(whole.size(), 20u);
  for (uint64_t slice : {1, 2, 7}) {
    FitRows rows(sizes);
    FitSearch search(sizes, 15);
    while (!search.Run(rows, slice)) {
    }
    ASSERT_EQ(rows.size(), whole.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows.SizesText(i), whole[i].sizes) << slice << " " << i;
  }
}

// For sizes of 0 or more: every row fits and has its true remainder, no set comes twice, and every
// set that fits and takes no further item is listed.
TEST(FitSearch, ListsEveryMaximalFittingSetOnce) {
  std::mt19937 random(6);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 1 + static_cast<int>(random() % 10);
    std::vector<int32_t> sizes(n);
    for (auto& size : sizes) size = static_cast<int32_t>(random() % 20);
    const int32_t capacity = static_cast<int32_t>(random() % 60);

    FitRows rows(sizes);
    FitSearch search(sizes, capacity);
    search.Run(rows, UINT64_MAX);
    std::set<std::vector<int>> listed;
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::vector<int> items = rows.Items(i);
      int64_t sum = 0;
      for (int item : items) sum += sizes[item - 1];
      EXPECT_EQ(rows.Remainder(i), capacity - sum);
      EXPECT_GE(rows.Remainder(i), 0);
      EXPECT_TRUE(listed.insert(items).second) << "listed twice";
    }
    for (const std::vector<int>& items : MaximalFits(sizes, capacity)) {
      EXPECT_TRUE(listed.count(items)) << "missing a maximal set, trial " << trial;
    }
  }
}

TEST(FitSearch, StopsWhenTheRowsAreFull) {
  const std::vector<int32_t> sizes(12, 1);
  FitRows rows(sizes, 5);
  FitSearch search(sizes, 6);
  EXPECT_TRUE(search.Run(rows, UINT64_MAX));
  EXPECT_TRUE(search.stopped_full());
  EXPECT_EQ(rows.size(), 5u);
}

}  // namespace
}  // namespace kit::fitcalc
