#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dupfinder/rows/list_commands.hpp"
#include "dupfinder/rows/row_store.hpp"
#include "dupfinder/rows/sort_rules.hpp"
#include "dupfinder/scan/finder_kind.hpp"
#include "dupfinder/session/command_steps.hpp"
#include "platform/job_queue.hpp"

namespace kit::dup {

// How a change alters the rows, so a view knows what to redraw.
enum class RowsChange {
  kReset,   // order or number of rows
  kAppend,  // rows added at the end
  kChecks,  // checked flags only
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
  // Nothing runs or waits any more.
  std::function<void()> became_idle;
  // Tells what the user should know though the command did its part (not a failure);
  // the first line heads the message. Called once the job has ended.
  std::function<void(const std::string& text)> show_notice;
};

// The result list of a duplicate finder, without a window: the rows, the sort state
// and the scan cursor; the ways in (start-up, drops, hand-offs) with their failure
// rules and the pass that ends them; the queue of jobs and the selection carried
// across changes of order; the list's own commands (list_commands.hpp). Commands that
// read the disk are built outside on RunWorkCommand and CommandSteps: Delete and its
// undo (delete_command.hpp), the keep rules (keep_command.hpp), the list's save
// (list_save_command.hpp), bytetwin's links (bytetwin/link_command.hpp).
// Jobs run one at a time: what arrives while one runs (or while a second start's
// batch is open, unless it is that start's own next message) waits its turn.
// About 300 lines, and one class on purpose: the queue, the open batches and their
// owner decide together what may run next, and the pass ends every batch.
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
  void KeepOnlyDuplicates();
  void CheckDuplicates();
  void InvertChecks();
  void CheckAll();
  void UncheckAll();
  void CheckSelected();
  void UncheckSelected();
  void SortByColumn(int column);
  // A command that changes the checked flags of the rows, reading the view's
  // selection; it runs once nothing else does.
  void RunCheckCommand(std::function<void(RowStore& rows, const Selection& selected)> command);
  // A command that may reorder, add or remove rows (the selection follows its
  // rows); it runs once nothing else does.
  void RunListCommand(std::function<void(RowStore& rows, const Selection& selected)> command);
  // A command with steps of work on a worker thread, a question to wait for or a
  // batch of its own (CommandSteps); it runs once nothing else does.
  void RunWorkCommand(std::function<void(const CommandSteps& steps)> command);

  // The user's tick in a row's check box; refused (false) while work reads the rows.
  bool SetChecked(size_t row, bool checked);

  const RowStore& Rows() const { return store_; }
  const SortState& Sort() const { return sort_; }
  JobProgress& BatchProgress() { return progress_; }
  bool WorkRunning() const { return working_ > 0; }
  bool Idle() const { return active_ == 0 && level_ == 0 && queue_.Empty(); }

 private:
  // Who a batch belongs to. While a second start's batch is open only its own
  // messages run; everything else waits until that batch has ended.
  enum Owner : JobQueue::Owner { kAnyone = JobQueue::kAnyone, kSecondStart };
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
  // could not read (the pass a command ends with, CommandSteps::EndWithPass, which the user did not ask for).
  enum class PassFailure { kAsIs, kNamesTheRow };
  void Finish(Owner owner, PassFailure failure = PassFailure::kAsIs);
  void EndWithPass(int levels, PassFailure failure = PassFailure::kAsIs);
  void EndLevels(int levels);
  // Milliseconds since the innermost open batch began.
  uint32_t BatchElapsed() const;
  void Abandon(std::exception_ptr error);
  void Fail(std::exception_ptr error) { errors_.push_back(std::move(error)); }
  void Batch(const std::vector<std::string>& paths);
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
  JobProgress progress_;

  int active_ = 0;   // the running job and its work in flight
  int working_ = 0;  // work in flight on a worker thread
  bool draining_ = false;
  JobQueue queue_;                                 // jobs waiting for the running one; held by an open batch's owner
  std::vector<std::exception_ptr> errors_;         // shown once the job has ended
  std::vector<std::function<void()>> at_job_end_;  // acknowledgements of the running job

  int level_ = 0;
  int second_start_levels_ = 0;
  bool scan_cancelled_ = false;
  uint32_t batch_start_ = 0;
};

}  // namespace kit::dup
