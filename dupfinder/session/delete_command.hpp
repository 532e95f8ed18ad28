#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dupfinder/delete/delete_undo.hpp"
#include "dupfinder/session/finder_session.hpp"
#include "platform/trash/trash_can.hpp"

namespace kit::dup {

// What Delete hands to the trash once the user has agreed.
struct TrashAsk {
  const std::vector<std::string>& paths;
  const std::vector<std::optional<EntryStamp>>& stamps;  // per path: what it must still be when it moves
  std::string note;                                      // extra lines of the question, possibly empty
  // Runs once the user said yes, before anything moves: per path, empty to move
  // it, else why it stays where it is after all.
  std::function<std::vector<std::string>()> hold_back;
};

// What Delete's move to the trash did.
struct TrashResult {
  bool confirmed = false;        // the user agreed to the move
  std::vector<bool> moved;       // per path handed over
  std::vector<TrashMove> moves;  // per path: where a moved one went (empty: Delete cannot be undone)
};

// Delete's move, the window's: asks whether the paths may go to the trash, moves
// them, reports what did not go, then `done` on the session's thread.
using TrashMover = std::function<void(const TrashAsk& ask, std::function<void(TrashResult)> done)>;

// "Delete" and "Отменить удаление" as commands of a session, with the last Delete
// that moved something, which Clear and new batches keep (its files are still in
// the trash). Lives as long as the session's jobs may run.
class DeleteCommands {
 public:
  DeleteCommands(FinderSession& session, TrashMover move) : session_(session), move_(std::move(move)) {}
  DeleteCommands(const DeleteCommands&) = delete;
  DeleteCommands& operator=(const DeleteCommands&) = delete;

  // Collects the files of the checked rows and reads the kept copies again on a
  // worker thread, hands the files to the trash once the user agreed, takes out
  // the rows whose files went and compares the list again. A failure to collect
  // moves nothing and skips the pass; a Cancel before the question moves nothing.
  void Delete();
  // Puts back what the last Delete that moved something moved to the trash, and
  // its rows, then compares the list again. Entries that cannot come back stay in
  // the trash, and a notice names them; either way the Delete is undone only once.
  void UndoDelete();
  // Whether there is a Delete to undo.
  bool CanUndo() const { return undo_.CanUndo(); }

 private:
  FinderSession& session_;
  TrashMover move_;
  DeleteRecord undo_;
};

}  // namespace kit::dup
