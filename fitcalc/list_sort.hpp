#pragma once
#include <cstddef>
#include <optional>

#include "fitcalc/sort_state.hpp"

namespace kit::fitcalc {

// The sort indicator of the list's header as shown.
struct SortIndicator {
  bool shown = false;
  int column = 0;
  bool descending = false;
  bool operator==(const SortIndicator&) const = default;
};

// The list's sorting by header clicks: the direction each click flips, which sorts run on a worker
// thread, and the roll-back of a sort that did not finish, after which the header and the next
// click are as if the click had not been made.
class ListSort {
 public:
  // Sorts of fewer rows take a few milliseconds and run at once.
  static constexpr size_t kBackgroundRows = 100'000;

  // A click on header `column`, with the indicator as it is shown now: the sort to make.
  SortRequest Click(int column, const SortIndicator& shown);
  static bool InBackground(size_t rows) { return rows >= kBackgroundRows; }
  // The sort of the last click ended; when it did not finish, the direction goes back and the
  // indicator to show again is returned.
  std::optional<SortIndicator> Ended(bool finished);

  const SortState& state() const { return state_; }

 private:
  SortState state_;
  SortState before_;
  SortIndicator shown_before_;
};

}  // namespace kit::fitcalc
