#pragma once
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dupfinder/delete/delete_undo.hpp"
#include "dupfinder/rows/keep_rules.hpp"
#include "dupfinder/rows/list_commands.hpp"
#include "dupfinder/rows/list_csv.hpp"
#include "dupfinder/rows/row_store.hpp"
#include "dupfinder/rows/sort_rules.hpp"
#include "dupfinder/scan/finder_kind.hpp"
#include "platform/trash/trash_can.hpp"

namespace kit::dup {

// How a change alters the rows, so a view knows what to redraw.
enum class RowsChange {
  kReset,   // order or number of rows
  kAppend,  // rows added at the end
  kChecks,  // checked flags only
};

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

// What a session needs of the window that shows it. Every member is called on
// the session's thread.
struct SessionView {
  // Runs `work` on a worker thread, then `done` on the session's thread with
  // what `work` threw (null when nothing); `phase` names the work for a progress
  // display. A failure to start the work also ends in `done`.
  std::function<void(const std::string& phase, std::function<void()> work,
                     std::function<void(std::exception_ptr)> done)>
      run_work;
  // The rows change only inside `apply`; `added` counts the rows a kAppend adds.
  std::function<void(RowsChange change, size_t added, const std::function<void()>& apply)> change_rows;
  // The view's selection, read when a command needs it, and set where the
  // selected rows went after a change of order.
  std::function<Selection()> selection;
  std::function<void(const Selection&)> select;
  // Status bar panel 0, 1 or 2.
  std::function<void(int panel, const std::string& text)> set_panel;
  // The path carrier's text, as a second start's scan message sets it.
  std::function<void(const std::string& text)> set_path_carrier;
  // Shows a failure; called once the job that failed has ended.
  std::function<void(const std::exception_ptr& error)> show_error;
  // Delete's move: asks whether the paths may go to the trash, moves them,
  // reports what did not go, then `done`.
  std::function<void(const TrashAsk& ask, std::function<void(TrashResult)> done)> move_to_trash;
  // Nothing runs or waits any more.
  std::function<void()> became_idle;
  // Tells what the user should know though the command did its part (not a failure);
  // the first line heads the message. Called once the job has ended.
  std::function<void(const std::string& text)> show_notice;
};

class FinderSession;

// What a command whose work reads the disk may do. Every call is made on the
// session's thread while the command runs: from the command itself or from the
// `done` of one of its steps.
class CommandSteps {
 public:
  explicit CommandSteps(FinderSession& session) : session_(&session) {}
  // Runs `work` on a worker thread, then `done` with what it threw. The command
  // lasts until the `done` of its last step has returned, and nothing changes
  // the rows meanwhile, so `work` may read Rows().
  void Work(const std::string& phase, std::function<void()> work, std::function<void(std::exception_ptr)> done) const;
  // Changes the rows' checked flags, between steps of work.
  void ChangeChecks(const std::function<void(RowStore& rows)>& change) const;
  // Status bar panel 0, 1 or 2.
  void SetPanel(int panel, const std::string& text) const;
  // Shown once the command has ended.
  void Fail(std::exception_ptr error) const;
  const RowStore& Rows() const;
  // The work's progress and Cancel, cleared when the command begins.
  Progress& WorkProgress() const;

 private:
  FinderSession* session_;
};

// The result list of a duplicate finder and everything done to it, without a
// window: the rows, the sort state and the scan cursor; the batches of start-up,
// drops, hand-offs and Delete with their failure rules; the list's commands.
// Jobs run one at a time: what arrives while one runs (or while a second start's
// batch is open, unless it is that start's own next message) waits its turn.
class FinderSession {
 public:
  FinderSession(const FinderKind& kind, SessionView view);
  FinderSession(const FinderSession&) = delete;
  FinderSession& operator=(const FinderSession&) = delete;

  // --- Ways in: each runs one batch --------------------------------------------
  // The command line at start-up; a path that fails ends the batch without its pass.
  void StartUp(const std::vector<std::string>& arguments);
  // Dropped paths, under the start-up's rules.
  void Drop(const std::vector<std::string>& paths);
  // One message of a second start; `done` acknowledges it once handled.
  void HandOff(uint32_t number, std::string text, std::function<void()> done);
  // The second start went away; a batch it left open is ended with one pass.
  void HandOffEnded();

