#pragma once
#include <cstddef>
#include <vector>

#include "dupfinder/rows/row_store.hpp"

namespace kit::dup {

// Rows taken out of a list with their cells and checks, to be put back later
// (Delete's rows, when the Delete is undone). They keep texts of their own, so
// the list may change or be cleared meanwhile.
struct RemovedRows {
  RowStore rows;
  std::vector<size_t> positions;  // each row's index in the list it left, ascending
};

// Removes the rows `remove` marks (one flag per row) from `store` and returns them.
RemovedRows TakeRows(RowStore& store, const std::vector<char>& remove);

// Puts back the removed rows that `which` marks (one flag per removed row; empty:
// all): each at its old index as far as the list's length allows, so a list that
// did not change meanwhile is as it was before TakeRows.
void PutBackRows(RowStore& store, const RemovedRows& removed, const std::vector<char>& which = {});

}  // namespace kit::dup
