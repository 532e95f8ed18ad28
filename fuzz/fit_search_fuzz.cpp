// The fit search on small inputs, against brute force over every set of items: each row is a
// set that fits, with its true remainder, listed once; for sizes of 0 or more every set that
// fits and takes no further item is listed. Runs in slices give the rows of one run, and the
// sorts agree with std::stable_sort of the rows' texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fitcalc/fit_search.hpp"
#include "fitcalc/tests/maximal_fits.hpp"
#include "fuzz/check.hpp"

namespace {

int32_t Size(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 15)) {
    case 0: return INT32_MIN;
    case 1: return INT32_MAX;
    case 2: return input.ConsumeIntegral<int32_t>();
    case 3: return input.ConsumeIntegralInRange(-20, -1);
    default: return input.ConsumeIntegralInRange(0, 40);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int n = input.ConsumeIntegralInRange(0, 10);
  const int32_t capacity = Size(input);
  const uint64_t slice = input.ConsumeIntegralInRange<uint64_t>(1, 40);
  std::vector<int32_t> sizes(n);
  for (int32_t& s : sizes) s = Size(input);

  kit::fitcalc::FitRows rows(sizes);
  FUZZ_CHECK(kit::fitcalc::FitSearch(sizes, capacity).Run(rows, UINT64_MAX));

  kit::fitcalc::FitRows sliced(sizes);
  kit::fitcalc::FitSearch in_slices(sizes, capacity);
  while (!in_slices.Run(sliced, slice)) {
  }
  FUZZ_CHECK(sliced.size() == rows.size());

  std::set<std::vector<int>> listed;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::vector<int> items = rows.Items(i);
    FUZZ_CHECK(sliced.Items(i) == items);
    FUZZ_CHECK(!items.empty() && std::is_sorted(items.rbegin(), items.rend()) && items.back() >= 1 &&
               items.front() <= n);
    int64_t sum = 0;
    std::string text;
    for (int item : items) {
      sum += sizes[item - 1];
      text += std::to_string(sizes[item - 1]) + " ";
    }
    FUZZ_CHECK(rows.Remainder(i) == capacity - sum);
    FUZZ_CHECK(rows.Remainder(i) >= 0);
    FUZZ_CHECK(rows.SizesText(i) == text);
    FUZZ_CHECK(listed.insert(items).second);
  }

  if (std::all_of(sizes.begin(), sizes.end(), [](int32_t s) { return s >= 0; })) {
    for (const std::vector<int>& items : kit::fitcalc::MaximalFits(sizes, capacity))
      FUZZ_CHECK(listed.count(items) == 1);
  }

  // Each sort starts from the order the one before left, so stability shows as well.
  struct Reference {
    int64_t remainder;
    std::string text;
  };
  std::vector<Reference> reference;
  for (size_t i = 0; i < rows.size(); ++i) reference.push_back({rows.Remainder(i), rows.SizesText(i)});
  for (int sorts = input.ConsumeIntegralInRange(0, 4); sorts > 0; --sorts) {
    const int column = input.ConsumeIntegralInRange(0, 1);
    const bool descending = input.ConsumeBool();
    rows.Sort(column, descending);
    std::stable_sort(reference.begin(), reference.end(), [&](const Reference& a, const Reference& b) {
      const Reference& x = descending ? b : a;
      const Reference& y = descending ? a : b;
      return column == 0 ? x.remainder < y.remainder : x.text < y.text;
    });
    for (size_t i = 0; i < rows.size(); ++i) {
      FUZZ_CHECK(rows.Remainder(i) == reference[i].remainder);
      FUZZ_CHECK(rows.SizesText(i) == reference[i].text);
    }
  }
  return 0;
}
