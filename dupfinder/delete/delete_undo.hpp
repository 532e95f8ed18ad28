#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "dupfinder/delete/delete_plan.hpp"
#include "dupfinder/rows/removed_rows.hpp"
#include "platform/trash/trash_restore.hpp"

namespace kit::dup {

// What one Delete did, kept so that it can be undone: every entry it moved to
// the trash, and the rows it removed with the entries each stood for.
struct DeleteRecord {
  struct Entry {
    std::string original;  // where it was
    TrashMove move;        // where it went
  };
  std::vector<Entry> entries;
  RemovedRows rows;
  std::vector<std::vector<size_t>> row_entries;  // per removed row: indices into `entries`

  // Undo is offered only after a Delete that moved something it knows the way back for.
  bool CanUndo() const {
    return std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return !e.move.trashed_file.empty(); });
  }
};

// Delete's end: takes out of `store` the rows whose files went (DeletedRows) and
// records them with every entry that went (`moved[i]`, moved as
// `moves[i]` records, for plan.paths[i]), so that the Delete can be undone.
DeleteRecord TakeDeletedRows(RowStore& store, const DeletePlan& plan, const std::vector<bool>& moved,
                             const std::vector<TrashMove>& moves);

// Puts every entry back where it was, never over anything (RestoreFromTrashCan);
// one result per entry. Works on the disk: run it on a worker thread.
std::vector<RestoreResult> RestoreEntries(const DeleteRecord& record);

// The removed rows that come back: those whose entries all came back. A row whose
// files stayed in the trash, or whose place another file took, stays out.
std::vector<char> RowsToPutBack(const DeleteRecord& record, const std::vector<RestoreResult>& results);

// The message that names each entry that stayed where it is and why; empty when
// every entry came back.
std::string UndoFailureText(const DeleteRecord& record, const std::vector<RestoreResult>& results);

}  // namespace kit::dup
