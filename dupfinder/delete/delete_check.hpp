#pragma once
#include <cstdint>
#include <vector>

#include "dupfinder/delete/delete_plan.hpp"
#include "dupfinder/scan/finder_kind.hpp"
#include "platform/job_progress.hpp"

namespace kit::dup {

// What the check of the kept copies found, per entry of plan.kept_groups: the row
// whose copy was read and matched (kNoCopy when none did) and its stamp then.
struct KeptCopies {
  static constexpr size_t kNoCopy = SIZE_MAX;
  std::vector<size_t> verified;
  std::vector<uint64_t> stamps;
  bool cancelled = false;
};

// Reads again what a Delete is about to rely on: in every group that is to keep a
// copy, the checked rows and a kept copy must still hold what the pass read (its
// checksums, computed anew). A group without a kept copy that matches counts as
// losing every copy, a checked row that no longer matches as changed; `plan`'s
// counts take both in. Sizes are looked at first: a copy of another size is not
// read, nor a checked row whose change times lie before the pass
// (store.checksums_taken_ns). Reads no more than the pass did; stops early on Cancel.
KeptCopies CheckKeptCopies(const RowStore& store, const FinderKind& kind, DeletePlan& plan, JobProgress& progress);

// Why a planned file is to stay after all.
enum class HoldBack : uint8_t {
  kNone,              // it moves
  kKeptCopyChanged,   // its group's kept copy no longer holds the bytes
  kFolderInItsPlace,  // a folder stood at its path when planned: Delete moves files only
};

// Once the question was answered: the groups whose verified copy changed since
// (by its stamp) are checked again; the checked rows' files of each group that
// no longer keeps a copy are to stay. Per index into plan.paths.
std::vector<HoldBack> FilesToHoldBack(const RowStore& store, const FinderKind& kind, const DeletePlan& plan,
                                      const KeptCopies& kept);

}  // namespace kit::dup
