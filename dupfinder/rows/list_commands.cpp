/*
 * Check-box commands over a RowStore's rows, plus a filter that keeps only rows with partners.
 * Both duplicate commands rebuild partner groups with GroupPartners from the rows as they stand at
 * each call. CheckDuplicates also asks RowsInTrash which copies already sit in a trash folder, and
 * uses that to choose the copy of each group that stays unchecked.
 */
#include "dupfinder/rows/list_commands.hpp"

#include <algorithm>
#include <cstdint>

#include "dupfinder/rows/partner_groups.hpp"
#include "dupfinder/rows/rows_in_trash.hpp"

namespace kit::dup {
namespace {

template <typename Keep>
void KeepRows(std::vector<Row>& rows, Keep keep) {
  // Stable in-place compaction: writes land only at out <= i, so keep(i) still sees row i at its
  // original index, and kept rows keep their order.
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
  // Indices past the end of the list are skipped rather than failing.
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
  // Rows without a partner are not touched again below, so they end unchecked.
  UncheckAll(store);
  const PartnerGroups groups = GroupPartners(store.rows);
  // The copy that stays is the last of its group in list order that is not in a
  // trash folder; the last of all when every copy is.
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> last(groups.count, kNone), last_outside(groups.count, kNone);
  RowsInTrash trash;
  // Backward scan: the first hit per group is its last row, and Holds is asked only until a
  // group's outside copy is found. Example: group rows 2, 5, 7 with 7 in trash give last 7 and
  // last_outside 5, so 2 and 7 end checked.
  for (size_t i = store.rows.size(); i-- > 0;) {
    if (!groups.Duplicated(i)) continue;
    const size_t g = groups.id_of[i];
    if (last[g] == kNone) last[g] = i;
    if (last_outside[g] == kNone && !trash.Holds(store, store.rows[i])) last_outside[g] = i;
  }
  for (size_t i = 0; i < store.rows.size(); ++i) {
    if (!groups.Duplicated(i)) continue;
    const size_t g = groups.id_of[i];
    store.rows[i].checked = i != (last_outside[g] != kNone ? last_outside[g] : last[g]);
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
