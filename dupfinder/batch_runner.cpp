#include "dupfinder/batch_runner.hpp"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <thread>

#include "dupfinder/batch_progress_dialog.hpp"
#include "platform/tick_count.hpp"

namespace kit::dup {

// Marks a job as running; when the last one ends, whatever waited runs.
class BatchRunner::Handler {
 public:
  explicit Handler(BatchRunner& runner) : runner_(runner) { ++runner_.depth_; }
  ~Handler() {
    if (--runner_.depth_ > 0) return;
    runner_.HideProgress();
    QTimer::singleShot(0, &runner_, [runner = &runner_] { runner->RunQueued(); });
  }
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

 private:
  BatchRunner& runner_;
};

BatchRunner::BatchRunner(QWidget& window, Steps steps)
    : window_(window),
      steps_(std::move(steps)),
      dialog_(std::make_unique<BatchProgressDialog>(window, progress_)),
      progress_timer_(new QTimer(this)) {
  connect(progress_timer_, &QTimer::timeout, this, &BatchRunner::SampleProgress);
}

BatchRunner::~BatchRunner() = default;

// --- Waiting for the running job ---------------------------------------------

void BatchRunner::WhenIdle(std::function<void()> job, BatchOwner owner) {
  if (depth_ == 0 && queued_.empty() && (level_ == 0 || owner == owner_)) {
    Handler handler(*this);
    job();
    return;
  }
  queued_.emplace_back(owner, std::move(job));
  // With no job running, none ends to take this one up (it waits on an open batch
  // or behind jobs that do): look again once the event loop is back.
  if (depth_ == 0) QTimer::singleShot(0, this, [this] { RunQueued(); });
}

void BatchRunner::RunQueued() {
  while (depth_ == 0) {
    auto next = std::find_if(queued_.begin(), queued_.end(),
                             [this](const auto& job) { return level_ == 0 || job.first == owner_; });
    if (next == queued_.end()) break;
    std::function<void()> job = std::move(next->second);
    queued_.erase(next);
    Handler handler(*this);
    job();
  }
  if (depth_ > 0) return;
  if (close_requested_) {
    close_requested_ = false;
    window_.close();
    return;
  }
  if (Idle()) emit BecameIdle();
}

bool BatchRunner::CloseOnceStopped() {
  if (depth_ == 0) return false;
  progress_.Cancel();
  close_requested_ = true;
  return true;
}

// --- The batch protocol ------------------------------------------------------

void BatchRunner::Begin(BatchOwner owner) {
  if (level_ == 0) {
    progress_.Reset();
    owner_ = owner;
  }
  batch_start_ = TickCount();
  ++level_;
  if (owner == BatchOwner::kHandOff) ++hand_off_levels_;
}

bool BatchRunner::Scan(const std::string& path, ScanFailure rule) {
  if (scan_cancelled_) return true;  // Cancel during a scan skips the batch's other paths
  std::exception_ptr error;
  try {
    steps_.scan(path);
  } catch (...) {
    error = std::current_exception();
  }
  if (progress_.Cancelled()) scan_cancelled_ = true;
  if (!error) return true;
  if (rule == ScanFailure::kLosesPath) {
    Report(error);
    return true;
  }
  Abandon(error);
  return false;
}

void BatchRunner::Finish(BatchOwner owner) {
  if (owner == BatchOwner::kHandOff && hand_off_levels_ > 0) --hand_off_levels_;
  EndWithPass(1);
}

void BatchRunner::FinishHandOff() {
  if (hand_off_levels_ == 0) return;
  // A second start that went away mid-batch: its levels end with one pass.
  EndWithPass(std::exchange(hand_off_levels_, 0));
}

void BatchRunner::Abandon(const std::exception_ptr& error) {
  EndLevels(1);
  Report(error);
}

void BatchRunner::EndWithPass(int levels) {
  progress_.Reset();
  std::exception_ptr error;
  try {
    steps_.pass();
  } catch (...) {
    error = std::current_exception();
  }
  EndLevels(levels);
  if (error) Report(error);
}

// The message box comes once the job has ended, not inside it: a second start's
// messages then run while the box is open, instead of the second start waiting
// until the user has closed it.
void BatchRunner::Report(const std::exception_ptr& error) {
  QTimer::singleShot(0, this, [this, error] { steps_.report(error); });
}

void BatchRunner::EndLevels(int levels) {
  level_ = std::max(0, level_ - levels);
  if (level_ == 0) {
    owner_ = BatchOwner::kNone;
    scan_cancelled_ = false;
  }
}

uint32_t BatchRunner::BatchElapsed() const { return TickCount() - batch_start_; }

// --- Work on a worker thread -------------------------------------------------

void BatchRunner::RunWork(const QString& phase, const std::function<void()>& work) {
  phase_ = phase;
  work_start_ = TickCount();
  busy_ = true;
  emit WorkRunning(true);
  std::exception_ptr error;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  progress_timer_->start(100);
  loop.exec();
  worker.join();
  progress_timer_->stop();
  busy_ = false;
  emit WorkRunning(false);
  if (error) std::rethrow_exception(error);
}

void BatchRunner::SampleProgress() {
  if (!busy_ || static_cast<uint32_t>(TickCount() - (level_ > 0 ? batch_start_ : work_start_)) < 500) return;
  dialog_->Show(phase_);
}

void BatchRunner::HideProgress() { dialog_->Hide(); }

}  // namespace kit::dup
