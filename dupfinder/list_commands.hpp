#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dupfinder/finder_kind.hpp"

namespace kit::dup {

// Two rows are partners when both have a CRC cell and their CRC cells, size
// cells and content digests are equal.
bool Partners(const Row& a, const Row& b);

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

// The files Delete would send to the trash, gathered before anything is moved.
struct DeletePlan {
  std::vector<std::string> paths;            // each file once, in list order
  std::vector<size_t> checked_rows;          // indices of the checked rows
  std::vector<std::vector<uint32_t>> files;  // per checked row: indices into paths
  int64_t groups_losing_every_copy = 0;      // partner groups all of whose rows are checked
  // Partners of checked rows that stand for one of `paths` under another name
  // (reached through links): row index, index into paths. Unchecked, they are
  // no kept copy; either way they leave the list when that path went.
  std::vector<std::pair<size_t, uint32_t>> riders;
};

// Collects the files of every checked row. Throws IoError (and plans nothing)
// when a row's files cannot be collected.
DeletePlan PlanDelete(const RowStore& store, const FinderKind& kind, ScanCursor& cursor);

// Removes the checked rows of `plan` whose files all went (`moved[i]` for
// plan.paths[i]), and the riders on a path that went. Returns how many rows went.
size_t RemoveDeletedRows(RowStore& store, const DeletePlan& plan, const std::vector<bool>& moved);

}  // namespace kit::dup
