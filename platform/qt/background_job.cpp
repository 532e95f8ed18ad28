#include "platform/qt/background_job.hpp"

#include <QCloseEvent>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <new>
#include <thread>

namespace kit {
namespace {

constexpr int kProgressSteps = 1000;
constexpr int kProgressTickMs = 100;

std::function<void()>& ThreadStartHook() {
  static std::function<void()> hook;
  return hook;
}

JobOutcome Failed(std::exception_ptr error) {
  JobOutcome outcome{JobOutcome::kFailed, error, {}};
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    outcome.message = "Out of memory";
  } catch (const std::exception& e) {
    outcome.message = e.what();
  } catch (...) {
  }
  return outcome;
}

}  // namespace

void BackgroundJobs::SetThreadStartForTesting(std::function<void()> hook) { ThreadStartHook() = std::move(hook); }

struct BackgroundJobs::Running {
  BackgroundJob job;
  JobProgress progress;
  std::thread thread;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool cancel_seen = false;  // on_cancel has run

  ~Running() {
    if (thread.joinable()) thread.join();
  }
};

// A task or a `done` running on the window's thread; when the last one returns with no
// job running, the run has ended.
class BackgroundJobs::Step {
 public:
  explicit Step(BackgroundJobs& jobs) : jobs_(jobs) { ++jobs_.depth_; }
  ~Step() {
    if (--jobs_.depth_ == 0 && !jobs_.running_) jobs_.RunEnded();
  }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

 private:
  BackgroundJobs& jobs_;
};

BackgroundJobs::BackgroundJobs(QWidget& window, Options options)
    : window_(window), options_(std::move(options)), progress_timer_(new QTimer(this)) {
  progress_timer_->setInterval(kProgressTickMs);
  connect(progress_timer_, &QTimer::timeout, this, &BackgroundJobs::UpdateProgress);
  window_.installEventFilter(this);
}

BackgroundJobs::~BackgroundJobs() {
  if (running_) {
    running_->progress.Cancel();
    running_.reset();  // waits for the work
  }
  delete dialog_;
}

// --- Tasks and the queue -----------------------------------------------------

void BackgroundJobs::Start(BackgroundJob job) {
  if (depth_ > 0 && !running_) {
    Launch(std::move(job));
    return;
  }
  WhenIdle([this, job = std::move(job)]() mutable { Launch(std::move(job)); });
}

void BackgroundJobs::WhenIdle(std::function<void()> task) {
  if (!Busy() && queue_.RunsNow(JobQueue::kAnyone)) {
    Step step(*this);
    task();
    return;
  }
  queue_.Push(std::move(task));
  // With nothing running, no end takes this one up (it waits behind others queued
  // before it): look again once the event loop is back.
  if (!Busy()) ScheduleQueued();
}

void BackgroundJobs::ScheduleQueued() {
  if (queued_call_pending_) return;
  queued_call_pending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        queued_call_pending_ = false;
        RunQueued();
      },
      Qt::QueuedConnection);
}

void BackgroundJobs::RunQueued() {
  if (Busy()) return;
  const std::function<void()> task = queue_.TakeNext();
  if (!task) {
    if (Idle()) emit BecameIdle();
    return;
  }
  Step step(*this);
  task();
}

// The next queued task runs from the event loop, so that the window repaints between
// runs.
void BackgroundJobs::RunEnded() {
  run_worked_ = {};
  HideProgress();
  if (close_requested_) {
    close_requested_ = false;
    queue_.Clear();
    window_.close();
    return;
  }
  if (!queue_.Empty()) {
    ScheduleQueued();
  } else if (Idle()) {
    emit BecameIdle();
  }
}

