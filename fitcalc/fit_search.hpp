#pragma once
#include <cstdint>
#include <vector>

#include "fitcalc/fit_rows.hpp"

namespace kit::fitcalc {

// The search for the combinations of items that fit into a capacity. It starts from the last item,
// fills greedily with lower-numbered items, records a row when the remainder is not negative and
// steps back to the next chosen list in lexicographic order. It runs in slices so that a caller can
// keep a window alive, show progress and stop it.
//
// Sizes, capacity and remainders are signed 32-bit numbers, and the fill compares in 32-bit
// arithmetic. A row is recorded only when its remainder is the true one: a remainder that left the
// 32-bit range (an item of $80000000 = -2^31 taken from a capacity of 0 or more, or any item from a
// capacity of -2^31) would wrap around to a wrong value, often one above the capacity.
class FitSearch {
 public:
  // `sizes` are items 1..n (at most kMaxItems); without items the search is over at once.
  FitSearch(std::vector<int32_t> sizes, int32_t capacity);

  // Runs at most `max_steps` steps (fill, record, step back), appending rows to `rows`; stops early
  // when the search is over or `rows` is full. True when there is nothing more to do.
  bool Run(FitRows& rows, uint64_t max_steps);

  // Whether the search stopped because the rows were full.
  bool stopped_full() const { return stopped_full_; }

 private:
  void Take(int item);
  void Drop();
  void Fill();
  bool StepBack();

  // The remainder as 32-bit arithmetic has it.
  int32_t Wrapped() const { return static_cast<int32_t>(remainder_); }

  std::vector<int64_t> sizes_;  // sizes_[j] is item j's size; sizes_[0] is unused
  int64_t capacity_;
  std::vector<int> chosen_;  // strictly decreasing item numbers
  ItemSet chosen_set_{};
  int64_t remainder_ = 0;  // the true remainder: 100 items of 32 bits cannot leave 64
  bool over_ = false;
  bool stopped_full_ = false;
};

}  // namespace kit::fitcalc
