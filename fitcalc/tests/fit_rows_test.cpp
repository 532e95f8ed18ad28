#include "fitcalc/fit_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fitcalc/sort_toggle.hpp"

namespace kit::fitcalc {
namespace {

ItemSet Set(std::initializer_list<int> items) {
  ItemSet set{};
  for (int item : items) set[(item - 1) / 64] |= uint64_t{1} << ((item - 1) % 64);
  return set;
}

// The rows of the default example, in the order found.
FitRows DefaultRows() {
  FitRows rows({100, 500, 4100, 0});
  rows.Append(300, Set({4, 3, 1}));
  rows.Append(3900, Set({4, 2, 1}));
  rows.Append(300, Set({3, 1}));
  rows.Append(3900, Set({2, 1}));
  return rows;
}

std::vector<std::string> Texts(const FitRows& rows) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < rows.size(); ++i) texts.push_back(rows.RemainderText(i) + "|" + rows.SizesText(i));
  return texts;
}

TEST(FitRows, KeepsRowsCompactAndMakesTheirTexts) {
  FitRows rows({-1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
                51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75,
                76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100});
  rows.Append(-5000000000, Set({100, 65, 64, 1}));
  EXPECT_EQ(rows.RemainderText(0), "-5000000000");
  EXPECT_EQ(rows.SizesText(0), "100 65 64 -1 ");
  EXPECT_EQ(rows.Items(0), (std::vector<int>{100, 65, 64, 1}));
}

// Clicks alternate the direction with one flag for both columns; the flag flips on an empty list too.
TEST(SortToggle, ClicksAlternateOneDirectionForBothColumns) {
  FitRows rows = DefaultRows();
  SortToggle state;
  auto click = [&state](FitRows& rows, int column) {
    const SortRequest request = state.Click(column);
    rows.Sort(request.column, request.descending);
  };
  click(rows, 0);
  EXPECT_EQ(Texts(rows),
            (std::vector<std::string>{"300|0 4100 100 ", "300|4100 100 ", "3900|0 500 100 ", "3900|500 100 "}));
  click(rows, 0);
  EXPECT_EQ(Texts(rows),
            (std::vector<std::string>{"3900|0 500 100 ", "3900|500 100 ", "300|0 4100 100 ", "300|4100 100 "}));
  click(rows, 1);
  EXPECT_EQ(Texts(rows),
            (std::vector<std::string>{"300|0 4100 100 ", "3900|0 500 100 ", "300|4100 100 ", "3900|500 100 "}));
  click(rows, 1);
  EXPECT_EQ(Texts(rows),
            (std::vector<std::string>{"3900|500 100 ", "300|4100 100 ", "3900|0 500 100 ", "300|0 4100 100 "}));
  EXPECT_FALSE(state.SortDescending);

  FitRows empty;
  click(empty, 1);
  EXPECT_TRUE(state.SortDescending);
  EXPECT_EQ(state.SortColumn, 1);
}

// The keyed sort agrees with a stable sort of the rows by their texts, under the comparison of the
// list: remainders as numbers, sizes texts as text. Many items a row and repeated sizes make the
// first items of rows tie, so whole item lists must be compared.
TEST(FitRows, SortAgreesWithStableSortOfTheTexts) {
  std::mt19937 random(61);
  std::vector<int32_t> sizes(kMaxItems);
  for (auto& size : sizes) size = static_cast<int32_t>(random() % 4) * 50 - 50;
  sizes[7] = 1000;
  sizes[90] = -2000000000;
  FitRows rows(sizes);
  struct Reference {
    int64_t remainder;
    std::string text;
  };
  std::vector<Reference> reference;
  for (int i = 0; i < 3000; ++i) {
    ItemSet set{};
    const int first_item = kMaxItems - static_cast<int>(random() % 3);
    const int count = static_cast<int>(random() % 14);
    for (int item = first_item, taken = 0; item >= 1 && taken < count; --item) {
      if (random() % 4 == 0 || item == first_item) {
        set[(item - 1) / 64] |= uint64_t{1} << ((item - 1) % 64);
        ++taken;
      }
    }
    const int64_t remainder = static_cast<int64_t>(random() % 20) - 10 + (i % 3 == 0 ? int64_t{1} << 40 : 0);
    rows.Append(remainder, set);
    reference.push_back({remainder, rows.SizesText(rows.size() - 1)});
  }

  auto reference_texts = [&] {
    std::vector<std::string> texts;
    for (const auto& r : reference) texts.push_back(std::to_string(r.remainder) + "|" + r.text);
    return texts;
  };
  // Each sort starts from the order the previous one left, so equal rows show stability as well.
  for (int column : {1, 0, 1, 1, 0}) {
    for (bool descending : {false, true}) {
      rows.Sort(column, descending);
      std::stable_sort(reference.begin(), reference.end(), [&](const Reference& a, const Reference& b) {
        const Reference& x = descending ? b : a;
        const Reference& y = descending ? a : b;
        return column == 0 ? x.remainder < y.remainder : x.text < y.text;
      });
      ASSERT_EQ(Texts(rows), reference_texts()) << column << descending;
    }
  }
}

