#pragma once
#include "fit_rows.hpp"

namespace fitcalc {

// The list's sort state: one direction flag for both columns, flipped by every header click.
struct SortState {
  int SortColumn = 0;
  bool SortDescending = false;

  // A click on header `column`: sorts `rows` by it in the current direction, then flips the
  // direction, also when there is nothing to sort.
  void ColumnClick(FitRows& rows, int column) {
    SortColumn = column;
    rows.Sort(SortColumn, SortDescending);
    SortDescending = !SortDescending;
  }
};

}  // namespace fitcalc
