#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <optional>

#include "dupfinder/ui/finder_window.hpp"
#include "foldertwin/folder_kind.hpp"
#include "foldertwin/folder_window.hpp"
#include "platform/qt/single_instance.hpp"
#include "platform/qt/tests/dying_peer.hpp"

// Starts the real program a second (and third) time against a running window.
class HandOffTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(tree_.filePath("with blanks/inner"));
    QFile file(tree_.filePath("with blanks/f"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("abc");
    socket_ = kit::InstanceSocketPath("TForm1", "CRC папки");
  }

  void cleanup() {
    for (QProcess* p : started_) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
      delete p;
    }
    started_.clear();
    QLocalServer::removeServer(socket_);
  }

  void secondStartHandsItsPathsToTheRunningWindow() {
    kit::foldertwin::FolderKind kind;
    kit::dup::TForm1 form(kind, kit::foldertwin::kFolderWindow);
    kit::InstanceServer server;
    QVERIFY(!server.HandOffOrListen(socket_, {}));
    QStringList numbers;
    server.SetMessageHandler([&](const kit::HandOffMessage& m, std::function<void()> done) {
      numbers << QString::number(m.number);
      form.HandOff(m, std::move(done));
    });
    form.FormCreate({});

    QProcess* second = Start({tree_.filePath("with blanks"), tree_.filePath("with blanks/f")});
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 20000);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(numbers, (QStringList{"1035", "1034", "1034", "1036"}));
    QCOMPARE(form.Panel1->text(), tree_.filePath("with blanks/f"));  // the file path added no row
    QTRY_COMPARE(form.StatusPanels[1]->text(), QString("Всего в списке: 2"));

    numbers.clear();
    QProcess* bare = Start({});
    QTRY_COMPARE_WITH_TIMEOUT(bare->state(), QProcess::NotRunning, 20000);
    QCOMPARE(bare->exitCode(), 0);
    QCOMPARE(numbers, (QStringList{"1035", "1036"}));
  }

  void theOtherKindsWindowIsNeverTakenAndAStaleSocketNeverBlocks() {
    kit::InstanceServer other;  // a running window of the file finder
    QVERIFY(!other.HandOffOrListen(kit::InstanceSocketPath("TForm1", "CRC файла"), {}));
    bool reached = false;
    other.SetMessageHandler([&](const kit::HandOffMessage&, std::function<void()> done) {
      reached = true;
      done();
    });
    LeaveStaleSocket();

    QProcess* first = Start({tree_.path()});
    QTRY_VERIFY_WITH_TIMEOUT(Listening(), 20000);
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(!reached);

    QProcess* second = Start({tree_.path()});  // now there is one to hand over to
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 20000);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
  }

  // Every argument is a path, even one the toolkit would read as its option.
  void optionLikeArgumentsArePathsInFirstAndSecondStarts() {
    QVERIFY(QDir(tree_.path()).mkpath("-platform"));
    QProcess* first = Start({"-platform", "/nonexistent", "-reverse"}, tree_.path());
    QTRY_VERIFY_WITH_TIMEOUT(Listening() || first->state() == QProcess::NotRunning, 20000);
    QCOMPARE(first->state(), QProcess::Running);

    QProcess* second = Start({"-display", "X", "-platform"}, tree_.path());
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 20000);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
  }

  // Outside a login session (no XDG_RUNTIME_DIR) the program says nothing about it,
  // and a second start still finds the first.
  void withoutARuntimeFolderTheHandOffWorksQuietly() {
    QTemporaryDir tmp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", tmp.path());
    QProcess* first = Start({tree_.path()}, environment);
    const QString socket = tmp.path() + "/kit-" + QString::number(getuid()) + "/" + QFileInfo(socket_).fileName();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 20000);
    QProcess* second = Start({tree_.path()}, environment);
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 20000);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    first->terminate();
    QVERIFY(first->waitForFinished(10000));
    for (QProcess* p : {first, second}) {
      const QString said = QString::fromLocal8Bit(p->readAllStandardError());
      QVERIFY2(!said.contains("XDG_RUNTIME_DIR") && !said.contains("QStandardPaths"), qPrintable(said));
    }
  }

  // The running window dies after it has taken the first path: the second start does not end
  // as though it had handed its paths over, but opens the window itself and listens.
  void aSecondStartWhoseWindowDiesHalfWayBecomesTheWindow() {
    kit::test::DyingPeer dying(socket_);
    QVERIFY(dying.listening());
    QProcess* second = Start({tree_.filePath("with blanks"), tree_.path()});
    QCOMPARE(dying.Acknowledge(2),
             (QStringList{"1035:", "1034:" + tree_.filePath("with blanks"), "1034:" + tree_.path()}));
    dying.Die();
    QTRY_VERIFY_WITH_TIMEOUT(Listening() || second->state() == QProcess::NotRunning, 20000);
    QTRY_COMPARE(second->state(), QProcess::Running);

    QProcess* third = Start({tree_.path()});  // now hands over to the second start's window
    QTRY_COMPARE_WITH_TIMEOUT(third->state(), QProcess::NotRunning, 20000);
    QCOMPARE(third->exitCode(), 0);
    QCOMPARE(second->state(), QProcess::Running);
  }

  // A first window that never answers, stopped by a signal or a listener that takes the message and
  // says nothing: the second start opens its own window after the limit and says why on stderr.
  void aSecondStartOpensItsOwnWindowWhenTheFirstIsFrozen() {
    QFETCH(bool, stopped_program);
    std::optional<kit::test::DyingPeer> silent;
    if (stopped_program) {
      QProcess* first = Start({tree_.path()});
      QTRY_VERIFY_WITH_TIMEOUT(Listening() || first->state() == QProcess::NotRunning, 20000);
      QCOMPARE(first->state(), QProcess::Running);
      QCOMPARE(::kill(static_cast<pid_t>(first->processId()), SIGSTOP), 0);
    } else {
      silent.emplace(socket_);
      QVERIFY(silent->listening());
    }
    QProcess* second = Start({tree_.filePath("with blanks")}, QProcessEnvironment::systemEnvironment());
    if (silent) QCOMPARE(silent->Acknowledge(0), QStringList{"1035:"});
    QString said;
    auto told = [&] {
      said += QString::fromLocal8Bit(second->readAllStandardError());
      return said.contains("Запущенное окно не отвечает") || second->state() == QProcess::NotRunning;
    };
    QTRY_VERIFY_WITH_TIMEOUT(told(), 20000);
    QVERIFY2(said.contains("открывается своё окно"), qPrintable(said));
    QTest::qWait(200);
    QCOMPARE(second->state(), QProcess::Running);  // its own window is open
  }
  void aSecondStartOpensItsOwnWindowWhenTheFirstIsFrozen_data() {
    QTest::addColumn<bool>("stopped_program");
    QTest::newRow("listener that never answers") << false;
    QTest::newRow("first window stopped") << true;
  }

  void twoCopiesStartedAtTheSameInstantEndAsOneWindow() {
    QProcess* a = Start({tree_.path()});
    QProcess* b = Start({tree_.path()});
    QTRY_VERIFY_WITH_TIMEOUT(a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning, 20000);
    QTest::qWait(500);
    QProcess* ended = a->state() == QProcess::NotRunning ? a : b;
    QProcess* running = ended == a ? b : a;
    QCOMPARE(ended->exitCode(), 0);
    QCOMPARE(running->state(), QProcess::Running);
  }

 private:
  // Started with `environment`, the program's error output is kept for the test.
  QProcess* Start(const QStringList& arguments, const QProcessEnvironment& environment) {
    auto* process = new QProcess;
    process->setProcessEnvironment(environment);
    process->start(FOLDERTWIN_BINARY, arguments);
    started_ << process;
    return process;
  }
  QProcess* Start(const QStringList& arguments, const QString& folder = {}) {
    auto* process = new QProcess;
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(FOLDERTWIN_BINARY, arguments);
    started_ << process;
    return process;
  }
  bool Listening() const {
    QLocalSocket probe;
    probe.connectToServer(socket_);
    return probe.waitForConnected(200);
  }
  // A socket file that nobody listens on, as a crashed copy leaves it.
  void LeaveStaleSocket() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(socket_).constData(), sizeof address.sun_path - 1);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }

  QTemporaryDir runtime_;
  QTemporaryDir tree_;
  QString socket_;
  QList<QProcess*> started_;
};

QTEST_MAIN(HandOffTest)
#include "handoff_test.moc"
