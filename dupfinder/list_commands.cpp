#include "dupfinder/list_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace kit::dup {
namespace {

auto PartnerKey(const Row& row) { return std::tie(row.size, row.crc, row.digest); }

template <typename Keep>
void KeepRows(std::vector<Row>& rows, Keep keep) {
  size_t out = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (keep(i)) rows[out++] = rows[i];
  }
  rows.resize(out);
}

}  // namespace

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

bool Partners(const Row& a, const Row& b) { return a.has_crc && b.has_crc && PartnerKey(a) == PartnerKey(b); }

void CheckAll(RowStore& store) {
  for (Row& row : store.rows) row.checked = true;
}

void UncheckAll(RowStore& store) {
  for (Row& row : store.rows) row.checked = false;
}

void InvertChecks(RowStore& store) {
  for (Row& row : store.rows) row.checked = !row.checked;
}

void CheckSelected(RowStore& store) {
  for (Row& row : store.rows) {
    if (row.selected) row.checked = true;
  }
}

void UncheckSelected(RowStore& store) {
  for (Row& row : store.rows) {
    if (row.selected) row.checked = false;
  }
}

void CheckDuplicates(RowStore& store) {
  UncheckAll(store);
  const PartnerGroups groups = GroupPartners(store.rows);
  // Walking from the bottom, the first row met of each group is the one that stays.
  std::vector<char> last_seen(groups.count, 0);
  for (size_t i = store.rows.size(); i-- > 0;) {
    if (groups.size_of[i] < 2) continue;
    char& seen = last_seen[groups.id_of[i]];
    if (seen) store.rows[i].checked = true;
    seen = 1;
  }
}

void KeepOnlyDuplicates(RowStore& store, bool drop_zero_crc) {
  const PartnerGroups groups = GroupPartners(store.rows);
  const std::vector<Row>& rows = store.rows;
  KeepRows(store.rows, [&](size_t i) {
    if (groups.size_of[i] < 2) return false;
    return !(drop_zero_crc && rows[i].crc == 0);
  });
}

}  // namespace kit::dup
