/*
 * Check commands over a row store's checked flags and its row list; the duplicate commands group
 * rows with GroupPartners and go by each row's group id, so rows without partners end unchecked or
 * are dropped.
 */
#include "dupfinder/list_commands.hpp"

#include <algorithm>

#include "dupfinder/partner_groups.hpp"

namespace kit::dup {
namespace {

template <typename Keep>
void KeepRows(std::vector<Row>& rows, Keep keep) {
  // Compacts in place and keeps order: out never passes i, so keep(i) still finds row i at its old
  // index, which lets callers index their partner groups by old positions.
  size_t out = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (keep(i)) rows[out++] = rows[i];
  }
  rows.resize(out);
}

}  // namespace

void CheckAll(RowStore& store) {
  for (Row& row : store.rows) row.checked = true;
}

void UncheckAll(RowStore& store) {
  for (Row& row : store.rows) row.checked = false;
}

void InvertChecks(RowStore& store) {
  for (Row& row : store.rows) row.checked = !row.checked;
}

void CheckSelected(RowStore& store, const Selection& selected) {
  for (size_t i : selected) {
    if (i < store.rows.size()) store.rows[i].checked = true;
  }
}

void UncheckSelected(RowStore& store, const Selection& selected) {
  for (size_t i : selected) {
    if (i < store.rows.size()) store.rows[i].checked = false;
  }
}

void CheckDuplicates(RowStore& store) {
  UncheckAll(store);
  const PartnerGroups groups = GroupPartners(store.rows);
  // Walking from the bottom, the first row met of each group is the one that stays.
  std::vector<char> last_seen(groups.count, 0);
  for (size_t i = store.rows.size(); i-- > 0;) {
    if (!groups.Duplicated(i)) continue;
    char& seen = last_seen[groups.id_of[i]];
    // Example: a group at rows 2, 5 and 7: row 7 is met first and stays unchecked, then rows 5 and
    // 2 are checked.
    if (seen) store.rows[i].checked = true;
    seen = 1;
  }
}

void KeepOnlyDuplicates(RowStore& store, bool drop_zero_crc) {
  const PartnerGroups groups = GroupPartners(store.rows);
  const std::vector<Row>& rows = store.rows;
  KeepRows(store.rows, [&](size_t i) {
    if (!groups.Duplicated(i)) return false;
    return !(drop_zero_crc && rows[i].crc == 0);
  });
}

}  // namespace kit::dup
