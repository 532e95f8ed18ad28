/*
 * Sorts the indices of rows that have a CRC cell by size, CRC and digest, then walks each run of
 * equal keys to give its rows a group id and the run's length. Ids are numbered in key order, and
 * a row with no partner still forms a group of one.
 */
#include "dupfinder/rows/partner_groups.hpp"

#include <algorithm>
#include <tuple>

namespace kit::dup {
namespace {

auto PartnerKey(const Row& row) { return std::tie(row.size, row.crc, row.digest); }

}  // namespace

// A row without a CRC cell is never a partner, not even of a row equal to it.
bool Partners(const Row& a, const Row& b) { return a.has_crc && b.has_crc && PartnerKey(a) == PartnerKey(b); }

PartnerGroups GroupPartners(const std::vector<Row>& rows) {
  std::vector<size_t> order;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].has_crc) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return PartnerKey(rows[a]) < PartnerKey(rows[b]); });
  PartnerGroups groups;
  groups.size_of.assign(rows.size(), 0);
  groups.id_of.assign(rows.size(), 0);
  for (size_t begin = 0; begin < order.size();) {
    size_t end = begin + 1;
    while (end < order.size() && PartnerKey(rows[order[end]]) == PartnerKey(rows[order[begin]])) ++end;
    for (size_t g = begin; g < end; ++g) {
      groups.size_of[order[g]] = end - begin;
      groups.id_of[order[g]] = groups.count;
    }
    ++groups.count;
    begin = end;
  }
  return groups;
}

}  // namespace kit::dup
