#include "dupfinder/list_commands.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <unordered_map>

namespace kit::dup {
namespace {

auto PartnerKey(const Row& row) { return std::tie(row.size, row.crc, row.digest); }

// For each row, the number of rows (itself included) it is a partner group with;
// 0 for rows without a CRC cell. Also gives each row its group's id.
struct Groups {
  std::vector<size_t> size_of;  // per row
  std::vector<size_t> id_of;    // per row, valid where size_of > 0
  size_t count = 0;
};

Groups PartnerGroups(const std::vector<Row>& rows) {
  std::vector<size_t> order;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].has_crc) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return PartnerKey(rows[a]) < PartnerKey(rows[b]); });
  Groups groups;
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

template <typename Keep>
void KeepRows(std::vector<Row>& rows, Keep keep) {
  size_t out = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (keep(i)) rows[out++] = rows[i];
  }
  rows.resize(out);
}

}  // namespace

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
  const Groups groups = PartnerGroups(store.rows);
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
  const Groups groups = PartnerGroups(store.rows);
  const std::vector<Row>& rows = store.rows;
  KeepRows(store.rows, [&](size_t i) {
    if (groups.size_of[i] < 2) return false;
    return !(drop_zero_crc && rows[i].crc == 0);
  });
}

DeletePlan PlanDelete(const RowStore& store, const FinderKind& kind, ScanCursor& cursor) {
  DeletePlan plan;
  std::unordered_map<std::string, uint32_t> index_of;
  for (size_t i = 0; i < store.rows.size(); ++i) {
    const Row& row = store.rows[i];
    if (!row.checked) continue;
    plan.checked_rows.push_back(i);
    std::vector<uint32_t>& files = plan.files.emplace_back();
    for (std::string& path : kind.DeletePaths(store.RowPath(row), cursor)) {
      const auto [at, added] = index_of.try_emplace(path, static_cast<uint32_t>(plan.paths.size()));
      if (added) plan.paths.push_back(std::move(path));
      files.push_back(at->second);
    }
  }
  const Groups groups = PartnerGroups(store.rows);
  std::vector<size_t> checked_in_group(groups.count, 0);
  for (size_t i : plan.checked_rows) {
    if (groups.size_of[i] >= 2) ++checked_in_group[groups.id_of[i]];
  }
  // A partner whose path resolves to another file that goes is that file by
  // another name (a link to it or to its folder): unchecked, it is no copy that
  // stays; checked, it leaves the list with that file even when its own name
  // (a link left pointing nowhere) could not go.
  std::vector<size_t> plan_index_of(store.rows.size(), SIZE_MAX);
  for (size_t k = 0; k < plan.checked_rows.size(); ++k) plan_index_of[plan.checked_rows[k]] = k;
  for (size_t i = 0; i < store.rows.size(); ++i) {
    if (groups.size_of[i] < 2 || checked_in_group[groups.id_of[i]] == 0) continue;
    char* resolved = ::realpath(store.RowPath(store.rows[i]).c_str(), nullptr);
    if (resolved == nullptr) continue;
    const auto at = index_of.find(resolved);
    std::free(resolved);
    if (at == index_of.end()) continue;
    if (plan_index_of[i] == SIZE_MAX) {
      plan.riders.emplace_back(i, at->second);
      ++checked_in_group[groups.id_of[i]];
    } else if (const auto& own = plan.files[plan_index_of[i]];
               std::find(own.begin(), own.end(), at->second) == own.end()) {
      plan.riders.emplace_back(i, at->second);
    }
  }
  for (size_t i = 0; i < store.rows.size(); ++i) {
    // Count each group once, at its first row.
    const size_t id = groups.id_of[i];
    if (groups.size_of[i] >= 2 && checked_in_group[id] == groups.size_of[i]) {
      ++plan.groups_losing_every_copy;
      checked_in_group[id] = 0;
    }
  }
  return plan;
}

size_t RemoveDeletedRows(RowStore& store, const DeletePlan& plan, const std::vector<bool>& moved) {
  std::vector<char> remove(store.rows.size(), 0);
  size_t removed = 0;
  for (size_t k = 0; k < plan.checked_rows.size(); ++k) {
    const auto& files = plan.files[k];
    if (std::all_of(files.begin(), files.end(), [&](uint32_t f) { return f < moved.size() && moved[f]; })) {
      remove[plan.checked_rows[k]] = 1;
      ++removed;
    }
  }
  for (const auto& [row, path] : plan.riders) {
    if (path < moved.size() && moved[path] && !remove[row]) {
      remove[row] = 1;
      ++removed;
    }
  }
  KeepRows(store.rows, [&](size_t i) { return !remove[i]; });
  return removed;
}

}  // namespace kit::dup
