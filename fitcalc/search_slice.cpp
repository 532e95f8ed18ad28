/*
 * Runs one slice of a search in batches of steps, checking between batches, and sizes a search's
 * row limit from the memory ceiling.
 */
#include "fitcalc/search_slice.hpp"

#include <algorithm>
#include <climits>

#include "fitcalc/memory_ceiling.hpp"

namespace kit::fitcalc {

void SearchSlice::Run(const std::function<bool()>& cancelled, const std::function<void(size_t found)>& progress,
                      const SliceLimits& limits) {
  const auto slice_end = std::chrono::steady_clock::now() + limits.time;
  // A do-while runs one batch even if already cancelled or past the deadline, so every slice moves
  // the search on.
  do {
    over = search->Run(found, kStepsPerCheck);
    progress(found.size());
  } while (!over && !cancelled() && found.size() < limits.rows && std::chrono::steady_clock::now() < slice_end);
}

size_t RowLimit(size_t item_count, uint64_t memory_ceiling) {
  // Division truncates to whole rows; the cap stays within what a list shows.
  return static_cast<size_t>(std::min<uint64_t>(INT_MAX, memory_ceiling / FitRows::PeakBytesPerRow(item_count)));
}

size_t CurrentRowLimit(size_t item_count) { return RowLimit(item_count, SearchMemoryCeiling(CurrentMemoryLimits())); }

}  // namespace kit::fitcalc
