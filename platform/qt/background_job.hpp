#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/job_progress.hpp"
#include "platform/job_queue.hpp"

class QEvent;
class QProgressDialog;
class QTimer;
class QWidget;

namespace kit {

// How a job's work ended.
struct JobOutcome {
  enum Kind {
    kDone,       // the work returned
    kCancelled,  // a Cancel came before the end was handled, even after the work returned
    kFailed,     // the work threw, or no thread could be started for it
  };
  Kind kind = kDone;
  // kFailed: what was thrown; std::bad_alloc when no thread could be started.
  std::exception_ptr error;
  // kFailed: the message to show: "Out of memory" for std::bad_alloc, what() of any
  // other std::exception, empty for anything else.
  std::string message;
};

// One piece of long work and what the window does with its end.
struct BackgroundJob {
  // Runs on a worker thread. It reads only what the window does not change until the
  // job has ended, and writes the window's data only through `done`.
  std::function<void(JobProgress& progress)> work = {};
  // Runs on the window's thread once the work has returned. It may start the next job of
  // the same run: nothing queued runs in between, and the progress dialog stays up. A
  // message box it opens hides the dialog.
  std::function<void(const JobOutcome& outcome)> done = {};
  // The progress dialog's text, asked on the window's thread while the work runs. Work
  // that keeps its progress in a place of its own sets the job's from it here.
  std::function<QString(JobProgress& progress)> describe = {};
  // Runs on the window's thread when the job is cancelled, for work that watches a
  // progress of its own besides the job's.
  std::function<void()> on_cancel = {};
};

// The long work of one window, one job at a time on a worker thread, with no nested
// event loop: the window keeps repainting, and a job's end comes to the window's thread
// as a queued call.
//
// A task is a call on the window's thread (WhenIdle); it and the `done` of every job it
// starts, one after the other, make one run. What arrives while a run goes on (drops,
// hand-offs, commands) is queued and runs in the order it came once the run has ended.
//
// A non-modal progress dialog with "Отмена" appears over the window once the run's jobs
// have worked for the delay (time spent in `done`, asking the user, does not count).
// Closing the window while a run goes on cancels the running job, drops what is
// queued and closes the window once the run has ended.
//
// The window holds the runner as a member declared after everything the work uses, so
// that it is destroyed first: its destructor cancels the running job and waits for it.
// Everything but a job's `work` and its JobProgress is called on the window's thread only;
// tasks and `done`s do not throw (they show their failures themselves).
class BackgroundJobs : public QObject {
  Q_OBJECT

 public:
  struct Options {
    // Working time of a run before the progress dialog shows.
    std::chrono::milliseconds progress_delay{500};
    // The progress dialog's title; empty for the window's own.
    QString title;
  };

  explicit BackgroundJobs(QWidget& window) : BackgroundJobs(window, Options()) {}
  BackgroundJobs(QWidget& window, Options options);
  ~BackgroundJobs() override;
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  // Inside a task or a `done` with no job running: starts `job` on a worker thread now.
  // Anywhere else: the same as WhenIdle of a task that starts it.
  void Start(BackgroundJob job);

  // Runs `task` now if nothing runs and nothing waits; else queues it. Queued tasks run
  // one at a time in the order they came.
  void WhenIdle(std::function<void()> task);

  // Cancels the running job, if any.
  void Cancel();

  // A job runs, or a task or a `done` is running on the window's thread.
  bool Busy() const { return running_ != nullptr || depth_ > 0; }
  // A job's work runs on its worker thread.
  bool JobRunning() const { return running_ != nullptr; }
  // Not busy, nothing queued.
  bool Idle() const { return !Busy() && queue_.Empty(); }
  // The window was asked to close while busy: it closes once the run has ended, and the
  // run should start no more jobs.
  bool closing() const { return close_requested_; }

  // The progress dialog, once it was first shown (for tests); a child of the window.
  QProgressDialog* progress_dialog() const;

  // Called before each worker thread is started; a test makes it throw std::system_error,
  // as starting a thread does when none can be had. Empty to reset.
  static void SetThreadStartForTesting(std::function<void()> hook);

 signals:
  // A job's work starts (true) or has ended (false).
  void WorkRunning(bool running);
  // A run ended and nothing is queued.
  void BecameIdle();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Running;
  class Step;

  void Launch(BackgroundJob job);
  void Finish(JobOutcome outcome);
  void RunEnded();
  void RunQueued();
  void ScheduleQueued();
  std::chrono::milliseconds WorkedFor() const;
  void UpdateProgress();
  void HideProgress();

  QWidget& window_;
  Options options_;
  std::unique_ptr<Running> running_;
  int depth_ = 0;  // tasks and `done`s running on the window's thread
  JobQueue queue_;
  bool queued_call_pending_ = false;
  bool close_requested_ = false;
  std::chrono::steady_clock::duration run_worked_{};  // by the run's jobs that have ended
  QTimer* progress_timer_;
  QPointer<QProgressDialog> dialog_;
};

}  // namespace kit
