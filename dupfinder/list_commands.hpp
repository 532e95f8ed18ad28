#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dupfinder/finder_kind.hpp"

namespace kit::dup {

// Two rows are partners when both have a CRC cell and their CRC cells, size
// cells and content digests are equal.
bool Partners(const Row& a, const Row& b);

// The partner groups of a list: for each row, how many rows (itself included)
// share its group, 0 for rows without a CRC cell, and the group's id.
struct PartnerGroups {
  std::vector<size_t> size_of;  // per row
  std::vector<size_t> id_of;    // per row, valid where size_of > 0
  size_t count = 0;
};
PartnerGroups GroupPartners(const std::vector<Row>& rows);

void CheckAll(RowStore& store);
void UncheckAll(RowStore& store);
void InvertChecks(RowStore& store);
void CheckSelected(RowStore& store);
void UncheckSelected(RowStore& store);
// "Check dublicate": every row that has a partner after it is checked, all
// others unchecked.
void CheckDuplicates(RowStore& store);
// "Оставить только дубликаты": keeps rows that have a partner; with
// `drop_zero_crc` also drops every row whose CRC cell is "00000000".
void KeepOnlyDuplicates(RowStore& store, bool drop_zero_crc);

}  // namespace kit::dup
