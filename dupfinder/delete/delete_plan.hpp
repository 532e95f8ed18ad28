#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dupfinder/scan/finder_kind.hpp"
#include "platform/trash/trash_can.hpp"

namespace kit::dup {

// What Delete sends to the trash, gathered before anything is moved. Rows that
// reach one place on disk by different paths (a link to a folder, a bind mount,
// the same path given twice) share their files: each file is queued once, and
// every row whose files went leaves the list.
struct DeletePlan {
  // An index into `paths` for a file that is not queued.
  static constexpr uint32_t kNotQueued = UINT32_MAX;
  // One file of a row: its own entry and the entry its contents are read from
  // (the end of a link; the same entry for anything else), each as an index
  // into `paths`.
  struct File {
    uint32_t entry = kNotQueued;
    uint32_t contents = kNotQueued;
  };
  // A row that can leave the list: a checked one, or one whose files are queued
  // under another row's name.
  struct PlannedRow {
    size_t row = 0;
    bool checked = false;
    uint32_t first_file = 0;  // into `files`
    uint32_t file_count = 0;
    bool size_changed = false;  // a checked row whose files no longer add up to its size
  };
  // A partner group that is to keep a copy: the rows that would stay and its
  // checked rows, indices into the list. Whether the copies still hold what the
  // pass read is for CheckKeptCopies to tell.
  struct KeptGroup {
    std::vector<size_t> keepers;
    std::vector<size_t> checked;
  };

  std::vector<std::string> paths;  // each entry once, in list order
  // Per path: what it was when planned. It moves only while it still is.
  std::vector<std::optional<EntryStamp>> stamps;
  std::vector<PlannedRow> rows;  // in list order
  std::vector<File> files;
  std::vector<KeptGroup> kept_groups;
  // Partner groups of which no copy would stay on disk: every row's contents,
  // under whatever name, are among the files that go.
  int64_t groups_losing_every_copy = 0;
  // Checked rows whose files no longer add up to the size they were scanned with:
  // files came, went or changed since, and go untold otherwise.
  int64_t checked_rows_changed = 0;
};

// Collects the files of every checked row. Throws IoError (and plans nothing)
// when a checked row's files cannot be collected.
DeletePlan PlanDelete(const RowStore& store, const FinderKind& kind, ScanCursor& cursor);

// The planned rows whose files all went (`moved[i]` for plan.paths[i]; a link went
// when the file it points to went), one flag per row of a list of `row_count` rows;
// a checked row without files goes as well. Delete takes them out (TakeDeletedRows).
std::vector<char> DeletedRows(size_t row_count, const DeletePlan& plan, const std::vector<bool>& moved);

}  // namespace kit::dup
