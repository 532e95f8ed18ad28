#include "platform/qt/background_job.hpp"

#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

using kit::BackgroundJob;
using kit::BackgroundJobs;
using kit::JobOutcome;
using kit::JobProgress;

Q_DECLARE_METATYPE(std::function<void(JobProgress&)>)

namespace {

// Work that runs until the test lets it go or it is cancelled.
struct Gate {
  std::atomic<bool> open{false};
  std::atomic<bool> entered{false};
  void Wait(JobProgress& control) {
    entered = true;
    while (!open && !control.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

}  // namespace

class BackgroundJobTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle("Окно");
    MakeJobs(std::chrono::hours(1));
    log_.clear();
  }

  void cleanup() {
    BackgroundJobs::SetThreadStartForTesting(nullptr);
    jobs_.reset();
    window_.reset();
  }

  // The work runs off the window's thread; Start returns at once, and the end comes
  // later as a call on the window's thread, with no event loop of the runner's own.
  void workRunsOnAWorkerAndItsEndArrivesQueued() {
    Gate gate;
    QThread* work_thread = nullptr;
    QThread* done_thread = nullptr;
    std::optional<JobOutcome> outcome;
    jobs_->Start({.work =
                      [&](JobProgress& control) {
                        work_thread = QThread::currentThread();
                        gate.Wait(control);
                      },
                  .done =
                      [&](const JobOutcome& o) {
                        done_thread = QThread::currentThread();
                        outcome = o;
                      }});
    QTRY_VERIFY(gate.entered);
    QVERIFY(jobs_->Busy());
    QVERIFY(!outcome);
    gate.open = true;
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(outcome->kind, JobOutcome::kDone);
    QVERIFY(work_thread != QThread::currentThread());
    QCOMPARE(done_thread, QThread::currentThread());
    QVERIFY(jobs_->Idle());
  }

