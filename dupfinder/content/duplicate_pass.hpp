#pragma once
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "dupfinder/rows/sort_rules.hpp"
#include "dupfinder/scan/finder_kind.hpp"

namespace kit::dup {

// What a duplicate pass leaves: the rows in their new order with their new
// cells, the sort state they were left in, the duplicate count, and how it
// ended. On failure or Cancel the rows hold what checksumming the rows one by
// one in list order would have written up to the failing row (marks cleared,
// sorted by size) and the status texts must stay as they were.
struct PassOutcome {
  std::vector<Row> rows;
  SortState sort;  // the list's sort state after the pass, whatever the end
  int64_t duplicates = 0;
  std::exception_ptr error;  // the first failing row's error, in list order
  std::string error_path;    // and that row's path
  bool cancelled = false;
  std::optional<std::string> cursor;  // where the checksums left the cursor
  int64_t started_ns = 0;             // the wall clock before the first checksum (RowStore::checksums_taken_ns)
  bool ok() const { return !error && !cancelled; }
};

// The checksum stage and mark stage over a copy of `store.rows`, starting from
// the sort state `sort`. Reads `store.texts` only, so the window can keep
// showing `store` meanwhile.
// Checksums run on `threads` workers; the outcome does not depend on it.
PassOutcome DuplicatePass(const RowStore& store, SortState sort, const FinderKind& kind, JobProgress& progress,
                          unsigned threads);

}  // namespace kit::dup
