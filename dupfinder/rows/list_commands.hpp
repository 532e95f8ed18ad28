#pragma once
#include <vector>

#include "dupfinder/rows/row_store.hpp"

namespace kit::dup {

// Indices of the rows a view has selected, ascending.
using Selection = std::vector<size_t>;

void CheckAll(RowStore& store);
void UncheckAll(RowStore& store);
void InvertChecks(RowStore& store);
void CheckSelected(RowStore& store, const Selection& selected);
void UncheckSelected(RowStore& store, const Selection& selected);
// "Check dublicate": every row that has a partner after it is checked, all
// others unchecked; a copy in a trash folder is never the one left unchecked
// while its group has a copy outside.
void CheckDuplicates(RowStore& store);
// "Оставить только дубликаты": keeps rows that have a partner; with
// `drop_zero_crc` also drops every row whose CRC cell is "00000000".
void KeepOnlyDuplicates(RowStore& store, bool drop_zero_crc);

}  // namespace kit::dup