  // --- Commands ----------------------------------------------------------------
  void Clear();
  void Delete();
  void KeepOnlyDuplicates();
  void CheckDuplicates();
  void InvertChecks();
  void CheckAll();
  void UncheckAll();
  void CheckSelected();
  void UncheckSelected();
  void SortByColumn(int column);
  // Puts back what the last Delete that moved something moved to the trash, and
  // its rows, then compares the list again. Entries that cannot come back stay in
  // the trash, and a notice names them; either way the Delete is undone only once.
  void UndoDelete();
  // Whether there is a Delete to undo.
  bool CanUndo() const { return undo_.CanUndo(); }
  // A command that changes the checked flags of the rows, reading the view's
  // selection; it runs once nothing else does.
  void RunCheckCommand(std::function<void(RowStore& rows, const Selection& selected)> command);
  // A command that may reorder, add or remove rows (the selection follows its
  // rows); it runs once nothing else does.
  void RunListCommand(std::function<void(RowStore& rows, const Selection& selected)> command);
  // A command with work on a worker thread; it runs once nothing else does.
  void RunWorkCommand(std::function<void(const CommandSteps& steps)> command);

  // "Отметить копии, кроме": in every partner group one copy stays unchecked and
  // the others are checked (dupfinder/rows/keep_rules.hpp). The copies in the folders
  // of the selected rows or below them.
  void KeepInSelectedFolder();
  // The copy changed first or last, its time read from the disk by `read` on a
  // worker thread; after Cancel the checks stay as they were.
  void KeepOldest(ModTimeReader read = ReadModTime);
  void KeepNewest(ModTimeReader read = ReadModTime);
  void KeepShortestPath();
  // "Сохранить список...": the rows in list order as CSV, written to `path` on a
  // worker thread under a temporary name first; `columns` as the window shows them.
  void SaveList(std::string path, std::vector<CsvColumn> columns);

  // The user's tick in a row's check box; refused (false) while work reads the rows.
  bool SetChecked(size_t row, bool checked);

  const RowStore& Rows() const { return store_; }
  const SortState& Sort() const { return sort_; }
  Progress& BatchProgress() { return progress_; }
  bool WorkRunning() const { return working_ > 0; }
  bool Idle() const { return active_ == 0 && level_ == 0 && queued_.empty(); }

 private:
  // Who a batch belongs to. While a second start's batch is open only its own
  // messages run; everything else waits until that batch has ended.
  enum class Owner { kAnyone, kSecondStart };
  // What a failed scan does to its batch.
  enum class ScanFailure {
    kEndsBatch,  // the batch's other paths and its pass are skipped (start-up, drops)
    kLosesPath,  // only this path is lost and the batch goes on (a second start's paths)
  };

  void Schedule(std::function<void()> job, Owner owner = Owner::kAnyone);
  void RunJob(const std::function<void()>& job);
  void Release();
  void RunQueued();
  void Work(const std::string& phase, std::function<void()> work, std::function<void(std::exception_ptr)> done);

  void Begin(Owner owner);
  void ScanPaths(std::vector<std::string> paths, size_t next, ScanFailure rule, std::function<void()> then);
  void Scan(const std::string& path, ScanFailure rule, std::function<void(bool goes_on)> then);
  // How a failed pass is told: as the error stands (the batches), or naming the row it
  // could not read (the pass after Delete and Undo, which the user did not ask for).
  enum class PassFailure { kAsIs, kNamesTheRow };
  void Finish(Owner owner, PassFailure failure = PassFailure::kAsIs);
  void EndWithPass(int levels, PassFailure failure = PassFailure::kAsIs);
  void EndLevels(int levels);
  // Milliseconds since the innermost open batch began.
  uint32_t BatchElapsed() const;
  void Abandon(std::exception_ptr error);
  void Fail(std::exception_ptr error) { errors_.push_back(std::move(error)); }
  void Batch(const std::vector<std::string>& paths);
  void KeepByAge(KeepAge age, ModTimeReader read);
  friend class CommandSteps;

  // Row changes that may move rows carry the view's selection along.
  void CarrySelection();
  void SelectCarried();
  template <typename Apply>
  void ChangeRows(RowsChange change, size_t added, Apply&& apply) {
    view_.change_rows(change, added, std::forward<Apply>(apply));
  }

  const FinderKind& kind_;
  SessionView view_;
  RowStore store_;
  SortState sort_;
  ScanCursor cursor_;
  Progress progress_;

  int active_ = 0;   // the running job and its work in flight
  int working_ = 0;  // work in flight on a worker thread
  bool draining_ = false;
  std::deque<std::pair<Owner, std::function<void()>>> queued_;
  std::vector<std::exception_ptr> errors_;         // shown once the job has ended
  std::vector<std::function<void()>> at_job_end_;  // acknowledgements of the running job

  int level_ = 0;
  int second_start_levels_ = 0;
  Owner owner_ = Owner::kAnyone;
  bool scan_cancelled_ = false;
  uint32_t batch_start_ = 0;
  // The last Delete that moved something. Clear and new batches keep it: its
  // files are still in the trash.
  DeleteRecord undo_;
};

}  // namespace kit::dup
