#pragma once

namespace kit::fitcalc {

struct SortRequest {
  int column;
  bool descending;
};

// The list's sort: one direction flag for both columns, flipped by every header click (unlike the
// finders' SortState, a direction per click, not a state the rows are in).
struct SortToggle {
  int SortColumn = 0;
  bool SortDescending = false;

  // A click on header `column`: gives the sort to make (by that column in the current direction)
  // and flips the direction for the next click, also when there is nothing to sort.
  SortRequest Click(int column) {
    SortColumn = column;
    const SortRequest request{SortColumn, SortDescending};
    SortDescending = !SortDescending;
    return request;
  }
};

}  // namespace kit::fitcalc
