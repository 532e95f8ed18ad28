/*
 * Turns an undo record into disk work and its outcome. RestoreEntries puts each recorded entry
 * back and returns one result per entry, in entry order. RowsToPutBack and UndoFailureText read
 * those results by the same index: the first picks the removed rows whose entries all came back,
 * and the second builds the message for the entries that did not.
 */
#include "dupfinder/delete_undo.hpp"

#include "platform/io_error.hpp"

namespace kit::dup {
namespace {

// An empty text for kRestored; for kFailed and any unlisted status, the errno in result.error.
std::string Reason(const RestoreResult& result) {
  switch (result.status) {
    case RestoreStatus::kRestored: return {};
    case RestoreStatus::kNotInTrash: return "его больше нет в корзине";
    case RestoreStatus::kPlaceTaken: return "его место уже занято";
    case RestoreStatus::kFolderGone: return "папки, где он был, больше нет";
    case RestoreStatus::kFailed: break;
  }
  return IoErrorFromErrno(result.error).what();
}

}  // namespace

std::vector<RestoreResult> RestoreEntries(const DeleteRecord& record) {
  std::vector<RestoreResult> results;
  results.reserve(record.entries.size());
  for (const DeleteRecord::Entry& entry : record.entries)
    results.push_back(RestoreFromTrashCan(entry.move, entry.original));
  return results;
}

std::vector<char> RowsToPutBack(const DeleteRecord& record, const std::vector<RestoreResult>& results) {
  // One flag per removed row, in record.rows order.
  std::vector<char> back(record.rows.rows.size(), 0);
  for (size_t row = 0; row < back.size(); ++row) {
    // Starts true, so a row with no entries, or with no entry list at all, always comes back.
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
    // The count and the lines cover only entries that did not come back.
    if (results[i].status == RestoreStatus::kRestored) continue;
    ++count;
    lines += "\n" + record.entries[i].original + ": " + Reason(results[i]);
  }
  if (count == 0) return {};
  // Each line begins with "\n", so a blank line follows the header and its count.
  return "Не удалось вернуть на место файлов: " + std::to_string(count) + "\n" + lines;
}

}  // namespace kit::dup
