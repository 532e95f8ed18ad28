#pragma once
#include <cstddef>
#include <vector>

#include "dupfinder/rows/row_store.hpp"

namespace kit::dup {

// Two rows are partners when both have a CRC cell and their CRC cells, size
// cells and content digests are equal. Every command that speaks of duplicates
// (marking, "check duplicate", "keep only duplicates", Delete) goes by this.
bool Partners(const Row& a, const Row& b);

// The partner groups of a list: for each row, how many rows (itself included)
// share its group, 0 for rows without a CRC cell, and the group's id.
struct PartnerGroups {
  std::vector<size_t> size_of;  // per row
  std::vector<size_t> id_of;    // per row, valid where size_of > 0
  size_t count = 0;

  // The row has at least one partner.
  bool Duplicated(size_t row) const { return size_of[row] >= 2; }
};
PartnerGroups GroupPartners(const std::vector<Row>& rows);

}  // namespace kit::dup
