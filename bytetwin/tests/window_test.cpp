#include <sys/stat.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "bytetwin/file_kind.hpp"
#include "bytetwin/file_window.hpp"
#include "bytetwin/link_report.hpp"
#include "dupfinder/ui/finder_window.hpp"
#include "dupfinder/ui/tests/finder_window_probe.hpp"
#include "platform/qt/single_instance.hpp"

using kit::dup::TForm1;

class WindowTest : public QObject, private kit::dup::testing::FinderWindowProbe<kit::bytetwin::FileKind> {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // A trash and a runtime folder of the test's own: hand-offs of other running
    // copies cannot reach it, nor its hand-offs them.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
  }

  void init() {
    tree_ = std::make_unique<QTemporaryDir>();
    // Three copies of "hello" (one given on its own), two empty files, and a file
    // of the same size with other bytes.
    Write("single.txt", "hello");
    Write("tree/a.txt", "hello");
    Write("tree/sub/b.txt", "hello");
    Write("tree/e1", "");
    Write("tree/sub/e2", "");
    Write("tree/odd", "HELLO");
    form_ = std::make_unique<TForm1>(kind_, kit::bytetwin::kFileWindow);
    kit::bytetwin::PrepareWindow(*form_);
    AnswerDialogs();
  }

  void cleanup() {
    server_.reset();
    form_.reset();
  }

  void emptyStartShowsTheFileFinderWindow() {
    StartUp({});
    QCOMPARE(form_->windowTitle(), QString("CRC файла"));
    QCOMPARE(form_->pos(), QPoint(220, 174));
    QCOMPARE(form_->size(), QSize(712, 433));
    QStringList widths;
    for (int c = 0; c < 5; ++c) widths << QString::number(form_->ListView1->columnWidth(c));
    QCOMPARE(widths, (QStringList{"150", "270", "80", "100", "100"}));
    QCOMPARE(form_->Panel1->text(), QString("456"));
    QAction* check_duplicate = form_->PopupMenu1->actions().first();
    QCOMPARE(check_duplicate->objectName(), QString("Checkdublicate1"));
    QCOMPARE(check_duplicate->text(), QString("Check duplicate"));
    QCOMPARE(Panel(1), QString("Всего в списке: 0"));
    QCOMPARE(Panel(2), QString("Дубликатов: 0"));
  }

  void aFileAndAFolderOnOneCommandLine() {
    StartUp({Arg("single.txt"), Arg("tree")});
    QCOMPARE(Panel(1), QString("Всего в списке: 6"));
    QCOMPARE(Panel(2), QString("Дубликатов: 8"));  // 3·2 for the copies of "hello", 2 for the empty files
    QCOMPARE(Cell("single.txt", 1), tree_->path());
    QCOMPARE(Cell("b.txt", 1), Path("tree/sub"));
    for (const char* name : {"e1", "e2"}) {
      QCOMPARE(Cell(name, 2), QString("00000000"));
      QCOMPARE(Cell(name, 4), QString("True"));
    }
    QCOMPARE(Cell("odd", 3), QString("5"));
    QVERIFY(!Cell("odd", 2).isEmpty());
    QCOMPARE(Cell("odd", 4), QString());
    QVERIFY(errors_.isEmpty());

    Trigger("OnlyDup");  // the empty files stay: their CRC "00000000" is no reason to go here
    QCOMPARE(Column(0).size(), 5);
    QCOMPARE(Row("odd"), -1);
    QVERIFY(Row("e1") >= 0 && Row("e2") >= 0);
    QCOMPARE(Panel(1), QString("Всего в списке: 5"));
  }

  void checkAllButOneCopyAndSendThemToTheTrash() {
    StartUp({Arg("single.txt"), Arg("tree")});
    Trigger("Checkdublicate1");
    QCOMPARE(Checked().size(), 3);  // two of the three copies, one of the two empty files
    qsizetype asked = 0;
    confirm_trash_ = [&](QWidget*, qsizetype count, const QString&) {
      asked = count;
      return true;
    };
    const QStringList checked = Checked();
    Trigger("Delete1");
    QCOMPARE(asked, 3);
    for (const QString& name : checked) {
      QCOMPARE(Row(name), -1);
      QVERIFY(QFile::exists(data_.filePath("Trash/files/" + name)));
    }
    QCOMPARE(Panel(1), QString("Всего в списке: 3"));
    QCOMPARE(Panel(2), QString("Дубликатов: 0"));
    QVERIFY(Checked().isEmpty());
  }

  // Delete, then "Отменить удаление": the copies come back from the trash with their
  // bytes, time and permissions, their rows with their checks; the command is offered
  // only while there is a Delete to undo.
  void undoPutsBackWhatDeleteMoved() {
    QDir(data_.filePath("Trash")).removeRecursively();
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    for (const char* name : {"single.txt", "tree/a.txt", "tree/sub/b.txt", "tree/e1", "tree/sub/e2"}) {
      QFile file(Path(name));
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
      QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    }
    const QFileDevice::Permissions permissions = QFile::permissions(Path("single.txt"));
    StartUp({Arg("single.txt"), Arg("tree")});
    auto* undo = form_->findChild<QAction*>("Undo1");
    QVERIFY(undo);
    QCOMPARE(undo->text(), QString("Отменить удаление"));
    QCOMPARE(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    const QList<QAction*> menu = form_->menuBar()->actions();
    QCOMPARE(menu.indexOf(undo), menu.indexOf(form_->findChild<QAction*>("Delete1")) + 1);
    QVERIFY(!undo->isEnabled());

    Trigger("Checkdublicate1");
    const QStringList rows = Column(0);
    const QStringList checked = Checked();
    QStringList paths;
    for (const QString& name : checked) paths << Cell(name, 1) + "/" + name;
    confirm_trash_ = [](QWidget*, qsizetype, const QString&) { return true; };
    Trigger("Delete1");
    for (const QString& path : paths) QVERIFY(!QFileInfo::exists(path));
    QVERIFY(undo->isEnabled());

    Trigger("Undo1");
    QVERIFY(!undo->isEnabled());
    QCOMPARE(Column(0), rows);
    QCOMPARE(Checked(), checked);
    QCOMPARE(Panel(2), QString("Дубликатов: 8"));
    for (const QString& path : paths) {
      QFile file(path);
      QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
      QCOMPARE(file.readAll(), path.endsWith(".txt") ? QByteArray("hello") : QByteArray());
      QCOMPARE(QFileInfo(path).lastModified(), old);
      QCOMPARE(file.permissions(), permissions);
    }
    QVERIFY(QDir(data_.filePath("Trash/files")).isEmpty());
    QVERIFY(QDir(data_.filePath("Trash/info")).isEmpty());
    QVERIFY(notices_.isEmpty());

    // Again, with one place taken meanwhile: that file stays in the trash, its row
    // stays out, and the notice names it.
    Trigger("Delete1");
    Write(paths[0].mid(tree_->path().size() + 1), "taken");
    Trigger("Undo1");
    QVERIFY(!undo->isEnabled());
    QTRY_COMPARE(notices_.size(), 1);
    QVERIFY2(notices_[0].contains(paths[0] + ": его место уже занято"), qPrintable(notices_[0]));
    QCOMPARE(Row(checked[0]), -1);
    QCOMPARE(Column(0).size(), rows.size() - 1);
    QCOMPARE(QDir(data_.filePath("Trash/files")).entryList(QDir::Files).size(), 1);
    QVERIFY(errors_.isEmpty());
  }

  // The disk changes under the list: before the question, a kept copy rewritten with
  // other bytes of the same length (its time set back) is no copy, and the question
  // says so; while the question is open, whatever takes the checked file's place,
  // or the loss of the kept copy, leaves the checked file where it is, and the
  // report lists it.
  void deleteChecksTheDiskAgainAtTheMomentItMoves() {
    const auto set_back = [](const QString& path, const std::function<void()>& change) {
      const QDateTime modified = QFileInfo(path).lastModified();
      change();
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    struct Case {
      const char* what;
      std::function<void()> before;  // between the pass and Delete
      std::function<void()> during;  // while the question is open
      QString note;
      bool checked_stays;
    };
    const QString losing = "Групп дубликатов, от которых не останется ни одной копии: 1.";
    const Case cases[] = {
        {"nothing changes", [] {}, [] {}, "", false},
        {"kept copy rewritten, time set back",
         [&] { set_back(Path("tree/sub/b.txt"), [&] { Write("tree/sub/b.txt", "HELLO"); }); }, [] {}, losing, false},
        {"checked file replaced by a folder", [] {},
         [&] {
           QFile::remove(Path("tree/a.txt"));
           Write("tree/a.txt/other", "other");
         },
         "", true},
        {"its folder swapped for a link", [] {},
         [&] {
           Write("elsewhere/a.txt", "other");
           QVERIFY(QDir().rename(Path("tree"), Path("moved")));
           QVERIFY(QFile::link(Path("elsewhere"), Path("tree")));
         },
         "", true},
        {"kept copy deleted", [] {}, [&] { QFile::remove(Path("tree/sub/b.txt")); }, "", true},
        {"kept copy rewritten", [] {},
         [&] { set_back(Path("tree/sub/b.txt"), [&] { Write("tree/sub/b.txt", "HELLO"); }); }, "", true},
    };
    for (const Case& c : cases) {
      qInfo() << c.what;
      cleanup();
      init();
      QDir(data_.filePath("Trash")).removeRecursively();
      StartUp({Arg("tree")});
      Check("a.txt");
      c.before();
      QString note;
      confirm_trash_ = [&](QWidget*, qsizetype, const QString& n) {
        note = n;
        c.during();
        return true;
      };
      QStringList failures;
      report_trash_failures_ = [&](QWidget*, const QStringList& f) { failures = f; };
      Trigger("Delete1");
      QCOMPARE(note, c.note);
      QCOMPARE(Row("a.txt") >= 0, c.checked_stays);
      QCOMPARE(failures.size(), c.checked_stays ? 1 : 0);
      QCOMPARE(trash_report_.left_changed, c.checked_stays ? 1 : 0);
      QCOMPARE(QDir(data_.filePath("Trash/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
               c.checked_stays ? 0 : 1);
      if (QFileInfo::exists(Path("elsewhere/a.txt"))) {
        QVERIFY(QFileInfo::exists(Path("moved/a.txt")));
      }
    }
  }

  void secondStartWithAMissingPathAppendsNothingAndShowsNoError() {
    StartUp({Arg("tree")});
    Listen(QStringLiteral("CRC файла"));
    server_->SetMessageHandler([this](const kit::HandOffMessage& message, std::function<void()> done) {
      form_->HandOff(message, std::move(done));
    });
    ClickHeader(0);
    QCOMPARE(form_->Sort().SortColumn, 0);

    QProcess second;
    second.start(BYTETWIN_BINARY, {Path("no such file")});
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY(form_->Idle());
    QCOMPARE(form_->Sort().SortColumn, 2);  // the hand-off's batch ran its pass
    QCOMPARE(Panel(1), QString("Всего в списке: 5"));
    QVERIFY(errors_.isEmpty());
  }

  void aRunningFolderFinderNeverReceivesTheHandOff() {
    Listen(QStringLiteral("CRC папки"));
    QList<uint32_t> received;
    server_->SetMessageHandler([&](const kit::HandOffMessage& message, std::function<void()> done) {
      received << message.number;
      done();
    });
    QProcess bytetwin;
    bytetwin.start(BYTETWIN_BINARY, {Path("single.txt")});
    // It opens a window of its own: its socket appears.
    const QString own_socket = kit::InstanceSocketPath(QStringLiteral("TForm1"), QStringLiteral("CRC файла"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(own_socket), 20000);
    QCOMPARE(bytetwin.state(), QProcess::Running);
    bytetwin.kill();
    bytetwin.waitForFinished();
    QFile::remove(own_socket);
    QVERIFY(received.isEmpty());
  }

  // "Заменить отмеченные ссылками на копию" on a real tree: where the file system
  // cannot share data the question comes first; declined, every row stays checked
  // and the message says why; agreed, each checked copy becomes the kept one.
  void replaceCheckedCopiesWithLinks() {
    StartUp({Arg("single.txt"), Arg("tree")});
    Trigger("Checkdublicate1");
    QCOMPARE(Checked().size(), 3);
    Trigger("ReplaceWithLinks1");
    // The empty file needs no link: it has no data to share.
    const QStringList checked = Checked();
    const bool shares_data = questions_.isEmpty();
    if (!shares_data) {
      QCOMPARE(questions_, QStringList{QString::fromUtf8(kit::bytetwin::kHardLinkQuestion.data())});
      QCOMPARE(checked.size(), 2);
      QTRY_COMPARE(messages_.size(), 1);
      QVERIFY2(messages_[0].startsWith("Не удалось заменить ссылками файлов: 2\n"), qPrintable(messages_[0]));
      QCOMPARE(messages_[0].count(": нужна жёсткая ссылка"), 2);
      QCOMPARE(Panel(2), QString("Освобождено (байт): 0"));
      messages_.clear();
      answer_ = true;
      Trigger("ReplaceWithLinks1");
    }
    QVERIFY(Checked().isEmpty());
    QCoreApplication::processEvents();
    QVERIFY(messages_.isEmpty());
    QVERIFY2(Panel(2).startsWith("Освобождено (байт): "), qPrintable(Panel(2)));
    for (const char* name : {"single.txt", "tree/a.txt", "tree/sub/b.txt"}) {
      QFile file(Path(name));
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), QByteArray("hello"));
    }
    if (!shares_data) {
      const auto inode = [this](const QString& relative) {
        struct stat st {};
        return ::stat(QFile::encodeName(Path(relative)).constData(), &st) == 0 ? st.st_ino : 0;
      };
      QVERIFY(inode("single.txt") != 0);
      QCOMPARE(inode("tree/a.txt"), inode("single.txt"));
      QCOMPARE(inode("tree/sub/b.txt"), inode("single.txt"));
      QVERIFY(Panel(2) != QString("Освобождено (байт): 0"));
    }
    QVERIFY(errors_.isEmpty());
  }

 private:
  void Listen(const QString& caption) {
    server_ = std::make_unique<kit::InstanceServer>();
    QVERIFY(!server_->HandOffOrListen(kit::InstanceSocketPath(QStringLiteral("TForm1"), caption), {}));
  }

  QTemporaryDir data_;
  QTemporaryDir runtime_;
  std::unique_ptr<kit::InstanceServer> server_;
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