  // Every way a job can end reaches `done` with its outcome and leaves the runner
  // ready for the next job.
  void everyEndReachesDoneAndTheRunnerGoesOn_data() {
    QTest::addColumn<std::function<void(JobProgress&)>>("work");
    QTest::addColumn<bool>("no_thread");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    const std::function<void(JobProgress&)> nothing = [](JobProgress&) {};
    QTest::newRow("done") << nothing << false << int(JobOutcome::kDone) << "";
    QTest::newRow("out of memory") << std::function<void(JobProgress&)>([](JobProgress&) { throw std::bad_alloc(); })
                                   << false << int(JobOutcome::kFailed) << "Out of memory";
    QTest::newRow("failure") << std::function<void(JobProgress&)>(
                                    [](JobProgress&) { throw std::runtime_error("Нет доступа"); })
                             << false << int(JobOutcome::kFailed) << "Нет доступа";
    QTest::newRow("no thread") << nothing << true << int(JobOutcome::kFailed) << "Out of memory";
  }
  void everyEndReachesDoneAndTheRunnerGoesOn() {
    QFETCH(std::function<void(JobProgress&)>, work);
    QFETCH(bool, no_thread);
    QFETCH(int, kind);
    QFETCH(QString, message);
    if (no_thread) {
      BackgroundJobs::SetThreadStartForTesting(
          [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
    }
    std::optional<JobOutcome> outcome;
    jobs_->Start({.work = work, .done = [&](const JobOutcome& o) { outcome = o; }});
    QVERIFY(!outcome);  // even a thread that could not start ends through the queue
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(int(outcome->kind), kind);
    QCOMPARE(QString::fromStdString(outcome->message), message);
    QCOMPARE(bool(outcome->error), kind == JobOutcome::kFailed);
    QTRY_VERIFY(jobs_->Idle());

    BackgroundJobs::SetThreadStartForTesting(nullptr);
    bool next_ran = false;
    jobs_->Start(
        {.work = [](JobProgress&) {}, .done = [&](const JobOutcome& o) { next_ran = o.kind == JobOutcome::kDone; }});
    QTRY_VERIFY(next_ran);
  }

  // A Cancel that comes after the work has returned, before its end is handled, still
  // counts: the run's `done` sees it and starts nothing more.
  void cancelAfterTheWorkReturnedStillCounts() {
    std::atomic<bool> returned = false;
    std::optional<JobOutcome> outcome;
    jobs_->Start({.work = [&](JobProgress&) { returned = true; }, .done = [&](const JobOutcome& o) { outcome = o; }});
    while (!returned) QThread::msleep(1);  // no events handled meanwhile: the end stays queued
    QThread::msleep(20);
    jobs_->Cancel();
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(outcome->kind, JobOutcome::kCancelled);
  }

  // Tasks that arrive while a run goes on wait for all of it, a `done` that starts the
  // next job included, and then run one at a time in the order they came.
  void whatArrivesMeanwhileWaitsForTheWholeRun() {
    Gate first;
    jobs_->WhenIdle([&] {
      log_ << "batch";
      jobs_->Start({.work = [&](JobProgress& control) { first.Wait(control); },
                    .done =
                        [&](const JobOutcome&) {
                          log_ << "first done";
                          jobs_->Start(
                              {.work = [](JobProgress&) {}, .done = [&](const JobOutcome&) { log_ << "second done"; }});
                        }});
    });
    QTRY_VERIFY(first.entered);
    jobs_->WhenIdle([&] { log_ << "drop"; });
    jobs_->Start({.work = [](JobProgress&) {}, .done = [&](const JobOutcome&) { log_ << "command done"; }});
    QCOMPARE(log_, QStringList{"batch"});
    first.open = true;
    QTRY_VERIFY(jobs_->Idle());
    QCOMPARE(log_, (QStringList{"batch", "first done", "second done", "drop", "command done"}));
  }

  // The dialog waits for the run to have worked for the delay; it is not modal, shows
  // the job's text and progress, and its "Отмена" cancels the job, whose `done` then
  // hears so.
  void progressDialogShowsLateNonModalAndCancels() {
    Gate quick;
    jobs_->Start({.work = [&](JobProgress& control) { quick.Wait(control); }});
    QTRY_VERIFY(quick.entered);
    QTest::qWait(150);
    QVERIFY(!jobs_->progress_dialog());  // not before the delay
    quick.open = true;
    QTRY_VERIFY(jobs_->Idle());

    MakeJobs(std::chrono::milliseconds(0));
    Gate slow;
    bool flag_set = false;
    std::optional<JobOutcome> outcome;
    jobs_->Start(
        {.work =
             [&](JobProgress& control) {
               control.SetProgress(250, 1000);
               slow.Wait(control);
             },
         .done = [&](const JobOutcome& o) { outcome = o; },
         .describe = [](const JobProgress& control) { return QString("Прочитано %1").arg(control.done.load()); },
         .on_cancel = [&] { flag_set = true; }});
    QTRY_VERIFY(jobs_->progress_dialog() && jobs_->progress_dialog()->isVisible());
    QProgressDialog* dialog = jobs_->progress_dialog();
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    QCOMPARE(dialog->parentWidget(), window_.get());
    QCOMPARE(dialog->windowTitle(), QString("Окно"));
    QTRY_COMPARE(dialog->labelText(), QString("Прочитано 250"));
    QTRY_COMPARE(dialog->value(), 250);
    QPushButton* cancel = dialog->findChild<QPushButton*>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QString("Отмена"));
    cancel->click();
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(outcome->kind, JobOutcome::kCancelled);
    QVERIFY(flag_set);
    QVERIFY(!dialog->isVisible());
  }

  // The dialog stays up from one job of a run to the next; a message box that `done` opens
  // (an event loop of its own) hides it.
  void progressDialogStaysBetweenJobsAndGoesForABox() {
    MakeJobs(std::chrono::milliseconds(0));
    Gate first;
    bool shown_between = false;
    bool shown_under_box = true;
    jobs_->Start({.work = [&](JobProgress& control) { first.Wait(control); },
                  .done =
                      [&](const JobOutcome&) {
                        shown_between = jobs_->progress_dialog()->isVisible();
                        jobs_->Start({.work = [](JobProgress&) {},
                                      .done =
                                          [&](const JobOutcome&) {
                                            QTest::qWait(20);  // the box's own event loop
                                            shown_under_box = jobs_->progress_dialog()->isVisible();
                                          }});
                      }});
    QTRY_VERIFY(jobs_->progress_dialog() && jobs_->progress_dialog()->isVisible());
    first.open = true;
    QTRY_VERIFY(jobs_->Idle());
    QVERIFY(shown_between);
    QVERIFY(!shown_under_box);
    QVERIFY(!jobs_->progress_dialog()->isVisible());
  }

  // Closing the window while a job runs cancels it, drops what waits, and closes the
  // window once the job has stopped; then it closes at once.
  void closingCancelsAndClosesOnceStopped() {
    window_->show();
    Gate gate;
    std::optional<JobOutcome> outcome;
    jobs_->Start(
        {.work = [&](JobProgress& control) { gate.Wait(control); }, .done = [&](const JobOutcome& o) { outcome = o; }});
    QTRY_VERIFY(gate.entered);
    jobs_->WhenIdle([&] { log_ << "queued"; });
    QVERIFY(!window_->close());
    QVERIFY(window_->isVisible());
    QTRY_VERIFY(!window_->isVisible());
    QCOMPARE(outcome->kind, JobOutcome::kCancelled);
    QVERIFY(log_.isEmpty());

    window_->show();
    QVERIFY(window_->close());
  }

  // The runner goes before what the work uses; its end cancels the job and waits for it.
  void destroyingTheRunnerWaitsForTheWork() {
    auto gate = std::make_unique<Gate>();
    std::atomic<bool> finished{false};
    jobs_->Start({.work =
                      [&, g = gate.get()](JobProgress& control) {
                        g->Wait(control);
                        finished = true;
                      },
                  .done = [](const JobOutcome&) { QFAIL("no end after the runner is gone"); }});
    QTRY_VERIFY(gate->entered);
    jobs_.reset();
    QVERIFY(finished);
    gate.reset();
    QTest::qWait(20);  // a queued end, if one were left, would run here
  }

 private:
  void MakeJobs(std::chrono::milliseconds delay) {
    jobs_.reset();
    BackgroundJobs::Options options;
    options.progress_delay = delay;
    jobs_ = std::make_unique<BackgroundJobs>(*window_, options);
  }

  std::unique_ptr<QWidget> window_;
  std::unique_ptr<BackgroundJobs> jobs_;
  QStringList log_;
};

QTEST_MAIN(BackgroundJobTest)
#include "background_job_test.moc"
