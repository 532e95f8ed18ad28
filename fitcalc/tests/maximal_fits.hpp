#pragma once
#include <cstdint>
#include <vector>

namespace kit::fitcalc {

// Every set of items (1-based numbers, highest first, as the rows list them) that fits into
// `capacity` and leaves no further item room: the slow reference for the fit search, for
// up to about 20 items.
inline std::vector<std::vector<int>> MaximalFits(const std::vector<int32_t>& sizes, int64_t capacity) {
  const int n = static_cast<int>(sizes.size());
  std::vector<std::vector<int>> fits;
  for (unsigned mask = 1; mask < (1u << n); ++mask) {
    int64_t sum = 0;
    std::vector<int> items;
    for (int j = n; j >= 1; --j) {
      if (mask >> (j - 1) & 1) {
        sum += sizes[j - 1];
        items.push_back(j);
      }
    }
    bool maximal = sum <= capacity;
    for (int j = 1; j <= n && maximal; ++j) {
      if (!(mask >> (j - 1) & 1) && sum + sizes[j - 1] <= capacity) maximal = false;
    }
    if (maximal) fits.push_back(std::move(items));
  }
  return fits;
}

}  // namespace kit::fitcalc
