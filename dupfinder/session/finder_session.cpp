/*
 * Runs the duplicate finder's jobs one at a time on the session's thread. Schedule either runs a
 * job at once or queues it. active_ counts the running job plus its work in flight, and the last
 * Release runs the acknowledgements, shows the errors, then starts queued jobs. A batch opens with
 * Begin, gains rows from Scan, and closes with Finish or EndWithPass, which run the duplicate pass
 * on a worker and replace the rows; Abandon closes it without a pass. level_ counts nested
 * batches, and the queue stays held for the owner until level_ falls back to zero.
 */
#include "dupfinder/session/finder_session.hpp"

#include <algorithm>
#include <memory>
#include <new>

#include "dupfinder/content/duplicate_pass.hpp"
#include "dupfinder/scan/worker_threads.hpp"
#include "platform/error_reason.hpp"
#include "platform/hand_off_numbers.hpp"
#include "platform/tick_count.hpp"

namespace kit::dup {
namespace {

// A read error of the pass with the row's path and the reason in the kit's words.
std::exception_ptr NamingTheRow(std::exception_ptr error, const std::string& path) {
  // Only an IoError is rewritten, keeping its code and errno. Any other exception is returned
  // unchanged.
  try {
    std::rethrow_exception(error);
  } catch (const IoError& e) {
    return std::make_exception_ptr(IoError(
        e.code(), e.sys_errno(), "Сравнение остановлено: не удалось прочитать «" + path + "»: " + IoErrorReason(e)));
  } catch (...) {
    return error;
  }
}

}  // namespace

FinderSession::FinderSession(const FinderKind& kind, SessionView view) : kind_(kind), view_(std::move(view)) {}

// --- Waiting for the running job ---------------------------------------------

void FinderSession::Schedule(std::function<void()> job, Owner owner) {
  // A job runs inline only when no job is active and the queue's RunsNow allows its owner.
  // Otherwise it waits in the queue.
  if (active_ == 0 && queue_.RunsNow(owner)) {
    RunJob(job);
    return;
  }
  queue_.Push(std::move(job), owner);
  // With no job running, none ends to take this one up: it may go ahead of jobs
  // that wait for an open batch of its own owner.
  if (active_ == 0 && !draining_) RunQueued();
}

void FinderSession::RunJob(const std::function<void()>& job) {
  // The job's own call holds one count, and work it starts adds more. The following Release
  // therefore ends the job only after that work's done has also released.
  ++active_;
  job();
  Release();
}

// The job ends when its own call and all the work it started have ended.
void FinderSession::Release() {
  // Only the release that brings active_ to zero ends the job. Acknowledgements run before errors
  // are shown, and both lists are swapped out before they are walked.
  if (--active_ > 0) return;
  for (const std::function<void()>& acknowledge : std::exchange(at_job_end_, {})) acknowledge();
  for (const std::exception_ptr& error : std::exchange(errors_, {})) view_.show_error(error);
  // While RunQueued is already looping, a job that ends synchronously inside it returns here, and
  // the outer loop takes the next job.
  if (!draining_) RunQueued();
}

void FinderSession::RunQueued() {
  draining_ = true;
  // A job that leaves work in flight keeps active_ above zero and stops the loop. That work's
  // final Release resumes the queue later.
  while (active_ == 0) {
    const std::function<void()> job = queue_.TakeNext();
    if (!job) break;
    RunJob(job);
  }
  draining_ = false;
  if (active_ > 0) return;
  if (Idle()) view_.became_idle();
}

void FinderSession::Work(const std::string& phase, std::function<void()> work,
                         std::function<void(std::exception_ptr)> done) {
  // working_ falls before done runs, so done sees no work in flight. Release comes last, so the
  // job cannot end while done is still running.
  ++active_;
  ++working_;
  view_.run_work(phase, std::move(work), [this, done = std::move(done)](std::exception_ptr error) {
    --working_;
    done(std::move(error));
    Release();
  });
}

bool FinderSession::SetChecked(size_t row, bool checked) {
  // Refused while a worker may be reading the rows, and for a row index past the end.
  if (working_ > 0 || row >= store_.size()) return false;
  store_.rows[row].checked = checked;
  return true;
}

// --- The batch protocol ------------------------------------------------------

void FinderSession::Begin(Owner owner) {
  // Only the outermost Begin resets progress and holds the queue. Nested Begins restart the timer
  // and add a level.
  if (level_ == 0) {
    progress_.Reset();
    queue_.Hold(owner);  // the batch's own messages go ahead of everything else
  }
  batch_start_ = TickCount();
  ++level_;
  if (owner == Owner::kSecondStart) ++second_start_levels_;
}

void FinderSession::ScanPaths(std::vector<std::string> paths, size_t next, ScanFailure rule,
                              std::function<void()> then) {
  // Paths are scanned one after another, each starting from the previous scan's done. A scan that
  // reports false stops the chain, so then never runs.
  if (next == paths.size()) {
    then();
    return;
  }
  const std::string path = paths[next];
  // The path is copied out first because paths is moved into the callback.
  Scan(path, rule, [this, paths = std::move(paths), next, rule, then = std::move(then)](bool goes_on) mutable {
    if (goes_on) ScanPaths(std::move(paths), next + 1, rule, std::move(then));
  });
}

void FinderSession::Scan(const std::string& path, ScanFailure rule, std::function<void(bool goes_on)> then) {
  if (scan_cancelled_) {  // Cancel during a scan skips the batch's other paths
    then(true);
    return;
  }
  auto found = std::make_shared<RowStore>();
  Work(
      "Поиск", [this, path, found] { kind_.ScanPath(path, cursor_, *found, progress_); },
      [this, found, rule, then = std::move(then)](std::exception_ptr error) {
        // What was found before a failure or Cancel stays.
        if (!found->rows.empty()) ChangeRows(RowsChange::kAppend, found->size(), [&] { store_.Append(*found); });
        // The Cancel is recorded for the whole batch, so later paths are skipped until EndLevels
        // clears the flag at the outermost end.
        if (progress_.Cancelled()) scan_cancelled_ = true;
        if (!error) return then(true);
        // A lost path's error waits to be shown at the job's end. An ending failure closes one
        // level through Abandon and reports false, so ScanPaths never reaches Finish.
        if (rule == ScanFailure::kLosesPath) {
          Fail(error);
          return then(true);
        }
        Abandon(error);
        then(false);
      });
}

void FinderSession::Finish(Owner owner, PassFailure failure) {
  // Only a second start's own Finish lowers its count, and the count never goes below zero.
  if (owner == Owner::kSecondStart && second_start_levels_ > 0) --second_start_levels_;
  EndWithPass(1, failure);
}

void FinderSession::EndWithPass(int levels, PassFailure failure) {
  progress_.Reset();
  CarrySelection();  // the pass works on a copy of the rows, flags included
  auto outcome = std::make_shared<PassOutcome>();
  // DuplicatePass reads store_ on the worker. The rows are replaced only in done, inside
  // ChangeRows.
  Work(
      "Сравнение", [this, outcome] { *outcome = DuplicatePass(store_, sort_, kind_, progress_, WorkerThreads()); },
      [this, outcome, levels, failure](std::exception_ptr error) {
        if (!error) {
          sort_ = outcome->sort;
          ChangeRows(RowsChange::kReset, 0, [&] { store_.rows = std::move(outcome->rows); });
          // The checksum time is recorded only when the pass fully succeeded.
          if (outcome->ok()) store_.checksums_taken_ns = outcome->started_ns;
          if (outcome->cursor) cursor_.MoveTo(*outcome->cursor);
          error = outcome->error;
          // A thrown error skips the row replacement and the panels. A pass that ran but failed
          // reports outcome->error instead.
          if (error && failure == PassFailure::kNamesTheRow) error = NamingTheRow(error, outcome->error_path);
          if (!error && !outcome->cancelled) {  // a Cancel ends as a failed pass ends, without a message
            view_.set_panel(0, "Заняло времени: " + std::to_string(BatchElapsed()) + " ms");
            view_.set_panel(1, "Всего в списке: " + std::to_string(store_.size()));
            view_.set_panel(2, "Дубликатов: " + std::to_string(outcome->duplicates));
          }
        }
        // These steps run on success and failure alike, so the selection comes back and the batch
        // levels always close.
        SelectCarried();
        EndLevels(levels);
        if (error) Fail(error);
      });
}

void FinderSession::Abandon(std::exception_ptr error) {
  EndLevels(1);
  Fail(std::move(error));
}

void FinderSession::EndLevels(int levels) {
  // Clamped at zero: ending 2 levels when 1 is open leaves level_ at 0 and releases the hold.
  level_ = std::max(0, level_ - levels);
  if (level_ == 0) {
    queue_.EndHold();
    scan_cancelled_ = false;
  }
}

// Unsigned subtraction keeps the result correct across one wrap of the tick counter.
uint32_t FinderSession::BatchElapsed() const { return TickCount() - batch_start_; }

// --- Ways in -----------------------------------------------------------------

void FinderSession::Batch(const std::vector<std::string>& paths) {
  // Begin runs inside the job, so the batch opens only when its turn comes. A failing path ends
  // the batch through Abandon, and Finish is skipped.
  Schedule([this, paths] {
    Begin(Owner::kAnyone);
    ScanPaths(paths, 0, ScanFailure::kEndsBatch, [this] { Finish(Owner::kAnyone); });
  });
}

void FinderSession::StartUp(const std::vector<std::string>& arguments) { Batch(arguments); }

void FinderSession::Drop(const std::vector<std::string>& paths) { Batch(paths); }

void FinderSession::HandOff(uint32_t number, std::string text, std::function<void()> done) {
  Schedule(
      [this, number, text = std::move(text), done = std::move(done)] {
        // The acknowledgement is queued first, so it runs at the job's end even for an unknown
        // message number or one that starts work.
        at_job_end_.push_back(done);
        switch (number) {
          case kBeginBatchMessage: Begin(Owner::kSecondStart); break;
          case kScanPathMessage:
            view_.set_path_carrier(text);
            // A second start's path is scanned alone. A failure loses only this path, and the
            // batch stays open for later messages.
            Scan(text, ScanFailure::kLosesPath, [](bool) {});
            break;
          case kFinishBatchMessage: Finish(Owner::kSecondStart); break;
          default: break;
        }
      },
      Owner::kSecondStart);
}

void FinderSession::HandOffEnded() {
  Schedule(
      [this] {
        // Nothing to end when the second start has closed all of its batches.
        if (second_start_levels_ == 0) return;
        // A second start that went away mid-batch: its levels end with one pass.
        EndWithPass(std::exchange(second_start_levels_, 0));
      },
      Owner::kSecondStart);
}

// --- Commands ----------------------------------------------------------------

void FinderSession::Clear() {
  Schedule([this] {
    ChangeRows(RowsChange::kReset, 0, [this] { store_.Clear(); });
    view_.select({});
    view_.set_panel(1, "Всего в списке: 0");
    view_.set_panel(2, "Дубликатов: 0");
  });
}

void FinderSession::KeepOnlyDuplicates() {
  RunListCommand([this](RowStore& rows, const Selection&) {
    dup::KeepOnlyDuplicates(rows, kind_.Traits().only_dup_drops_zero_crc);
    view_.set_panel(1, "Всего в списке: " + std::to_string(rows.size()));
  });
}

void FinderSession::CheckDuplicates() {
  RunCheckCommand([](RowStore& rows, const Selection&) { dup::CheckDuplicates(rows); });
}
void FinderSession::InvertChecks() {
  RunCheckCommand([](RowStore& rows, const Selection&) { dup::InvertChecks(rows); });
}
void FinderSession::CheckAll() {
  RunCheckCommand([](RowStore& rows, const Selection&) { dup::CheckAll(rows); });
}
void FinderSession::UncheckAll() {
  RunCheckCommand([](RowStore& rows, const Selection&) { dup::UncheckAll(rows); });
}
void FinderSession::CheckSelected() { RunCheckCommand(dup::CheckSelected); }
void FinderSession::UncheckSelected() { RunCheckCommand(dup::UncheckSelected); }

void FinderSession::RunCheckCommand(std::function<void(RowStore& rows, const Selection& selected)> command) {
  Schedule([this, command = std::move(command)] {
    // The selection is read when the job runs, not when the command was asked for.
    const Selection selected = view_.selection();
    ChangeRows(RowsChange::kChecks, 0, [&] { command(store_, selected); });
  });
}

void FinderSession::RunListCommand(std::function<void(RowStore& rows, const Selection& selected)> command) {
  Schedule([this, command = std::move(command)] {
    const Selection selected = view_.selection();
    CarrySelection();
    ChangeRows(RowsChange::kReset, 0, [&] { command(store_, selected); });
    SelectCarried();
  });
}

void FinderSession::SortByColumn(int column) {
  Schedule([this, column] {
    // A million rows take a moment: sort a copy on a worker, then swap it in.
    CarrySelection();
    auto sorted = std::make_shared<std::vector<Row>>();
    auto state = std::make_shared<SortState>(sort_);
    Work(
        "Сортировка",
        [this, sorted, state, column] {
          *sorted = store_.rows;
          ColumnClick(store_.texts, *sorted, *state, column);
        },
        [this, sorted, state](std::exception_ptr error) {
          if (!error) {
            sort_ = *state;
            ChangeRows(RowsChange::kReset, 0, [&] { store_.rows.swap(*sorted); });
          }
          SelectCarried();
          if (error) Fail(error);
        });
  });
}

void FinderSession::RunWorkCommand(std::function<void(const CommandSteps& steps)> command) {
  Schedule([this, command = std::move(command)] {
    // Progress is reset for each command, so its counts and Cancel start clean.
    progress_.Reset();
    // CommandSteps holds only a pointer to the session, so copies captured by later callbacks stay
    // usable while the session lives.
    command(CommandSteps(*this));
  });
}

// --- The selection across changes of order -----------------------------------

void FinderSession::CarrySelection() {
  // Old marks are cleared first, and selection indexes past the end are ignored.
  for (Row& row : store_.rows) row.carried = false;
  for (size_t i : view_.selection()) {
    if (i < store_.size()) store_.rows[i].carried = true;
  }
}

void FinderSession::SelectCarried() {
  Selection selected;
  for (size_t i = 0; i < store_.size(); ++i) {
    if (!store_.rows[i].carried) continue;
    selected.push_back(i);
    // Each mark is cleared as it is read. Example: selected rows 0 and 5 that a sort moves to 3
    // and 1 come back as the selection {1, 3}.
    store_.rows[i].carried = false;
  }
  view_.select(selected);
}

}  // namespace kit::dup
