#pragma once
#include <vector>

#include "dupfinder/rows/row_store.hpp"

namespace kit::dup {

// Program-wide sort state: the column the list is sorted by and the direction
// the next sort uses.
struct SortState {
  int SortColumn = 0;
  bool SortAscending = false;
};

// The order of the list: negative when a goes before b under `state`.
int CompareRows(const TextArena& texts, const Row& a, const Row& b, const SortState& state);

// Stable sort of all rows by `state`.
void SortRows(const TextArena& texts, std::vector<Row>& rows, const SortState& state);

// A column click: sort by `column`, then flip the direction.
void ColumnClick(const TextArena& texts, std::vector<Row>& rows, SortState& state, int column);

}  // namespace kit::dup