// Rows found in a store of the rest, across its chunks and with two words of items, join the store
// whole and in order, up to its limit.
TEST(FitRows, RowsOfTheRestJoinInOrderUpToTheLimit) {
  std::vector<int32_t> sizes(70);
  for (int i = 0; i < 70; ++i) sizes[i] = i + 1;
  const size_t limit = 40000;
  FitRows rows(sizes, limit);
  rows.Append(-1, Set({70, 1}));
  FitRows rest = rows.EmptyForTheRest();
  for (int64_t i = 0; !rest.full(); ++i) ASSERT_TRUE(rest.Append(i, Set({70, int(i % 69) + 1})));
  EXPECT_EQ(rest.size(), limit - 1);
  EXPECT_FALSE(rest.Append(0, Set({1})));

  ASSERT_TRUE(rows.Append(rest));
  ASSERT_EQ(rows.size(), limit);
  EXPECT_TRUE(rows.full());
  EXPECT_EQ(rows.RemainderText(0), "-1");
  for (size_t row : {size_t{1}, size_t{32768}, size_t{32769}, limit - 1}) {
    EXPECT_EQ(rows.Remainder(row), int64_t(row - 1));
    EXPECT_EQ(rows.Items(row), (std::vector<int>{70, int((row - 1) % 69) + 1})) << row;
  }
  EXPECT_FALSE(rows.Append(rest));
}

// A sort asked to stop gives up at the next check, in any of its passes, and returns no order; one
// never asked to stop orders every row. Closing the window relies on this: it waits for the sort.
TEST(FitRows, SortStopsWhenAsked) {
  std::vector<int32_t> sizes(20);
  for (int i = 0; i < 20; ++i) sizes[i] = i + 1;
  FitRows rows(sizes);
  std::mt19937 random(3);
  for (int i = 0; i < 300000; ++i) {
    ItemSet set{};
    set[0] = random() & 0xFFFFF;  // many rows share their first items, so the texts sort in several passes
    rows.Append(static_cast<int64_t>(random() % 100000), set);
  }
  for (int column : {0, 1}) {
    EXPECT_EQ(rows.SortedOrder(column, false, [] { return false; }).size(), rows.size()) << column;
    // Stopped at the first check, in the keys, and at a later one, inside the passes of the sort.
    for (int asks_before_stop : {1, 8}) {
      int asked = 0;
      const auto order = rows.SortedOrder(column, true, [&] { return ++asked >= asks_before_stop; });
      EXPECT_TRUE(order.empty()) << column << " " << asks_before_stop;
      EXPECT_EQ(asked, asks_before_stop) << column;
    }
  }
}

TEST(FitRows, RowsAfterASortComeAtTheEnd) {
  FitRows rows = DefaultRows();
  rows.Sort(1, true);
  rows.Append(0, Set({1}));
  EXPECT_EQ(rows.SizesText(4), "100 ");
  EXPECT_EQ(rows.SizesText(0), "500 100 ");
}

}  // namespace
}  // namespace kit::fitcalc
