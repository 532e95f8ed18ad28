#include "dupfinder/batch_runner.hpp"

#include <QWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

using kit::dup::BatchOwner;
using kit::dup::BatchRunner;
using kit::dup::ScanFailure;

// The runner of a bare window; its steps write what they do to `log_`. A scan of
// "bad" fails, a scan of "cancel" presses Cancel.
class BatchRunnerTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    log_.clear();
    window_ = std::make_unique<QWidget>();
    runner_ = std::make_unique<BatchRunner>(*window_,
                                            BatchRunner::Steps{[this](const std::string& path) {
                                                                 log_ << QString::fromStdString("scan " + path);
                                                                 if (path == "bad")
                                                                   throw std::runtime_error("unreadable");
                                                                 if (path == "cancel")
                                                                   runner_->BatchProgress().Cancel();
                                                               },
                                                               [this] { log_ << "pass"; },
                                                               [this](const std::exception_ptr&) {
                                                                 log_ << "report";
                                                                 if (auto box_open = std::exchange(while_box_open_, {}))
                                                                   box_open();
                                                               }});
  }

  void cleanup() {
    runner_.reset();
    window_.reset();
  }

  void eachCallerEndsAFailedScanByItsOwnRule() {
    // Start-up: the batch ends there, without its other paths and its pass.
    StartUp({"a", "bad", "b"});
    QTRY_COMPARE(log_, (QStringList{"scan a", "scan bad", "report"}));
    QTRY_VERIFY(runner_->Idle());

    // A hand-off: only that path is lost.
    log_.clear();
    HandOff([this] { runner_->Begin(BatchOwner::kHandOff); });
    for (const char* path : {"bad", "b"}) HandOff([this, path] { runner_->Scan(path, ScanFailure::kLosesPath); });
    HandOff([this] { runner_->Finish(BatchOwner::kHandOff); });
    QTRY_VERIFY(runner_->Idle());
    // The box comes once the job that failed has ended; these messages came at once.
    QTRY_COMPARE(log_, (QStringList{"scan bad", "scan b", "pass", "report"}));

    // A second start that went away inside two nested batches: one pass ends both.
    log_.clear();
    HandOff([this] { runner_->Begin(BatchOwner::kHandOff); });
    HandOff([this] { runner_->Begin(BatchOwner::kHandOff); });
    QVERIFY(!runner_->Idle());
    HandOff([this] { runner_->FinishHandOff(); });
    QTRY_VERIFY(runner_->Idle());
    QCOMPARE(log_, QStringList{"pass"});
  }

  // Between two messages of a second start, other jobs wait for its batch; its own
  // messages go ahead of them, and the waiting jobs then run in the order they came.
  void jobsArrivingBetweenHandOffMessagesWaitForItsBatch() {
    HandOff([this] { runner_->Begin(BatchOwner::kHandOff); });
    QCoreApplication::processEvents();  // the second start's next message is on its way
    runner_->WhenIdle([this] { log_ << "drop"; });
    runner_->WhenIdle([this] { log_ << "check"; });
    HandOff([this] { runner_->Scan("a", ScanFailure::kLosesPath); });
    HandOff([this] { runner_->Finish(BatchOwner::kHandOff); });
    QTRY_VERIFY(runner_->Idle());
    QCOMPARE(log_, (QStringList{"scan a", "pass", "drop", "check"}));
  }

  // A second start's messages run while the error box of a failed start-up is open,
  // as inside any message box, instead of waiting until the user closes it.
  void handOffRunsWhileAnErrorBoxIsOpen() {
    bool ran_while_open = false;
    while_box_open_ = [this, &ran_while_open] {
      HandOff([this] { runner_->Begin(BatchOwner::kHandOff); });
      HandOff([this] { runner_->Scan("b", ScanFailure::kLosesPath); });
      HandOff([this] { runner_->Finish(BatchOwner::kHandOff); });
      QElapsedTimer open;  // the box's own event loop, the user still reading
      open.start();
      while (!log_.contains("pass") && open.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      ran_while_open = log_.contains("pass");
    };
    StartUp({"bad"});
    QTRY_VERIFY(log_.contains("pass"));
    QTRY_VERIFY(runner_->Idle());
    QVERIFY(ran_while_open);
    QCOMPARE(log_, (QStringList{"scan bad", "report", "scan b", "pass"}));
  }

  // A Cancel skips the rest of its own batch's paths, not its pass, and not the next batch.
  void cancelSkipsTheRestOfItsBatchOnly() {
    StartUp({"cancel", "b"});
    StartUp({"cancel", "b"});
    QTRY_VERIFY(runner_->Idle());
    QCOMPARE(log_, (QStringList{"scan cancel", "pass", "scan cancel", "pass"}));
  }

 private:
  void StartUp(std::vector<std::string> paths) {
    runner_->WhenIdle([this, paths] {
      runner_->Begin();
      for (const std::string& path : paths) {
        if (!runner_->Scan(path, ScanFailure::kEndsBatch)) return;
      }
      runner_->Finish();
    });
  }
  void HandOff(std::function<void()> message) { runner_->WhenIdle(std::move(message), BatchOwner::kHandOff); }

  std::unique_ptr<QWidget> window_;
  std::unique_ptr<BatchRunner> runner_;
  QStringList log_;
  std::function<void()> while_box_open_;  // what happens while the next error box is open
};

QTEST_MAIN(BatchRunnerTest)
#include "batch_runner_test.moc"
