#pragma once
#include <exception>
#include <functional>
#include <string>

#include "dupfinder/rows/row_store.hpp"
#include "dupfinder/scan/finder_kind.hpp"
#include "dupfinder/scan/scan_cursor.hpp"
#include "platform/job_progress.hpp"

namespace kit::dup {

class FinderSession;

// What a command of the session may do (dupfinder/session/*_command.hpp,
// bytetwin/link_command.hpp). Every call is made on the session's thread while the
// command runs: from the command itself or from the `done` of one of its steps.
class CommandSteps {
 public:
  explicit CommandSteps(FinderSession& session) : session_(&session) {}
  // Runs `work` on a worker thread, then `done` with what it threw. The command
  // lasts until the `done` of its last step has returned, and nothing changes
  // the rows meanwhile, so `work` may read Rows().
  void Work(const std::string& phase, std::function<void()> work, std::function<void(std::exception_ptr)> done) const;
  // The command lasts until `start` has called the `resume` it is given (a question
  // to the user, or work the window runs on its own, such as the move to the trash).
  void Wait(const std::function<void(std::function<void()> resume)>& start) const;
  // Changes the rows' checked flags, between steps of work.
  void ChangeChecks(const std::function<void(RowStore& rows)>& change) const;
  // Reorders, removes or adds rows between steps of work; the selection follows its rows.
  void ChangeList(const std::function<void(RowStore& rows)>& change) const;
  // Opens a batch, as a way in does: the command then ends it either with EndWithPass
  // or with EndWithout, and the pass's time counts from here.
  void OpenBatch() const;
  // Ends the batch with the duplicate pass over the rows as they are. The user did not
  // ask for this pass: a row it cannot read is named in the error.
  void EndWithPass() const;
  // Ends the batch without its pass; `error` is shown once the command has ended.
  void EndWithout(std::exception_ptr error) const;
  // Status bar panel 0, 1 or 2.
  void SetPanel(int panel, const std::string& text) const;
  // Shown once the command has ended.
  void Fail(std::exception_ptr error) const;
  // Shown once the command has ended, as a notice (SessionView::show_notice).
  void NoticeAtEnd(std::string text) const;
  const RowStore& Rows() const;
  const FinderKind& Kind() const;
  // The scan's cursor, for work that looks entries up as a scan does.
  ScanCursor& Cursor() const;
  // The work's progress and Cancel, cleared when the command begins.
  JobProgress& WorkProgress() const;

 private:
  FinderSession* session_;
};

}  // namespace kit::dup