bool BackgroundJobs::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Close && Busy()) {
    close_requested_ = true;
    Cancel();
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// --- Jobs on the worker thread -----------------------------------------------

void BackgroundJobs::Launch(BackgroundJob job) {
  running_ = std::make_unique<Running>();
  running_->job = std::move(job);
  if (close_requested_) running_->progress.Cancel();
  emit WorkRunning(true);
  Running* run = running_.get();
  try {
    if (const auto& hook = ThreadStartHook()) hook();
    run->thread = std::thread([this, run] {
      JobOutcome outcome;
      try {
        run->job.work(run->progress);
        if (run->progress.Cancelled()) outcome.kind = JobOutcome::kCancelled;
      } catch (...) {
        outcome = Failed(std::current_exception());
      }
      QMetaObject::invokeMethod(
          this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
    });
  } catch (...) {
    // No thread to be had (a tight address-space or thread limit): the job ends as one
    // that ran out of memory, through the same queued end.
    QMetaObject::invokeMethod(
        this, [this] { Finish(Failed(std::make_exception_ptr(std::bad_alloc()))); }, Qt::QueuedConnection);
    return;
  }
  progress_timer_->start();
  if (WorkedFor() >= options_.progress_delay) UpdateProgress();
}

void BackgroundJobs::Finish(JobOutcome outcome) {
  if (!running_) return;
  progress_timer_->stop();
  std::unique_ptr<Running> ended = std::move(running_);
  if (ended->thread.joinable()) ended->thread.join();
  // A Cancel that came after the work returned still ends the run: the next job of the
  // run is not started behind the user's back.
  if (outcome.kind == JobOutcome::kDone && ended->progress.Cancelled()) outcome.kind = JobOutcome::kCancelled;
  run_worked_ += std::chrono::steady_clock::now() - ended->start;
  // The dialog stays up into the run's next job, and goes as soon as the window's thread
  // waits with no job running (a message box of `done`'s own).
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!running_) HideProgress();
      },
      Qt::QueuedConnection);
  emit WorkRunning(false);
  Step step(*this);
  if (ended->job.done) ended->job.done(outcome);
}

void BackgroundJobs::Cancel() {
  if (!running_) return;
  running_->progress.Cancel();
  if (running_->cancel_seen) return;
  running_->cancel_seen = true;
  if (running_->job.on_cancel) running_->job.on_cancel();
}

// --- The progress dialog -----------------------------------------------------

std::chrono::milliseconds BackgroundJobs::WorkedFor() const {
  auto worked = run_worked_;
  if (running_) worked += std::chrono::steady_clock::now() - running_->start;
  return std::chrono::duration_cast<std::chrono::milliseconds>(worked);
}

void BackgroundJobs::UpdateProgress() {
  if (!running_ || running_->progress.Cancelled() || WorkedFor() < options_.progress_delay) return;
  if (!dialog_) {
    dialog_ = new QProgressDialog(&window_);
    dialog_->setObjectName(QStringLiteral("JobProgress"));
    dialog_->setCancelButtonText(QStringLiteral("Отмена"));
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    // The dialog shows when this says, never by its own timer.
    dialog_->setMinimumDuration(INT_MAX);
    // Not modal: the window stays usable, and setValue() runs no event loop of its own.
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setMinimumWidth(360);
    connect(dialog_, &QProgressDialog::canceled, this, &BackgroundJobs::Cancel);
  }
  dialog_->setWindowTitle(options_.title.isEmpty() ? window_.windowTitle() : options_.title);
  JobProgress& progress = running_->progress;
  if (running_->job.describe) dialog_->setLabelText(running_->job.describe(progress));
  const uint64_t total = progress.total.load();
  if (total > 0) {
    const uint64_t done = std::min(progress.done.load(), total);
    dialog_->setRange(0, kProgressSteps);
    dialog_->setValue(static_cast<int>(static_cast<unsigned __int128>(done) * kProgressSteps / total));
  } else {
    dialog_->setRange(0, 0);
  }
  if (dialog_->isHidden()) {
    dialog_->show();
    dialog_->activateWindow();  // Escape and the keyboard reach Cancel
  }
}

QProgressDialog* BackgroundJobs::progress_dialog() const { return dialog_; }

void BackgroundJobs::HideProgress() {
  if (!dialog_) return;
  dialog_->hide();
  dialog_->reset();
}

}  // namespace kit
