#include "dupfinder/delete/delete_check.hpp"

#include <sys/stat.h>

#include <exception>
#include <string>

#include "dupfinder/content/content_stamp.hpp"
#include "platform/io_error.hpp"

namespace kit::dup {
namespace {

// Whether the row's file or folder holds what the pass read: the checksum read
// again. Anything that cannot be read holds nothing to count on.
bool StillHolds(const RowStore& store, const FinderKind& kind, size_t row, const Row& as_read, JobProgress& progress) {
  const std::string path = store.RowPath(store.rows[row]);
  progress.SetCurrent(path);
  try {
    const RowChecksum now = kind.Checksum(path, progress);
    return now.crc == as_read.crc && now.digest == as_read.digest;
  } catch (const IoError&) {
    return false;
  }
}

// The first kept row whose copy matches, its stamp taken before the read so that a
// change during the read shows later; kNoCopy when none does.
size_t VerifiedKeeper(const RowStore& store, const FinderKind& kind, const DeletePlan::KeptGroup& group,
                      const Row& as_read, JobProgress& progress, uint64_t& stamp) {
  for (const size_t keeper : group.keepers) {
    if (progress.Cancelled()) break;
    const std::string path = store.RowPath(store.rows[keeper]);
    stamp = ContentStamp(path);
    if (StillHolds(store, kind, keeper, as_read, progress)) return keeper;
  }
  stamp = 0;
  return KeptCopies::kNoCopy;
}

}  // namespace

KeptCopies CheckKeptCopies(const RowStore& store, const FinderKind& kind, DeletePlan& plan, JobProgress& progress) {
  KeptCopies kept;
  kept.verified.assign(plan.kept_groups.size(), KeptCopies::kNoCopy);
  kept.stamps.assign(plan.kept_groups.size(), 0);
  std::vector<char> size_changed(store.rows.size(), 0);
  for (const DeletePlan::PlannedRow& planned : plan.rows) {
    if (planned.size_changed) size_changed[planned.row] = 1;
  }
  // The kept copies are read; a checked row only when it changed, which adds to the total then.
  uint64_t total = 0;
  for (const DeletePlan::KeptGroup& group : plan.kept_groups) {
    total += kind.ChecksumBytes(store, store.rows[group.checked.front()]);
  }
  progress.total = total;
  for (size_t g = 0; g < plan.kept_groups.size(); ++g) {
    if (progress.Cancelled()) {
      kept.cancelled = true;
      return kept;
    }
    const DeletePlan::KeptGroup& group = plan.kept_groups[g];
    const Row& as_read = store.rows[group.checked.front()];
    // A checked row that changed holds bytes no other copy may have: told as changed.
    for (const size_t row : group.checked) {
      if (size_changed[row] || UnchangedSince(store.RowPath(store.rows[row]), store.checksums_taken_ns)) continue;
      progress.total += kind.ChecksumBytes(store, store.rows[row]);
      if (!StillHolds(store, kind, row, as_read, progress)) ++plan.checked_rows_changed;
    }
    kept.verified[g] = VerifiedKeeper(store, kind, group, as_read, progress, kept.stamps[g]);
    if (kept.verified[g] == KeptCopies::kNoCopy) ++plan.groups_losing_every_copy;
  }
  kept.cancelled = progress.Cancelled();
  return kept;
}

std::vector<HoldBack> FilesToHoldBack(const RowStore& store, const FinderKind& kind, const DeletePlan& plan,
                                      const KeptCopies& kept) {
  std::vector<HoldBack> held(plan.paths.size(), HoldBack::kNone);
  for (size_t i = 0; i < plan.stamps.size(); ++i) {
    if (plan.stamps[i] && plan.stamps[i]->type == S_IFDIR) held[i] = HoldBack::kFolderInItsPlace;
  }
  std::vector<char> group_lost(store.rows.size(), 0);  // per checked row: its group keeps no copy now
  JobProgress progress;
  for (size_t g = 0; g < plan.kept_groups.size(); ++g) {
    const size_t keeper = kept.verified[g];
    if (keeper == KeptCopies::kNoCopy) continue;  // told as losing every copy: the user chose
    const uint64_t stamp = ContentStamp(store.RowPath(store.rows[keeper]));
    if (stamp != 0 && stamp == kept.stamps[g]) continue;
    const DeletePlan::KeptGroup& group = plan.kept_groups[g];
    uint64_t unused;
    if (VerifiedKeeper(store, kind, group, store.rows[group.checked.front()], progress, unused) != KeptCopies::kNoCopy)
      continue;
    for (const size_t row : group.checked) group_lost[row] = 1;
  }
  for (const DeletePlan::PlannedRow& planned : plan.rows) {
    if (!planned.checked || !group_lost[planned.row]) continue;
    for (uint32_t f = planned.first_file; f < planned.first_file + planned.file_count; ++f) {
      if (plan.files[f].entry != DeletePlan::kNotQueued && held[plan.files[f].entry] == HoldBack::kNone)
        held[plan.files[f].entry] = HoldBack::kKeptCopyChanged;
    }
  }
  return held;
}

}  // namespace kit::dup
