#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/qt/runtime_folder.hpp"
#include "platform/qt/single_instance.hpp"
#include "platform/qt/tests/dying_peer.hpp"
#include "platform/trash/tests/trash_reader.hpp"
#include "platform/trash/trash_service.hpp"

using kit::HandOffMessage;

namespace {

// The trash service as a window runs it: the question, then the moves as a job of the
// window's runner; the outcome once it has come back and the runner is idle again.
kit::TrashOutcome MoveAsAJob(const kit::TrashRequest& request, const kit::TrashDialogs& dialogs) {
  QWidget window;
  kit::BackgroundJobs jobs(window);
  std::optional<kit::TrashOutcome> outcome;
  jobs.WhenIdle([&] {
    kit::MoveToTrashAsJob(&window, jobs, request, dialogs, [&](const kit::TrashOutcome& done) { outcome = done; });
  });
  if (!QTest::qWaitFor([&] { return outcome.has_value() && jobs.Idle(); }, 20000)) return {};
  return *outcome;
}

}  // namespace

class PlatformQtTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(runtime_.isValid());
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
  }

  void socketNameKeepsKindsApart() {
    const QString folder = kit::InstanceSocketPath("TForm1", "CRC папки");
    QVERIFY(folder.startsWith(runtime_.path()));
    QVERIFY(folder != kit::InstanceSocketPath("TForm1", "CRC файла"));
  }

  // Outside a login session the runtime folder is the user's own private folder
  // under the temporary folder, found without a word on the console, both through
  // the environment it sets for Qt and for the socket; a folder of that name that
  // is open to others is closed, and a link there is not followed.
  void socketFolderOutsideASessionIsPrivateAndQuiet() {
    QFETCH(QString, prepared);
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/kit-" + QString::number(getuid());
    if (prepared == "open to others") {
      QVERIFY(QDir().mkdir(folder));
      QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    } else if (prepared == "link") {
      QVERIFY(QDir().mkdir(tmp.path() + "/elsewhere"));
      QVERIFY(QFile::link(tmp.path() + "/elsewhere", folder));
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), temp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    qunsetenv("XDG_RUNTIME_DIR");
    const QString path = kit::InstanceSocketPath("TForm1", "quiet");
    kit::UsePrivateRuntimeFolderIfNone();
    const QString set_for_qt = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString qt_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    qInstallMessageHandler(previous);
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("TMPDIR", temp);

    if (prepared == "link") {
      QVERIFY2(!path.startsWith(folder + "/"), qPrintable(path));
      QVERIFY2(set_for_qt.isEmpty(), qPrintable(set_for_qt));
      return;
    }
    QCOMPARE(QFileInfo(path).path(), folder);
    QCOMPARE(set_for_qt, folder);
    QCOMPARE(qt_folder, folder);
    QCOMPARE(messages, QStringList());
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_mode & 0777, 0700u);
  }
  void socketFolderOutsideASessionIsPrivateAndQuiet_data() {
    QTest::addColumn<QString>("prepared");
    QTest::newRow("made here") << "none";
    QTest::newRow("open to others") << "open to others";
    QTest::newRow("link") << "link";
  }

  void handOffArrivesInOrderWithEachMessageAcknowledged() {
    const QString path = kit::InstanceSocketPath("TForm1", "test one");
    kit::InstanceServer running;
    QVERIFY(!running.HandOffOrListen(path, {}));
    QList<QString> seen;
    bool ended = false;
    std::function<void()> pending;
    running.SetMessageHandler([&](const HandOffMessage& m, std::function<void()> done) {
      seen << QString::number(m.number) + QLatin1Char(':') + QString::fromUtf8(m.text);
      if (m.number == kit::kScanPathMessage) {
        pending = done;  // finished later, as a long scan would
      } else {
        done();
      }
    });
    running.SetSessionEndHandler([&] { ended = true; });

    std::atomic<bool> sent{false}, handed{false};
    std::thread second([&] {
      kit::InstanceServer copy;
      handed = copy.HandOffOrListen(path, {{kit::kBeginBatchMessage, {}},
                                           {kit::kScanPathMessage, "/a path/with blanks"},
                                           {kit::kFinishBatchMessage, {}}});
      sent = true;
    });
    QTRY_VERIFY(bool(pending));
    QCOMPARE(seen, (QList<QString>{"1035:", "1034:/a path/with blanks"}));
    QTest::qWait(100);
    QVERIFY(!sent);  // the sender waits for the scan
    std::exchange(pending, nullptr)();
    QTRY_VERIFY(sent);
    second.join();
    QVERIFY(handed);
    QCOMPARE(seen.size(), 3);
    QTRY_VERIFY(ended);
  }

  void staleSocketDoesNotBlockStartUp() {
    const QString path = kit::InstanceSocketPath("TForm1", "stale");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // bound, never listened: what a crashed copy leaves
    QVERIFY(QFile::exists(path));
    kit::InstanceServer running;
    QVERIFY(!running.HandOffOrListen(path, {}));
    std::atomic<bool> handed{false};
    std::thread second([&] { handed = kit::InstanceServer().HandOffOrListen(path, {{kit::kBeginBatchMessage, {}}}); });
    QTRY_VERIFY(handed);
    second.join();
  }

  // The running window goes away after it has taken the first path: what it took went with it,
  // so the whole hand-off goes to the copy that listens by then, or the second start listens
  // itself (and opens the window with all its paths).
  void handOffToAWindowThatGoesAwayHalfWayIsNotLost() {
    QFETCH(bool, another_took_over);
    const QString path = kit::InstanceSocketPath("TForm1", "dies half-way");
    const std::vector<HandOffMessage> messages{{kit::kBeginBatchMessage, {}},
                                               {kit::kScanPathMessage, "/first"},
                                               {kit::kScanPathMessage, "/second"},
                                               {kit::kFinishBatchMessage, {}}};
    QLocalServer::removeServer(path);
    kit::test::DyingPeer dying(path);
    QVERIFY(dying.listening());
    std::atomic<bool> done{false}, handed{false}, listening{false};
    std::thread second([&] {
      kit::InstanceServer copy;
      handed = copy.HandOffOrListen(path, messages);
      QLocalSocket probe;
      probe.connectToServer(path);
      listening = probe.waitForConnected(1000);
      done = true;
    });
    QCOMPARE(dying.Acknowledge(2), (QStringList{"1035:", "1034:/first", "1034:/second"}));

    kit::InstanceServer next;
    QStringList seen;
    if (another_took_over) {
      QLocalServer::removeServer(path);
      QVERIFY(!next.HandOffOrListen(path, {}));
      next.SetMessageHandler([&](const HandOffMessage& m, std::function<void()> ack) {
        seen << QString::number(m.number) + ':' + QString::fromUtf8(m.text);
        ack();
      });
    }
    dying.Die();
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    second.join();
    if (another_took_over) {
      QVERIFY(handed);
      QCOMPARE(seen, (QStringList{"1035:", "1034:/first", "1034:/second", "1036:"}));
    } else {
      QVERIFY(!handed);
      QVERIFY(listening);
    }
    QLocalServer::removeServer(path);
  }
  void handOffToAWindowThatGoesAwayHalfWayIsNotLost_data() {
    QTest::addColumn<bool>("another_took_over");
    QTest::newRow("nobody listens then") << false;
    QTest::newRow("another copy listens then") << true;
  }

  // A running window that takes the message and never answers (stopped, or hung): the second start
  // gives up once it has heard nothing for the limit, says why, and does not take the frozen window's
  // name.
  void handOffToAFrozenWindowEndsWithinTheLimit() {
    const QString path = kit::InstanceSocketPath("TForm1", "frozen");
    QLocalServer::removeServer(path);
    kit::test::DyingPeer frozen(path);
    QVERIFY(frozen.listening());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Запущенное окно не отвечает 4 с .*: открывается своё окно"));
    std::atomic<bool> done{false}, handed{true};
    std::thread second([&] {
      handed =
          kit::InstanceServer().HandOffOrListen(path, {{kit::kBeginBatchMessage, {}}, {kit::kFinishBatchMessage, {}}});
      done = true;
    });
    // Before the limit was kept the sender waited for ever; the peer's going away then lets it end.
    const auto join = qScopeGuard([&] {
      frozen.Die();
      second.join();
    });
    QCOMPARE(frozen.Acknowledge(0), QStringList{"1035:"});
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    QVERIFY(!handed);
    QLocalSocket probe;
    probe.connectToServer(path);
    QVERIFY(probe.waitForConnected(1000));  // still the frozen window's name, not the second start's
  }

  // A window whose handling takes longer than the limit (a long scan) keeps its senders waiting, the
  // one whose message it handles and the one that waits behind it.
  void aWindowBusyBeyondTheLimitKeepsItsSenders() {
    const QString path = kit::InstanceSocketPath("TForm1", "busy");
    kit::InstanceServer running;
    QVERIFY(!running.HandOffOrListen(path, {}));
    std::function<void()> pending;
    int messages = 0;
    running.SetMessageHandler([&](const HandOffMessage&, std::function<void()> done) {
      if (++messages == 1) {
        pending = done;  // the first message is handled after the wait below
      } else {
        done();
      }
    });
    std::atomic<int> handed{0}, ended{0};
    auto send = [&] {
      if (kit::InstanceServer().HandOffOrListen(path, {{kit::kBeginBatchMessage, {}}})) ++handed;
      ++ended;
    };
    std::thread first(send);
    QTRY_VERIFY(bool(pending));
    std::thread behind(send);
    QTest::qWait(static_cast<int>(kit::kHandOffAnswerLimit.count()) + 1500);
    QCOMPARE(ended.load(), 0);
    std::exchange(pending, nullptr)();
    QTRY_COMPARE_WITH_TIMEOUT(ended.load(), 2, 20000);
    first.join();
    behind.join();
    QCOMPARE(handed.load(), 2);
  }

  void trashMovesConfirmedFilesAndReportsFailures() {
    QTemporaryDir files;
    const QString kept = files.filePath("kept"), moved = files.filePath("moved");
    for (const QString& name : {kept, moved}) {
      QFile f(name);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("x");
    }
    qsizetype asked = -1;
    QString note;
    bool answer = false;
    QStringList failures;
    const kit::TrashDialogs dialogs{[&](QWidget*, qsizetype count, const QString& n) {
                                      asked = count;
                                      note = n;
                                      return answer;
                                    },
                                    [&](QWidget*, const kit::TrashReport& r) { failures = r.lines; }};

    kit::TrashOutcome declined = MoveAsAJob({{moved.toStdString()}, {}, "note", {}}, dialogs);
    QVERIFY(!declined.confirmed);
    QCOMPARE(declined.moved, std::vector<bool>{false});
    QCOMPARE(asked, 1);
    QCOMPARE(note, QString("note"));
    QVERIFY(QFile::exists(moved));

    answer = true;
    const std::string missing = files.filePath("missing").toStdString();
    const std::string dangling = files.filePath("dangling").toStdString();
    QCOMPARE(::symlink("nowhere", dangling.c_str()), 0);
    kit::TrashOutcome done = MoveAsAJob({{moved.toStdString(), missing, dangling}, {}, {}, {}}, dialogs);
    QCOMPARE(done.moved, (std::vector<bool>{true, false, true}));
    QVERIFY(!QFile::exists(moved));
    QVERIFY(QFile::exists(kept));
    QVERIFY(QFile::exists(data_.filePath("Trash/files/moved")));
    QCOMPARE(failures, QStringList{files.filePath("missing") + ": файл не найден"});
  }

  // Inside a window's run the moves go as a job of its runner: the call returns at
  // once, and the outcome and the report come back through the event loop.
  void trashMovesRunAsAJobOfTheWindowsRunner() {
    QTemporaryDir files;
    std::vector<std::string> paths;
    for (const char* name : {"one", "two"}) {
      QFile f(files.filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
      paths.push_back(f.fileName().toStdString());
    }
    paths.push_back(files.filePath("missing").toStdString());
    QWidget window;
    kit::BackgroundJobs jobs(window);
    QStringList failures;
    const kit::TrashDialogs dialogs{[](QWidget*, qsizetype, const QString&) { return true; },
                                    [&](QWidget*, const kit::TrashReport& r) { failures = r.lines; }};
    std::optional<kit::TrashOutcome> outcome;
    jobs.WhenIdle([&] {
      kit::MoveToTrashAsJob(&window, jobs, {paths, {}, {}, {}}, dialogs,
                            [&](const kit::TrashOutcome& done) { outcome = done; });
    });
    QVERIFY(!outcome);
    QTRY_VERIFY(outcome.has_value());
    QVERIFY(outcome->confirmed);
    QCOMPARE(outcome->moved, (std::vector<bool>{true, true, false}));
    QCOMPARE(failures, QStringList{files.filePath("missing") + ": файл не найден"});
    QVERIFY(!QFile::exists(files.filePath("one")));
    QTRY_VERIFY(jobs.Idle());
  }

  // A trash reader gives back exactly the names that went, whatever bytes they hold;
  // the trash is made inside a data folder that does not exist yet, not beside it.
  void trashEntriesReadBackUnderTheirOwnNames() {
    QTemporaryDir files;
    const std::string folder = QFile::encodeName(files.path()).toStdString();
    const std::vector<std::string> paths = {folder + "/pct%41x", folder + "/line\nbreak", folder + "/пробел и %",
                                            folder + "/bad\xff"};
    for (const std::string& path : paths) {
      std::FILE* file = std::fopen(path.c_str(), "w");
      QVERIFY(file);
      std::fclose(file);
    }
    const QString fresh = data_.filePath("fresh/share");
    qputenv("XDG_DATA_HOME", QFile::encodeName(fresh));
    QStringList failures;
    const kit::TrashDialogs dialogs{[](QWidget*, qsizetype, const QString&) { return true; },
                                    [&](QWidget*, const kit::TrashReport& r) { failures = r.lines; }};

    const kit::TrashOutcome done = MoveAsAJob({paths, {}, {}, {}}, dialogs);
    QCOMPARE(failures, QStringList{});
    QCOMPARE(done.moved, std::vector<bool>(paths.size(), true));
    QVERIFY(QFileInfo(fresh + "/Trash/files").isDir());
    QCOMPARE(QDir(data_.filePath("fresh")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"share"});
    std::vector<std::string> read;
    for (const auto& entry : kit::test::ReadTrash(folder)) read.push_back(entry.original);
    std::sort(read.begin(), read.end());
    std::vector<std::string> expected = paths;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(read, expected);

    qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
  }

  // The trash holds names the toolkit cannot spell: removed by their bytes.
  // Two names of one file (hard links) both stamped: moving the first sets the
  // file's change time anew, and the second still goes.
  void trashMovesEveryNameOfAFileThatWasStamped() {
    QTemporaryDir files;
    const std::string first = QFile::encodeName(files.filePath("first")).toStdString();
    const std::string second = QFile::encodeName(files.filePath("second")).toStdString();
    std::FILE* file = std::fopen(first.c_str(), "w");
    QVERIFY(file);
    std::fclose(file);
    QCOMPARE(::link(first.c_str(), second.c_str()), 0);
    kit::TrashRequest request;
    request.paths = {first, second};
    for (const std::string& path : request.paths) request.stamps.push_back(kit::StampEntry(path));
    QStringList failures;
    const kit::TrashDialogs dialogs{[](QWidget*, qsizetype, const QString&) { return true; },
                                    [&](QWidget*, const kit::TrashReport& r) { failures = r.lines; }};
    QCOMPARE(MoveAsAJob(request, dialogs).moved, (std::vector<bool>{true, true}));
    QCOMPARE(failures, QStringList{});
  }

  // What the report says after a run: Cancel is no failure, and the files it left are
  // told apart from those the system refused; the common errors read in Russian.
  void trashReportTellsCancelFailuresAndChangesApart() {
    kit::TrashReport cancelled;
    cancelled.moved = 3;
    cancelled.left_by_cancel = 7;
    QCOMPARE(cancelled.Heading(),
             QString("Перемещено в корзину файлов: 3. Остальные файлы (7) остались на месте: перемещение отменено."));
    kit::TrashReport mixed;
    mixed.failed = 2;
    mixed.left_changed = 1;
    QCOMPARE(mixed.Heading(), QString("Не удалось переместить в корзину файлов: 2.\n"
                                      "Оставлено на месте файлов, изменившихся после вопроса: 1."));
    const std::pair<int, QString> texts[] = {{EACCES, "нет доступа"},
                                             {EPERM, "нет доступа"},
                                             {EROFS, "файловая система доступна только для чтения"},
                                             {ENOTDIR, "часть пути не является папкой"},
                                             {ENOSPC, "нет места на диске"}};
    for (const auto& [error, text] : texts) QCOMPARE(kit::TrashErrorText(error), text);
  }

  void cleanupTestCase() { std::filesystem::remove_all(QFile::encodeName(data_.path()).toStdString()); }

 private:
  QTemporaryDir runtime_;
  QTemporaryDir data_;
};

QTEST_MAIN(PlatformQtTest)
#include "platform_qt_test.moc"
