#include "dupfinder/content/duplicate_pass.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "dupfinder/content/content_stamp.hpp"
#include "dupfinder/rows/partner_groups.hpp"

namespace kit::dup {
namespace {

bool SkippedSize(const KindTraits& traits, int64_t size) {
  return size == -1 || (size == 0 && traits.checksum_skips_zero);
}

// Rows that stand in a run of two or more equal, not skipped, sizes: every row
// a pass checksumming one row after another would read, each once, in list order.
std::vector<size_t> RowsToChecksum(const std::vector<Row>& rows, const KindTraits& traits) {
  std::vector<size_t> need;
  for (size_t begin = 0; begin < rows.size();) {
    size_t end = begin + 1;
    while (end < rows.size() && rows[end].size == rows[begin].size) ++end;
    if (end - begin >= 2 && !SkippedSize(traits, rows[begin].size)) {
      for (size_t i = begin; i < end; ++i) need.push_back(i);
    }
    begin = end;
  }
  return need;
}

struct StageResult {
  std::vector<RowChecksum> sums;
  std::vector<std::exception_ptr> errors;
  size_t stop = 0;  // rows [0, stop) of the stage were computed
  bool cancelled = false;
};

StageResult ComputeChecksums(const RowStore& store, const std::vector<Row>& rows, const std::vector<size_t>& need,
                             const FinderKind& kind, JobProgress& progress, unsigned threads) {
  const size_t n = need.size();
  StageResult result;
  result.sums.resize(n);
  result.errors.resize(n);
  std::atomic<size_t> next{0};
  std::atomic<size_t> first_stop{n};
  std::vector<char> cancelled_at(n, 0);
  auto lower_stop = [&](size_t i) {
    size_t seen = first_stop.load();
    while (i < seen && !first_stop.compare_exchange_weak(seen, i)) {
    }
  };
  auto work = [&] {
    std::string path;  // one buffer per worker, not one string per row
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= n || i > first_stop.load()) return;
      if (progress.Cancelled()) {
        cancelled_at[i] = 1;
        lower_stop(i);
        return;
      }
      try {
        const Row& row = rows[need[i]];
        store.RowPath(row, path);
        progress.SetCurrent(path);
        result.sums[i] = kind.Checksum(path, progress);
      } catch (...) {
        result.errors[i] = std::current_exception();
        lower_stop(i);
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    const unsigned count = std::max(1u, threads);
    try {
      for (unsigned t = 1; t < count && t < n; ++t) helpers.emplace_back(work);
    } catch (...) {
      // No thread to spare (a tight address-space limit): fewer workers share the rows.
    }
    work();
  }
  result.stop = first_stop.load();
  result.cancelled = result.stop < n && !result.errors[result.stop] && cancelled_at[result.stop];
  return result;
}

// Every row with a partner is marked; a group of k counts k*(k-1), as the
// pairwise loop over the list sorted by size and then by CRC counts it.
int64_t MarkDuplicates(std::vector<Row>& rows) {
  const PartnerGroups groups = GroupPartners(rows);
  int64_t count = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!groups.Duplicated(i)) continue;
    rows[i].marked = true;
    count += static_cast<int64_t>(groups.size_of[i]) - 1;
  }
  return count;
}

}  // namespace

PassOutcome DuplicatePass(const RowStore& store, SortState sort, const FinderKind& kind, JobProgress& progress,
                          unsigned threads) {
  const KindTraits& traits = kind.Traits();
  PassOutcome out;
  out.rows = store.rows;
  std::vector<Row>& rows = out.rows;

  sort.SortColumn = kSizeColumn;
  SortRows(store.texts, rows, sort);
  sort.SortAscending = false;
  for (Row& row : rows) row.marked = false;

  const std::vector<size_t> need = RowsToChecksum(rows, traits);
  uint64_t total = 0;
  for (size_t i : need) total += kind.ChecksumBytes(store, rows[i]);
  progress.total = total;
  out.started_ns = WallClockNs();
  StageResult stage = ComputeChecksums(store, rows, need, kind, progress, threads);
  for (size_t i = 0; i < stage.stop; ++i) {
    Row& row = rows[need[i]];
    row.has_crc = true;
    row.crc = stage.sums[i].crc;
    row.digest = stage.sums[i].digest;
  }
  if (traits.checksum_moves_cursor && stage.stop > 0)
    out.cursor = NormalPath(store.RowPath(rows[need[stage.stop - 1]]));
  if (stage.stop < need.size()) {
    if (stage.cancelled) {
      out.cancelled = true;
    } else {
      out.error = stage.errors[stage.stop];
      out.error_path = store.RowPath(rows[need[stage.stop]]);
    }
    out.sort = sort;
    return out;
  }

  sort.SortColumn = kCrcColumn;
  SortRows(store.texts, rows, sort);
  sort.SortAscending = false;
  out.duplicates = MarkDuplicates(rows);
  out.sort = sort;
  return out;
}

}  // namespace kit::dup
