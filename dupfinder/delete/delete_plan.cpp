#include "dupfinder/delete/delete_plan.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "dupfinder/rows/partner_groups.hpp"
#include "dupfinder/rows/rows_in_trash.hpp"
#include "dupfinder/scan/entry_identity.hpp"
#include "dupfinder/scan/folder_listing.hpp"
#include "platform/io_error.hpp"

namespace kit::dup {
namespace {

using File = DeletePlan::File;
using PlannedRow = DeletePlan::PlannedRow;
constexpr uint32_t kNotQueued = DeletePlan::kNotQueued;

// What a row's files add up to now, summed as the scan sums them.
int64_t SizeNow(const std::vector<std::string>& paths) {
  uint64_t size = 0;  // unsigned, so that it wraps as the scan's sum does
  for (const std::string& path : paths) size += static_cast<uint64_t>(OpenFileSize(AT_FDCWD, path.c_str()));
  return static_cast<int64_t>(size);
}

class Planner {
 public:
  Planner(const RowStore& store, const FinderKind& kind)
      : store_(store),
        kind_(kind),
        groups_(GroupPartners(store.rows)),
        group_checked_(groups_.count, 0),
        keepers_(groups_.count) {}

  DeletePlan Run(ScanCursor& cursor) {
    for (size_t i = 0; i < store_.rows.size(); ++i) {
      if (store_.rows[i].checked) PlanChecked(i, cursor);
    }
    ResolveContents();
    std::vector<char> keeps_copy(groups_.count, 0);
    for (const PlannedRow& planned : plan_.rows) {
      if (InCheckedGroup(planned.row) && KeepsCopy(planned) && !InTrash(planned.row)) Keeps(planned.row, keeps_copy);
    }
    // Rows that are not checked may still lose their files: they stand for a
    // place a checked row stands for, or their files are linked to files that go.
    ScanCursor elsewhere(cursor.Current());
    for (size_t i = 0; i < store_.rows.size(); ++i) {
      if (!store_.rows[i].checked) PlanUnchecked(i, elsewhere, keeps_copy);
    }
    for (size_t g = 0; g < groups_.count; ++g) {
      if (group_checked_[g] && !keeps_copy[g]) ++plan_.groups_losing_every_copy;
    }
    std::stable_sort(plan_.rows.begin(), plan_.rows.end(),
                     [](const PlannedRow& a, const PlannedRow& b) { return a.row < b.row; });
    std::unordered_map<size_t, size_t> kept_of_group;  // group id → index into kept_groups
    for (size_t g = 0; g < groups_.count; ++g) {
      if (!group_checked_[g] || !keeps_copy[g]) continue;
      kept_of_group.emplace(g, plan_.kept_groups.size());
      plan_.kept_groups.push_back({std::move(keepers_[g]), {}});
    }
    for (const PlannedRow& planned : plan_.rows) {
      if (!planned.checked || !groups_.Duplicated(planned.row)) continue;
      const auto kept = kept_of_group.find(groups_.id_of[planned.row]);
      if (kept != kept_of_group.end()) plan_.kept_groups[kept->second].checked.push_back(planned.row);
    }
    return std::move(plan_);
  }

 private:
  bool InCheckedGroup(size_t row) const { return groups_.Duplicated(row) && group_checked_[groups_.id_of[row]]; }
  void Keeps(size_t row, std::vector<char>& keeps_copy) {
    const size_t g = groups_.id_of[row];
    keeps_copy[g] = 1;
    keepers_[g].push_back(row);
  }
  // A copy in a trash folder is gone already, whatever is checked.
  bool InTrash(size_t row) { return trash_.Holds(store_, store_.rows[row]); }

  // A file whose folder cannot be looked at is known by its path alone.
  EntryId EntryOf(const std::string& path) {
    EntryId id;
    if (!resolver_.Entry(path, id)) id = {0, 0, path};
    return id;
  }

  uint32_t QueuedIndex(const EntryId& id) const {
    const auto at = queued_.find(id);
    return at == queued_.end() ? kNotQueued : at->second;
  }

  void PlanChecked(size_t i, ScanCursor& cursor) {
    const Row& row = store_.rows[i];
    store_.RowPath(row, row_path_);
    std::vector<std::string> paths = kind_.DeletePaths(row_path_, cursor);
    PlannedRow planned{i, true, static_cast<uint32_t>(plan_.files.size()), static_cast<uint32_t>(paths.size())};
    planned.size_changed = SizeNow(paths) != row.size;
    if (planned.size_changed) ++plan_.checked_rows_changed;
    for (std::string& path : paths) {
      File file;
      EntryId contents;
      const bool readable = resolver_.Contents(path, contents);
      const auto [at, added] = queued_.try_emplace(EntryOf(path), static_cast<uint32_t>(plan_.paths.size()));
      if (added) {
        plan_.stamps.push_back(StampEntry(path, &folder_stamps_));
        plan_.paths.push_back(std::move(path));
      }
      file.entry = at->second;
      plan_.files.push_back(file);
      readable_.push_back(readable);
      pending_contents_.push_back(readable ? std::move(contents) : EntryId{});
    }
    EntryId place;
    if (resolver_.Place(row_path_, place)) checked_places_.try_emplace(std::move(place), plan_.rows.size());
    checked_sizes_.insert(row.size);
    if (groups_.Duplicated(i)) group_checked_[groups_.id_of[i]] = 1;
    plan_.rows.push_back(planned);
  }

