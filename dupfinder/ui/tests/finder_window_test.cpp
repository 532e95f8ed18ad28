/*
 * Runs the finder window against the fake kind and checks what a user sees: how a failing start-up
 * and a cancelled long batch leave the rows, that a drop of two paths makes one batch, and what
 * "Сохранить список..." writes. Each test gets a fresh window from init() and waits on Idle(),
 * because the work runs while the event loop keeps turning.
 */
#include "dupfinder/ui/finder_window.hpp"

#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>
#include <chrono>
#include <thread>

#include "dupfinder/tests/fake_kind.hpp"
#include "dupfinder/ui/tests/finder_window_probe.hpp"
#include "platform/qt/single_instance.hpp"

using kit::JobProgress;
using kit::dup::RowStore;
using kit::dup::TForm1;
using kit::dup::testing::FakeKind;

// The window on the test kind: what a finder's window does whatever kind it finds.
// "/a" and "/c" hold a file of five bytes each, with the same checksum; any other
// path cannot be entered.
class FinderWindowTest : public QObject, private kit::dup::testing::FinderWindowProbe<FakeKind> {
  Q_OBJECT

 private slots:
  void init() {
    kind_.listings = {{"/a", {{"a1", 5}}}, {"/c", {{"c1", 5}}}};
    // Keyed under "/d", the folder the rows show in the saved list; 7 is the checksum written
    // there as 00000007.
    kind_.sums = {{"/d/a1", {7, {1, 1}}}, {"/d/c1", {7, {1, 1}}}};
    kind_.on_scan = nullptr;
    form_ = std::make_unique<TForm1>(
        kind_, kit::dup::WindowLayout{0, 0, 600, 400, {150, 250, 80, 100, 100}, "", "Check duplicate", "CRC папки"});
    AnswerDialogs();
  }

  void cleanup() { form_.reset(); }

  void startUpFailureKeepsTheRowsScannedSoFarAndSkipsThePass() {
    // The failure at "/missing" ends the batch: a1 is kept, "/c" is never scanned, and no pass
    // fills panel 1.
    form_->FormCreate({"/a", "/missing", "/c"});
    QTRY_VERIFY(form_->Idle());
    QTRY_COMPARE(errors_, QStringList{"File access denied."});
    QCOMPARE(Column(0), QStringList{"a1"});
    QCOMPARE(Panel(1), QString());  // no pass ran
    QVERIFY(form_->Idle());
  }

  void longBatchShowsProgressAndCancelKeepsTheRowsFoundSoFar() {
    // Up to 500 rows at 10 ms each, about five seconds, stopping early once cancelled.
    kind_.on_scan = [](const std::string& path, RowStore& rows, JobProgress& progress) {
      for (int i = 0; path == "/slow" && i < 500 && !progress.Cancelled(); ++i) {
        kit::dup::testing::AddRow(rows, "s" + std::to_string(i), 0);  // size 0: never compared
        ++progress.folders;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    };
    bool shown = false;
    QString label;
    // Fires mid-scan; the dialog must be non-modal so the event loop keeps running while the
    // worker adds rows.
    QTimer::singleShot(900, form_.get(), [&] {
      auto* dialog = form_->findChild<QProgressDialog*>("JobProgress");
      shown = dialog && dialog->isVisible() && !dialog->isModal();
      if (!dialog) return;
      label = dialog->labelText();
      auto* cancel = dialog->findChild<QPushButton*>();
      QCOMPARE(cancel->text(), QString("Отмена"));
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    form_->FormCreate({"/a", "/slow", "/c"});
    QTRY_VERIFY_WITH_TIMEOUT(form_->Idle(), 10000);
    QVERIFY(shown);
    QVERIFY2(label.startsWith("Поиск…\nПапок: "), qPrintable(label));
    const int rows = form_->ListView1->model()->rowCount();
    // Above 2 means the slow scan got going; below 501, which is a1 plus all 500, means Cancel
    // stopped it.
    QVERIFY(rows > 2 && rows < 501);
    QCOMPARE(Row("c1"), -1);                                      // the paths after the Cancel are skipped...
    QCOMPARE(Panel(1), QString("Всего в списке: %1").arg(rows));  // ...and the pass ran
    QVERIFY(errors_.isEmpty());
  }

  void dropOfTwoPathsRunsOneBatch() {
    form_->FormCreate({});
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/a"), QUrl::fromLocalFile("/c")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form_.get(), &drop);
    QTRY_VERIFY(form_->Idle());
    QCOMPARE(Panel(1), QString("Всего в списке: 2"));
    // Both paths were dropped together, so one pass sees both files and counts each as a
    // duplicate.
    QCOMPARE(Panel(2), QString("Дубликатов: 2"));
  }

  // "Сохранить список...": the rows as shown under the list's captions, to the file the
  // dialog chose; a cancelled dialog writes nothing.
  void saveListWritesTheRowsToTheChosenFile() {
    StartUp({"/a", "/c"});
    Check("c1");
    QTemporaryDir folder;
    Trigger("SaveList1");  // the dialog cancelled
    QVERIFY(QDir(folder.path()).isEmpty());
    list_file_ = folder.filePath("список.csv");
    Trigger("SaveList1");
    QFile file(list_file_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A byte-order mark starts the file, and every line, the last included, ends in CRLF.
    QStringList expected{"\uFEFFОтмечено,Имя,Папка,CRC32,Размер (байт),Have duplicates"};
    for (const QString& name : Column(0)) {
      // Checked rows read "да" and the rest "нет"; the checksum 7 is written as eight hex digits.
      expected << QString("%1,%2,/d,00000007,5,True").arg(name == "c1" ? "да" : "нет", name);
    }
    QCOMPARE(QString::fromUtf8(file.readAll()), expected.join("\r\n") + "\r\n");
    QVERIFY(errors_.isEmpty());
  }
};

// Generates a main() that builds the application and runs each private slot as a test, with init
// and cleanup around each.
QTEST_MAIN(FinderWindowTest)
#include "finder_window_test.moc"
