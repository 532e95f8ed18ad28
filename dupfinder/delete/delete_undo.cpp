/*
 * Records what a Delete did so that it can be undone, and replays that record. TakeDeletedRows
 * takes the plan and each path's trash result. It keeps the paths that really went as entries,
 * takes the removed rows out of the store, and stores with each removed row the indices of the
 * entries it stood for. RestoreEntries moves every entry back and returns one result per entry, in
 * entry order. RowsToPutBack and UndoFailureText read those results by entry index, so they must
 * get the vector RestoreEntries returned for the same record.
 */
#include "dupfinder/delete/delete_undo.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/io_error.hpp"

namespace kit::dup {
namespace {

// Text shown for one entry that did not come back; kRestored yields an empty string.
std::string Reason(const RestoreResult& result) {
  switch (result.status) {
    case RestoreStatus::kRestored: return {};
    case RestoreStatus::kNotInTrash: return "его больше нет в корзине";
    case RestoreStatus::kPlaceTaken: return "его место уже занято";
    case RestoreStatus::kFolderGone: return "папки, где он был, больше нет";
    case RestoreStatus::kFailed: break;
  }
  // kFailed, and any status not handled above, is described by the errno kept in result.error.
  return IoErrorFromErrno(result.error).what();
}

}  // namespace

DeleteRecord TakeDeletedRows(RowStore& store, const DeletePlan& plan, const std::vector<bool>& moved,
                             const std::vector<TrashMove>& moves) {
  DeleteRecord record;
  // Maps a plan path index to its entry index, with SIZE_MAX for a path that did not go: moved
  // {true, false, true} with no move errors gives {0, SIZE_MAX, 1}.
  std::vector<size_t> entry_of(plan.paths.size(), SIZE_MAX);  // per path: its index in the record
  // Bounded by the shortest of the three vectors, so an empty `moves` records no entry at all
  // while rows can still be removed.
  for (size_t i = 0; i < plan.paths.size() && i < moved.size() && i < moves.size(); ++i) {
    // A path becomes an entry only when it was moved and its move reported no error.
    if (!moved[i] || moves[i].error != 0) continue;
    entry_of[i] = record.entries.size();
    record.entries.push_back({plan.paths[i], moves[i]});
  }
  const std::vector<char> remove = DeletedRows(store.rows.size(), plan, moved);
  std::vector<std::vector<size_t>> entries_of_row(store.rows.size());
  for (const DeletePlan::PlannedRow& planned : plan.rows) {
    // Only rows that leave get an entry list; a row index outside `remove` is skipped.
    if (planned.row >= remove.size() || !remove[planned.row]) continue;
    std::vector<size_t>& entries = entries_of_row[planned.row];
    // A planned row owns files [first_file, first_file + file_count). Each file names two path
    // indices, entry and contents, which can be equal or shared with other rows.
    for (uint32_t f = planned.first_file; f < planned.first_file + planned.file_count; ++f) {
      for (const uint32_t path : {plan.files[f].entry, plan.files[f].contents}) {
        if (path >= entry_of.size() || entry_of[path] == SIZE_MAX) continue;
        // An entry is listed once per row: a row with files {0,0} and {1,1} gets {0, 1}, not {0,
        // 0, 1, 1}.
        if (std::find(entries.begin(), entries.end(), entry_of[path]) == entries.end())
          entries.push_back(entry_of[path]);
      }
    }
  }
  // RowsToPutBack indexes row_entries by position in record.rows, so this ascending store order
  // must match the order TakeRows keeps.
  for (size_t row = 0; row < remove.size(); ++row) {
    if (remove[row]) record.row_entries.push_back(std::move(entries_of_row[row]));
  }
  // Runs last because TakeRows changes store.rows, and the lists above were indexed by the store's
  // positions from before the removal.
  record.rows = TakeRows(store, remove);
  return record;
}

std::vector<RestoreResult> RestoreEntries(const DeleteRecord& record) {
  std::vector<RestoreResult> results;
  results.reserve(record.entries.size());
  for (const DeleteRecord::Entry& entry : record.entries)
    results.push_back(RestoreFromTrashCan(entry.move, entry.original));
  return results;
}

std::vector<char> RowsToPutBack(const DeleteRecord& record, const std::vector<RestoreResult>& results) {
  std::vector<char> back(record.rows.rows.size(), 0);
  for (size_t row = 0; row < back.size(); ++row) {
    bool all = true;
    if (row < record.row_entries.size()) {
      for (const size_t entry : record.row_entries[row])
        all = all && entry < results.size() && results[entry].status == RestoreStatus::kRestored;
    }
    back[row] = all;
  }
  return back;
}

std::string UndoFailureText(const DeleteRecord& record, const std::vector<RestoreResult>& results) {
  std::string lines;
  size_t count = 0;
  for (size_t i = 0; i < record.entries.size() && i < results.size(); ++i) {
    if (results[i].status == RestoreStatus::kRestored) continue;
    ++count;
    lines += "\n" + record.entries[i].original + ": " + Reason(results[i]);
  }
  if (count == 0) return {};
  return "Не удалось вернуть на место файлов: " + std::to_string(count) + "\n" + lines;
}

}  // namespace kit::dup
