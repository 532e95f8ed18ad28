#include "fitcalc/search_slice.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <memory>
#include <vector>

namespace kit::fitcalc {
namespace {

// Forty small items into a capacity of 30: far more rows than a slice ever holds.
std::vector<int32_t> ManySizes() {
  std::vector<int32_t> sizes;
  for (int i = 0; i < 40; ++i) sizes.push_back(i % 5 + 1);
  return sizes;
}

SearchSlice Slice(const std::vector<int32_t>& sizes, int32_t capacity, size_t max_rows = INT_MAX) {
  return {std::make_shared<FitSearch>(sizes, capacity), FitRows(sizes, max_rows)};
}

constexpr SliceLimits kUnlimited{std::chrono::hours(1), SIZE_MAX};

// A slice ends at whichever comes first: its time, its rows, or a cancel; each after at least one
// check of `kStepsPerCheck` steps, the progress told after every check.
TEST(SearchSlice, EndsAtTheFirstOfTimeRowsAndCancel) {
  const struct Case {
    const char* name;
    SliceLimits limits;
    int checks_before_cancel;  // -1: never cancelled
    int min_checks;
    int max_checks;
  } cases[] = {
      {"no time", {std::chrono::nanoseconds(0), SIZE_MAX}, -1, 1, 1},
      {"rows", {std::chrono::hours(1), 3 * kStepsPerCheck}, -1, 3, 1000},
      {"cancel", kUnlimited, 3, 3, 3},
      {"cancelled at once", kUnlimited, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SearchSlice slice = Slice(ManySizes(), 30);
    int checks = 0;
    size_t last_told = 0;
    slice.Run([&] { return c.checks_before_cancel >= 0 && checks >= c.checks_before_cancel; },
              [&](size_t found) {
                ++checks;
                EXPECT_GE(found, last_told) << c.name;
                last_told = found;
              },
              c.limits);
    EXPECT_FALSE(slice.over) << c.name;
    EXPECT_GE(checks, c.min_checks) << c.name;
    EXPECT_LE(checks, c.max_checks) << c.name;
    EXPECT_EQ(last_told, slice.found.size()) << c.name;
    EXPECT_GT(slice.found.size(), 0u) << c.name;
    if (c.limits.rows != SIZE_MAX) {
      EXPECT_GE(slice.found.size(), c.limits.rows) << c.name;
      EXPECT_LT(slice.found.size(), c.limits.rows + kStepsPerCheck) << c.name;  // no check more than needed
    }
  }
}

// Slices one after another, their rows joined, give the rows of one run; the last says it is over.
TEST(SearchSlice, SlicesJoinToTheWholeSearch) {
  const std::vector<int32_t> sizes = {5, 1, 4, 2, 8, 3, 3, 6, 0, 7, 9, 2, 4, 1, 5, 3};
  FitRows whole(sizes);
  ASSERT_TRUE(FitSearch(sizes, 25).Run(whole, UINT64_MAX));
  ASSERT_GT(whole.size(), 2000u);

  FitRows joined(sizes);
  const auto search = std::make_shared<FitSearch>(sizes, 25);
  int slices = 0;
  for (bool over = false; !over; ++slices) {
    SearchSlice slice{search, joined.EmptyForTheRest()};
    slice.Run([] { return false; }, [](size_t) {}, {std::chrono::hours(1), 1000});
    joined.Append(slice.found);
    over = slice.over;
  }
  EXPECT_GT(slices, 2);
  ASSERT_EQ(joined.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(joined.SizesText(i), whole.SizesText(i)) << i;
}

// A slice whose store is full ends the search, which says why.
TEST(SearchSlice, FullRowsEndTheSearch) {
  SearchSlice slice = Slice(ManySizes(), 30, 5);
  slice.Run([] { return false; }, [](size_t) {}, kUnlimited);
  EXPECT_TRUE(slice.over);
  EXPECT_TRUE(slice.search->stopped_full());
  EXPECT_EQ(slice.found.size(), 5u);
}

TEST(RowLimit, RowsThatFitTheCeilingUpToWhatAListShows) {
  for (const size_t items : {size_t{1}, size_t{40}, size_t{100}}) {
    const uint64_t row = FitRows::PeakBytesPerRow(items);
    EXPECT_EQ(RowLimit(items, 0), 0u) << items;
    EXPECT_EQ(RowLimit(items, row - 1), 0u) << items;
    EXPECT_EQ(RowLimit(items, 1000 * row + row - 1), 1000u) << items;
    EXPECT_EQ(RowLimit(items, UINT64_MAX), size_t{INT_MAX}) << items;
  }
}

}  // namespace
}  // namespace kit::fitcalc
