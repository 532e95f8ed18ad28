/*
 * TakeRows moves flagged rows out of a list into a RemovedRows with its own text arena and records
 * their old indices. PutBackRows merges some or all of them back by those indices, which it
 * expects in ascending order, as TakeRows writes them.
 */
#include "dupfinder/rows/removed_rows.hpp"

namespace kit::dup {
namespace {

// A TextRef only means something in its own arena, so the texts are copied into the target's.
Row CopyRow(const RowStore& from, const Row& row, RowStore& to) {
  Row copy = row;
  copy.name = to.texts.Add(from.Name(row));
  copy.folder = to.texts.Add(from.Folder(row));
  return copy;
}

}  // namespace

RemovedRows TakeRows(RowStore& store, const std::vector<char>& remove) {
  RemovedRows removed;
  size_t out = 0;
  for (size_t i = 0; i < store.rows.size(); ++i) {
    // A flag vector shorter than the list leaves the rows past its end in place.
    if (i < remove.size() && remove[i]) {
      removed.rows.rows.push_back(CopyRow(store, store.rows[i], removed.rows));
      removed.positions.push_back(i);
    } else {
      store.rows[out++] = store.rows[i];
    }
  }
  store.rows.resize(out);
  return removed;
}

void PutBackRows(RowStore& store, const RemovedRows& removed, const std::vector<char>& which) {
  std::vector<Row> merged;
  merged.reserve(store.rows.size() + removed.rows.size());
  size_t next = 0;     // the next row of the list to place
  size_t skipped = 0;  // removed rows before this one that stay out
  for (size_t k = 0; k < removed.rows.size(); ++k) {
    // A skipped row lowers every later target index by one, since it is missing from the list.
    // Example: positions 1 and 3 with only the second put back give at = 3 - 1 = 2.
    if (!which.empty() && (k >= which.size() || !which[k])) {
      ++skipped;
      continue;
    }
    const size_t at = removed.positions[k] - skipped;
    while (next < store.rows.size() && merged.size() < at) merged.push_back(store.rows[next++]);
    merged.push_back(CopyRow(removed.rows, removed.rows.rows[k], store));
  }
  while (next < store.rows.size()) merged.push_back(store.rows[next++]);
  store.rows = std::move(merged);
}

}  // namespace kit::dup
