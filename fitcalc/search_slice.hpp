#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "fitcalc/fit_rows.hpp"
#include "fitcalc/fit_search.hpp"

namespace kit::fitcalc {

// Steps a search takes between two looks at the clock, the cancel flag and the progress.
inline constexpr uint64_t kStepsPerCheck = 4096;

// A slice ends after this long or once it holds this many rows, whichever comes first, and its rows
// join the list.
struct SliceLimits {
  std::chrono::steady_clock::duration time = std::chrono::milliseconds(50);
  size_t rows = size_t{1} << 18;
};

// One slice of a search, run on a worker thread. Its rows wait in a store of their own until the
// slice has ended, so that nothing writes the rows the list reads.
struct SearchSlice {
  std::shared_ptr<FitSearch> search;
  FitRows found;
  bool over = false;  // the search has nothing more to do

  // Runs the search, at least `kStepsPerCheck` steps, until it is over, `cancelled` says so, or
  // `limits` end the slice; `progress` hears how many rows the slice holds after every check.
  void Run(const std::function<bool()>& cancelled, const std::function<void(size_t found)>& progress,
           const SliceLimits& limits = {});
};

// Rows a search over `item_count` items may find within `memory_ceiling` bytes, and at most
// INT_MAX, the most a list shows.
size_t RowLimit(size_t item_count, uint64_t memory_ceiling);
// The same within the ceiling of this process now: the room the machine, the address-space limit
// and the cgroup limits leave, so that a search left running stops with its rows instead of failing.
size_t CurrentRowLimit(size_t item_count);

}  // namespace kit::fitcalc