  // Once every checked row's files are queued: where the contents of each are read.
  void ResolveContents() {
    for (size_t f = 0; f < plan_.files.size(); ++f) {
      if (readable_[f]) plan_.files[f].contents = QueuedIndex(pending_contents_[f]);
    }
    pending_contents_.clear();
  }

  // A copy stays when the row has files and none of them reads its contents
  // from a file that goes.
  bool KeepsCopy(const PlannedRow& planned) const {
    if (planned.file_count == 0) return false;
    for (uint32_t f = planned.first_file; f < planned.first_file + planned.file_count; ++f) {
      if (!readable_[f] || plan_.files[f].contents != kNotQueued) return false;
    }
    return true;
  }

  void PlanUnchecked(size_t i, ScanCursor& elsewhere, std::vector<char>& keeps_copy) {
    const Row& row = store_.rows[i];
    const bool in_group = InCheckedGroup(i);
    // The same place has the same size: other rows cannot share a checked row's files.
    if (!in_group && !checked_sizes_.contains(row.size)) return;
    store_.RowPath(row, row_path_);
    EntryId place;
    const auto twin = resolver_.Place(row_path_, place) ? checked_places_.find(place) : checked_places_.end();
    PlannedRow planned{i, false, static_cast<uint32_t>(plan_.files.size()), 0};
    bool listed = true;
    bool as_scanned = true;
    if (twin != checked_places_.end()) {
      const PlannedRow same = plan_.rows[twin->second];
      for (uint32_t f = same.first_file; f < same.first_file + same.file_count; ++f) {
        const File file = plan_.files[f];
        const bool readable = readable_[f];
        plan_.files.push_back(file);
        readable_.push_back(readable);
      }
    } else if (in_group) {
      std::vector<std::string> paths;
      try {
        paths = kind_.DeletePaths(row_path_, elsewhere);
      } catch (const IoError&) {
        listed = false;  // files it cannot show are no copy to count on
      }
      for (const std::string& path : paths) {
        File file;
        file.entry = QueuedIndex(EntryOf(path));
        EntryId contents;
        const bool readable = resolver_.Contents(path, contents);
        if (readable) file.contents = QueuedIndex(contents);
        plan_.files.push_back(file);
        readable_.push_back(readable);
      }
      // Files gone or resized since the scan: the row holds other contents now.
      as_scanned = SizeNow(paths) == row.size;
    } else {
      return;
    }
    planned.file_count = static_cast<uint32_t>(plan_.files.size()) - planned.first_file;
    if (in_group && listed && as_scanned && KeepsCopy(planned) && !InTrash(i)) Keeps(i, keeps_copy);
    const auto touched = [](const File& file) { return file.entry != kNotQueued || file.contents != kNotQueued; };
    if (std::any_of(plan_.files.begin() + planned.first_file, plan_.files.end(), touched)) {
      plan_.rows.push_back(planned);
    } else {
      plan_.files.resize(planned.first_file);
      readable_.resize(planned.first_file);
    }
  }

  const RowStore& store_;
  const FinderKind& kind_;
  const PartnerGroups groups_;
  std::vector<char> group_checked_;           // per group: one of its rows is checked
  std::vector<std::vector<size_t>> keepers_;  // per group: rows that keep a copy
  DeletePlan plan_;
  EntryResolver resolver_;
  FolderStamper folder_stamps_;  // the folders of the entries stamped, one after another
  RowsInTrash trash_;
  std::string row_path_;
  std::unordered_map<EntryId, uint32_t, EntryIdHash> queued_;        // entry → index into paths
  std::unordered_map<EntryId, size_t, EntryIdHash> checked_places_;  // place → index into plan_.rows
  std::unordered_set<int64_t> checked_sizes_;
  std::vector<char> readable_;             // per file: it has contents to read
  std::vector<EntryId> pending_contents_;  // per file of a checked row, until ResolveContents
};

}  // namespace

DeletePlan PlanDelete(const RowStore& store, const FinderKind& kind, ScanCursor& cursor) {
  return Planner(store, kind).Run(cursor);
}

std::vector<char> DeletedRows(size_t row_count, const DeletePlan& plan, const std::vector<bool>& moved) {
  const auto went = [&](uint32_t path) { return path < moved.size() && moved[path]; };
  std::vector<char> remove(row_count, 0);
  for (const PlannedRow& planned : plan.rows) {
    bool gone = planned.checked || planned.file_count > 0;
    for (uint32_t f = planned.first_file; gone && f < planned.first_file + planned.file_count; ++f) {
      gone = went(plan.files[f].entry) || went(plan.files[f].contents);
    }
    if (gone && planned.row < row_count) remove[planned.row] = 1;
  }
  return remove;
}

}  // namespace kit::dup
