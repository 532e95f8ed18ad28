#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "dupfinder/progress.hpp"

class QTimer;
class QWidget;

namespace kit::dup {

class BatchProgressDialog;

// Who a batch belongs to. While a hand-off's batch is open only the hand-off's own
// jobs run; everything else waits until that batch has ended.
enum class BatchOwner { kNone, kHandOff };

// What a failed scan does to the batch it belongs to.
enum class ScanFailure {
  kEndsBatch,  // the batch's other paths and its pass are skipped (start-up, drops)
  kLosesPath,  // only this path is lost and the batch goes on (a hand-off's paths)
};

// The scheduling of a finder window. Jobs (commands, drops, hand-off messages) run
// one at a time once no other job runs and no batch of another owner is open; long
// work runs on a worker thread while the window's event loop keeps repainting; every
// batch goes Begin, Scan per path, Finish, and batches nest in levels.
class BatchRunner : public QObject {
  Q_OBJECT
 public:
  // What a batch does in the window that runs it.
  struct Steps {
    // Scans one path (through RunWork) and keeps what it found, also when it throws.
    std::function<void(const std::string& path)> scan;
    // The duplicate pass that ends a batch (through RunWork); keeps what it did,
    // then throws what it failed on.
    std::function<void()> pass;
    // Shows a failure to the user.
    std::function<void(const std::exception_ptr& error)> report;
  };

  BatchRunner(QWidget& window, Steps steps);
  ~BatchRunner() override;

  // Runs `job` now if nothing runs or waits and no batch of another owner is open;
  // else queues it. Queued jobs run in the order they came, each once it may.
  void WhenIdle(std::function<void()> job, BatchOwner owner = BatchOwner::kNone);
  // Runs `work` on a worker thread; the event loop runs until it ends, and the
  // progress dialog shows once the batch (or the work) has taken half a second.
  // Rethrows what `work` threw.
  void RunWork(const QString& phase, const std::function<void()>& work);

  // Opens a batch level (a hand-off's levels are counted apart).
  void Begin(BatchOwner owner = BatchOwner::kNone);
  // Scans one path of the open batch; after a Cancel the batch's other paths are
  // skipped. A failure is reported; false when it ended the batch.
  bool Scan(const std::string& path, ScanFailure rule);
  // Ends a level with the pass; a failure of the pass is reported.
  void Finish(BatchOwner owner = BatchOwner::kNone);
  // Ends every level a hand-off left open with one pass; nothing when it left none.
  void FinishHandOff();
  // Ends a level without its pass and reports why.
  void Abandon(const std::exception_ptr& error);

  // While a job runs: cancels its work, closes the window once it has stopped and
  // returns true. False when nothing runs: the window may close now.
  bool CloseOnceStopped();
  void HideProgress();

  Progress& BatchProgress() { return progress_; }
  // Milliseconds since the innermost open batch began.
  uint32_t BatchElapsed() const;
  bool Idle() const { return depth_ == 0 && level_ == 0 && queued_.empty(); }

 signals:
  // A worker reads the window's rows from true to false.
  void WorkRunning(bool running);
  // A batch ended (with or without its pass) and nothing is waiting.
  void BecameIdle();

 private:
  class Handler;

  void RunQueued();
  void Report(const std::exception_ptr& error);
  void EndWithPass(int levels);
  void EndLevels(int levels);
  void SampleProgress();

  QWidget& window_;
  Steps steps_;
  Progress progress_;
  std::unique_ptr<BatchProgressDialog> dialog_;
  QTimer* progress_timer_ = nullptr;

  int depth_ = 0;  // jobs running, nested loops included
  std::deque<std::pair<BatchOwner, std::function<void()>>> queued_;
  bool close_requested_ = false;

  int level_ = 0;
  int hand_off_levels_ = 0;
  BatchOwner owner_ = BatchOwner::kNone;
  bool scan_cancelled_ = false;
  uint32_t batch_start_ = 0;

  QString phase_;
  uint32_t work_start_ = 0;
  bool busy_ = false;
};

}  // namespace kit::dup
